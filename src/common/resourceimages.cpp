/*
 * Reads images with the PNG reader forced and format detection off, and builds icons on the lazily
 * decoding icon file engine, a single path wrapped into a list.
 */
#include "common/resourceimages.h"

#include "common/iconfileengine.h"

#include <QImageReader>

QImage resourceImage(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon resourceIcon(const QString &path)
{
    return resourceIcon(QStringList{path});
}

QIcon resourceIcon(const QStringList &paths)
{
    return QIcon(new iconFileEngine(paths));
}
