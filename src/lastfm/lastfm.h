#pragma once

#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class lastfmReply;

// The Last.fm web-service client. A caller sets the parameters of one call, then sends it with
// callRequest(); the answer arrives as a lastfmReply through finished(). Each user of the service
// owns a client of its own, so an answer always reaches the object that asked.
class lastfm : public QObject
{
    Q_OBJECT

public:
    lastfm();

    void setParameter(const QString &name, const QString &value);
    QString apiKey() const { return key; }

public slots:
    void callRequest(QString method, bool api = true, bool sign = false, bool session = false, bool post = false);

signals:
    // Once for every request that was sent, when its exchange ends, successful or not. The
    // client deletes the reply later (deleteLater) once the receivers have run; a receiver that
    // needs its data afterwards copies it.
    void finished(lastfmReply *reply);

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    QString key;
    QString secret;
    QString serviceUrl;
    QMap<QString, QString> params;
    QNetworkAccessManager *manager = nullptr;
    QSettings settings;
};
