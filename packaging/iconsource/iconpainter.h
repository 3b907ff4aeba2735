#pragma once

#include <QBrush>
#include <QImage>
#include <QList>
#include <QPainterPath>

// Draws every image of the program as one set: rounded shapes, one blue for glyphs, a soft
// vertical gradient and a thin darker edge so that a glyph reads on light and dark panels alike.
// Everything is drawn as vectors in a fixed grid (32 units, 120 for the library placeholders, 256
// for the application icon) and rendered at the size asked for.
class iconPainter
{
public:
    // One filled shape of the application icon; the same list is rendered to pixels and to SVG.
    struct Layer
    {
        QPainterPath path;
        QBrush brush;
    };

    static QList<Layer> applicationLayers(); // in a 256 x 256 grid
    static QImage application(int size);

    static QImage play(int size);
    static QImage pause(int size);
    static QImage stop(int size);
    static QImage previous(int size);
    static QImage next(int size);
    static QImage volume(int size);
    static QImage noVolume(int size);

    static QImage scrobbling(int size, bool on);
    static QImage album(int size);
    static QImage artist(int size);
    static QImage listView(int size);
    static QImage iconView(int size);
    static QImage close(int size);
    static QImage preloaderFrame(int size, int frame, int frameCount);
};
