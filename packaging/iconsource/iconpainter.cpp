/*
 * Draws the program's icons as vector paths and renders each into a transparent image of the
 * requested size. canvas makes the empty image, and gridPainter scales a painter so that shapes
 * are laid out in a fixed unit grid. Shape helpers such as roundedRect, triangle and speaker build
 * paths, which fillGlyph paints with the shared gradient and edge. Glyphs in the 32 grid go
 * through transport. The application icon is a list of layers drawn in order, the same list main
 * passes to svgWriter.
 */
#include "iconpainter.h"

#include <QPainter>
#include <QtMath>

namespace {

const QColor glyphTop(0x4d, 0x94, 0xdb);
const QColor glyphBottom(0x23, 0x5b, 0x9e);
const QColor glyphEdge(0x1a, 0x46, 0x7c);
const QColor alertTop(0xe5, 0x5a, 0x4b);
const QColor alertBottom(0xb0, 0x2a, 0x1e);
const QColor paleTop(0xe4, 0xeb, 0xf3);
const QColor paleBottom(0xb9, 0xc8, 0xda);
const QColor slate(0x3d, 0x5a, 0x7d);

QImage canvas(int size)
{
    // A new QImage's memory is uninitialised, so the fill is what leaves every unpainted pixel
    // fully transparent.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A painter whose coordinates run over a grid of `grid` units, whatever the pixel size.
class gridPainter : public QPainter
{
public:
    gridPainter(QImage *image, qreal grid)
        : QPainter(image)
    {
        setRenderHint(QPainter::Antialiasing);
        // One grid unit becomes size / grid pixels: with grid 32 and a 64-pixel image each unit is
        // 2 pixels, and pen widths scale the same way.
        scale(image->width() / grid, image->height() / grid);
    }
};

QLinearGradient vertical(const QColor &top, const QColor &bottom, qreal from, qreal to)
{
    QLinearGradient gradient(0, from, 0, to);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

// The common look of a transport glyph: blue gradient body, thin dark edge.
void fillGlyph(QPainter &painter, const QPainterPath &path, const QColor &top = glyphTop,
               const QColor &bottom = glyphBottom, const QColor &edge = glyphEdge)
{
    // The gradient spans exactly the path's bounds, so every glyph runs from the full top colour
    // to the full bottom colour whatever its height.
    const QRectF bounds = path.boundingRect();
    painter.setPen(QPen(edge, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(vertical(top, bottom, bounds.top(), bounds.bottom()));
    painter.drawPath(path);
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A triangle with softened corners, like the rest of the set.
QPainterPath triangle(const QPointF &a, const QPointF &b, const QPointF &c, qreal rounding)
{
    const QPointF corners[] = {a, b, c};
    QPainterPath path;
    for (int i = 0; i < 3; ++i) {
        const QPointF corner = corners[i];
        const QPointF before = corners[(i + 2) % 3];
        const QPointF after = corners[(i + 1) % 3];
        const QLineF in(corner, before);
        const QLineF out(corner, after);
        // pointAt takes a fraction of the edge, so dividing by the length puts the point
        // `rounding` units from the corner: at play's corner (9, 5) with rounding 2, the edge to
        // (9, 27) is 22 long and end lands at (9, 7).
        const QPointF start = in.pointAt(rounding / in.length());
        const QPointF end = out.pointAt(rounding / out.length());
        if (i == 0)
            path.moveTo(start);
        else
            path.lineTo(start);
        path.quadTo(corner, end);
    }
    path.closeSubpath();
    return path;
}

QPainterPath speaker()
{
    // Overlapping parts are joined by union: adding them to one path would leave their overlap
    // as a hole under the odd-even rule.
    QPainterPath neck;
    // The neck spans x 8.5 to 12.5, overlapping both the body, which ends at 10, and the cone,
    // which starts at 8, so the union is one outline.
    neck.addRect(QRectF(8.5, 11.5, 4, 9));
    return roundedRect(QRectF(4, 11.5, 6, 9), 1.2)
        .united(neck)
        .united(triangle(QPointF(8, 16), QPointF(17, 6), QPointF(17, 26), 1.2));
}

QImage transport(int size, const QPainterPath &glyph)
{
    QImage image = canvas(size);
    gridPainter painter(&image, 32);
    fillGlyph(painter, glyph);
    return image;
}

} // namespace

QList<iconPainter::Layer> iconPainter::applicationLayers()
{
    QList<Layer> layers;
    const QRectF tile(16, 16, 224, 224);

    QLinearGradient background(tile.topLeft(), tile.bottomRight());
    background.setColorAt(0, QColor(0x58, 0xa8, 0xf0));
    background.setColorAt(1, QColor(0x1b, 0x4a, 0x96));
    layers.append({roundedRect(tile, 52), background});

    // A soft light over the upper half.
    QPainterPath shine;
    // The ellipse reaches from y -150 to 180 and past both sides of the tile; intersecting it with
    // the tile keeps the light inside the rounded corners.
    shine.addEllipse(QRectF(-40, -150, 336, 330));
    layers.append({shine.intersected(roundedRect(tile, 52)), QColor(255, 255, 255, 30)});

    // The disc: a ring, and the play mark inside it.
    QPainterPath ring;
    ring.addEllipse(QPointF(128, 128), 82, 82);
    QPainterPath hole;
    hole.addEllipse(QPointF(128, 128), 64, 64);
    // Subtracting the inner circle leaves an 18-unit ring whose centre stays open, so the tile
    // shows through around the play mark.
    layers.append({ring.subtracted(hole), QColor(255, 255, 255, 245)});
    layers.append({triangle(QPointF(106, 90), QPointF(106, 166), QPointF(172, 128), 9), QColor(255, 255, 255)});
    return layers;
}

QImage iconPainter::application(int size)
{
    QImage image = canvas(size);
    gridPainter painter(&image, 256);
    painter.setPen(Qt::NoPen);
    // Later layers paint over earlier ones, so the list's order is the stacking order.
    for (const Layer &layer : applicationLayers()) {
        painter.setBrush(layer.brush);
        painter.drawPath(layer.path);
    }
    return image;
}

QImage iconPainter::play(int size)
{
    return transport(size, triangle(QPointF(9, 5), QPointF(9, 27), QPointF(27, 16), 2));
}

QImage iconPainter::pause(int size)
{
    QPainterPath bars;
    // The bars do not touch (x 7.5 to 14 and 18 to 24.5), so adding both to one path leaves no
    // odd-even hole.
    bars.addPath(roundedRect(QRectF(7.5, 6, 6.5, 20), 1.6));
    bars.addPath(roundedRect(QRectF(18, 6, 6.5, 20), 1.6));
    return transport(size, bars);
}

QImage iconPainter::stop(int size)
{
    return transport(size, roundedRect(QRectF(7, 7, 18, 18), 2.5));
}

QImage iconPainter::previous(int size)
{
    QPainterPath glyph = roundedRect(QRectF(5.5, 7, 4, 18), 1.2);
    // The bar ends at x 9.5 and the triangle's tip is at 10; next mirrors this with its tip at 22
    // and its bar from 22.5, so neither path overlaps itself.
    glyph.addPath(triangle(QPointF(26.5, 7), QPointF(26.5, 25), QPointF(10, 16), 1.8));
    return transport(size, glyph);
}

QImage iconPainter::next(int size)
{
    QPainterPath glyph = roundedRect(QRectF(22.5, 7, 4, 18), 1.2);
    glyph.addPath(triangle(QPointF(5.5, 7), QPointF(5.5, 25), QPointF(22, 16), 1.8));
    return transport(size, glyph);
}

QImage iconPainter::volume(int size)
{
    QImage image = canvas(size);
    gridPainter painter(&image, 32);
    fillGlyph(painter, speaker());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(glyphBottom, 2.4, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: a start of -50
    // with a span of 100 gives a wave from -50 to +50 degrees, facing right.
    painter.drawArc(QRectF(12, 10, 12, 12), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(10, 5, 20, 22), -55 * 16, 110 * 16);
    return image;
}

QImage iconPainter::noVolume(int size)
{
    QImage image = canvas(size);
    gridPainter painter(&image, 32);
    fillGlyph(painter, speaker());
    painter.setPen(QPen(alertBottom, 2.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(20.5, 12), QPointF(28, 20));
    painter.drawLine(QPointF(28, 12), QPointF(20.5, 20));
    return image;
}

QImage iconPainter::scrobbling(int size, bool on)
{
    // A badge with level bars: what is playing goes out. Off is the same badge, uncoloured.
    QImage image = canvas(size);
    gridPainter painter(&image, 32);
    const QRectF badge(2.5, 2.5, 27, 27);
    if (on) {
        painter.setPen(QPen(QColor(0x8e, 0x1d, 0x14), 0.9));
        painter.setBrush(vertical(alertTop, alertBottom, badge.top(), badge.bottom()));
    } else {
        painter.setPen(QPen(QColor(0x8a, 0x93, 0x9e), 1.2));
        painter.setBrush(vertical(QColor(0xf2, 0xf4, 0xf6), QColor(0xd5, 0xda, 0xe0), badge.top(), badge.bottom()));
    }
    painter.drawRoundedRect(badge, 7, 7);
    const qreal heights[] = {8, 14, 19, 11, 6};
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(Qt::white) : QColor(0x8a, 0x93, 0x9e));
    for (int i = 0; i < 5; ++i) {
        const qreal h = heights[i];
        // Bars sit 3.6 units apart and are 2.4 wide: the fifth runs from 7.5 + 4 × 3.6 = 21.9 to
        // 24.3, inside the badge's 2.5 to 29.5.
        painter.drawRoundedRect(QRectF(7.5 + i * 3.6, 16 - h / 2, 2.4, h), 1.2, 1.2);
    }
    return image;
}

QImage iconPainter::album(int size)
{
    // The placeholder of an album without a cover: a record in front of a plain sleeve.
    QImage image = canvas(size);
    gridPainter painter(&image, 120);
    painter.setPen(QPen(QColor(0x9a, 0xab, 0xc0), 1.5));
    painter.setBrush(vertical(paleTop, paleBottom, 6, 114));
    painter.drawRoundedRect(QRectF(6, 6, 108, 108), 8, 8);

    const QPointF centre(60, 60);
    QRadialGradient vinyl(centre, 44);
    vinyl.setColorAt(0, QColor(0x3a, 0x4c, 0x60));
    vinyl.setColorAt(1, QColor(0x1f, 0x2b, 0x38));
    painter.setPen(Qt::NoPen);
    painter.setBrush(vinyl);
    painter.drawEllipse(centre, 44, 44);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    // Grooves at radii 22, 26, 30, 34 and 38 lie between the label (radius 15) and the rim (44).
    for (qreal r = 22; r < 42; r += 4)
        painter.drawEllipse(centre, r, r);
    // A glint across the grooves.
    painter.setPen(QPen(QColor(255, 255, 255, 60), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(26, 26, 68, 68), 110 * 16, 40 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vertical(glyphTop, glyphBottom, 45, 75));
    painter.drawEllipse(centre, 15, 15);
    painter.setBrush(paleTop);
    painter.drawEllipse(centre, 3, 3);
    return image;
}

QImage iconPainter::artist(int size)
{
    QImage image = canvas(size);
    gridPainter painter(&image, 120);
    QPainterPath disc;
    disc.addEllipse(QPointF(60, 60), 54, 54);
    painter.setPen(QPen(QColor(0x9a, 0xab, 0xc0), 1.5));
    painter.setBrush(vertical(paleTop, paleBottom, 6, 114));
    painter.drawPath(disc);

    QPainterPath person;
    person.addEllipse(QPointF(60, 47), 19, 19);
    QPainterPath shoulders;
    shoulders.addEllipse(QRectF(24, 72, 72, 70));
    person.addPath(shoulders);
    // The shoulders ellipse runs down to y 142, below the disc; the clip, set only after the disc
    // is drawn, cuts the figure at the disc's edge.
    painter.setClipPath(disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vertical(QColor(0x5b, 0x7b, 0xa2), slate, 28, 114));
    painter.drawPath(person);
    return image;
}

QImage iconPainter::listView(int size)
{
    QPainterPath glyph;
    for (int row = 0; row < 3; ++row) {
        // Rows fall at y 7, 14 and 21; each bar is 1 unit shorter than its square and half a unit
        // lower, so both share a centre line.
        const qreal y = 7 + row * 7;
        glyph.addPath(roundedRect(QRectF(5, y, 4.5, 4.5), 1));
        glyph.addPath(roundedRect(QRectF(12, y + 0.5, 15, 3.5), 1.2));
    }
    return transport(size, glyph);
}

QImage iconPainter::iconView(int size)
{
    QPainterPath glyph;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column)
            glyph.addPath(roundedRect(QRectF(5.5 + column * 11.5, 5.5 + row * 11.5, 9.5, 9.5), 2));
    }
    return transport(size, glyph);
}

QImage iconPainter::close(int size)
{
    QImage image = canvas(size);
    gridPainter painter(&image, 32);
    painter.setPen(QPen(QColor(0x8e, 0x1d, 0x14), 0.9));
    painter.setBrush(vertical(alertTop, alertBottom, 3, 29));
    painter.drawEllipse(QPointF(16, 16), 13, 13);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(11.5, 11.5), QPointF(20.5, 20.5));
    painter.drawLine(QPointF(20.5, 11.5), QPointF(11.5, 20.5));
    return image;
}

QImage iconPainter::preloaderFrame(int size, int frame, int frameCount)
{
    // Dots round a circle; the bright one moves on a step each frame and the others fade behind
    // it. The dots are opaque, each in its own shade, since a GIF pixel cannot be half transparent.
    QImage image = canvas(size);
    gridPainter painter(&image, 16);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < frameCount; ++i) {
        // age counts how many frames ago dot i was the bright one: with 8 frames and frame 2, dot
        // 2 has age 0, dot 1 age 1, and dot 3 age 7, the faintest.
        const int age = (frame - i + frameCount) % frameCount;
        const qreal fade = qreal(age) / frameCount;
        // Each channel moves linearly from glyphBottom at age 0 toward paleBottom, reaching 7/8 of
        // the way at the oldest age of 8 frames.
        const QColor colour =
            QColor::fromRgbF(glyphBottom.redF() + (paleBottom.redF() - glyphBottom.redF()) * fade,
                             glyphBottom.greenF() + (paleBottom.greenF() - glyphBottom.greenF()) * fade,
                             glyphBottom.blueF() + (paleBottom.blueF() - glyphBottom.blueF()) * fade);
        // The quarter-turn offset puts dot 0 at the top; since y grows downwards, rising angles
        // run clockwise.
        const qreal angle = 2 * M_PI * i / frameCount - M_PI / 2;
        const QPointF centre(8 + 5.3 * qCos(angle), 8 + 5.3 * qSin(angle));
        painter.setBrush(colour);
        painter.drawEllipse(centre, 1.7, 1.7);
    }
    return image;
}
