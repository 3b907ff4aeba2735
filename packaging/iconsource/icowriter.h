#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Writes a Windows icon file holding one image per size, each stored in the bitmap form with its
// alpha channel. PNG entries would make the files ten times smaller, but Qt decodes every entry of
// an icon file when the icon is created, and inflating PNG made the program's icons one of the
// longest steps of its start-up; bitmaps are read by copying.
class icoWriter
{
public:
    static bool write(const QString &path, const QList<QImage> &images);
};
