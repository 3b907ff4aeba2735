#pragma once

#include "iconpainter.h"

#include <QString>

// Writes filled layers as a scalable SVG image: the same paths and brushes that iconPainter
// renders, so the scalable application icon matches the bitmaps exactly. Solid colours and
// linear gradients are all the application icon uses.
class svgWriter
{
public:
    static bool write(const QString &path, const QList<iconPainter::Layer> &layers, int grid);

private:
    static QString pathData(const QPainterPath &path);
};
