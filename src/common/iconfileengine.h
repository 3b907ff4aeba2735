#pragma once

#include <QByteArray>
#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>

// An icon made from a Windows icon file ("*.ico") that decodes an entry only when a pixmap of its
// size is asked for. QIcon's own engine decodes every entry of the file when the icon is made,
// through the image plug-in: for the program's eight icon files that was a sizeable part of the
// window's construction, for pixmaps mostly never drawn. The program's files hold 32-bit bitmap
// entries, which are copied row by row; any other entry goes through Qt's reader.
class iconFileEngine : public QIconEngine
{
public:
    explicit iconFileEngine(const QString &path);

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

    // The image of one entry of icon file contents, or a null image when it is damaged.
    static QImage decodeEntry(const QByteArray &contents, int index);

private:
    struct entry
    {
        QSize size;
        QPixmap decoded;
    };

    void readDirectory();
    entry *bestEntryFor(const QSize &size);

    QByteArray contents;
    QList<entry> entries;
    QHash<quint64, QPixmap> made;
};
