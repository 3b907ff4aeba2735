#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// One parsed answer of the Last.fm web service: the method it answers, the fields read from it
// ("token", "key", "name", "image") and the code of an error element (0 when none was read).
class lastfmReply : public QObject
{
    Q_OBJECT

public:
    lastfmReply();

    QString method() const { return methodName; }
    void setMethod(const QString &method) { methodName = method; }
    QString value(const QString &name) const { return values.value(name); }
    void setValue(const QString &name, const QString &value) { values.insert(name, value); }
    int error() const { return errorCode; }
    void setError(int code) { errorCode = code; }

private:
    QHash<QString, QString> values;
    QString methodName;
    int errorCode = 0;
};
