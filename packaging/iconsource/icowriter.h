#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Writes a Windows icon file holding one image per size, each stored as PNG (the form icon files
// have used since 2007, read by Qt's icon reader like the older bitmap form but a tenth of the
// size).
class icoWriter
{
public:
    static bool write(const QString &path, const QList<QImage> &images);
};
