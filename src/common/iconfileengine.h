#pragma once

#include <QByteArray>
#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QStringList>

// An icon made from a Windows icon file ("*.ico") or a PNG image that decodes an entry only when a
// pixmap of its size is asked for, i.e. when the icon is first drawn. QIcon's own engine decodes
// every entry of an icon file when the icon is made, through the image plug-in: for the program's
// eight icon files that was a sizeable part of the window's construction, for pixmaps mostly never
// drawn. The program's icon files hold 32-bit bitmap entries, which are copied row by row; any
// other entry, and a PNG image (its one entry, sized from its header), goes through Qt's reader.
// Several files make one icon, each giving its entries (one picture per size, say).
class iconFileEngine : public QIconEngine
{
public:
    explicit iconFileEngine(const QStringList &paths);

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

    // The image of one entry of icon file or PNG contents, or a null image when it is damaged.
    static QImage decodeEntry(const QByteArray &contents, int index);

private:
    struct entry
    {
        QSize size;
        int file;  // in files
        int index; // in that file
        QPixmap decoded;
    };

    void readDirectory(int file);
    entry *bestEntryFor(const QSize &size);

    QList<QByteArray> files;
    QList<entry> entries;
    QHash<quint64, QPixmap> made;
};
