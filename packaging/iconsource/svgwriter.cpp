/*
 * Turns the application icon's layers into an SVG document. write emits one path element per
 * layer, in list order so later layers cover earlier ones, plus a linear gradient definition for
 * each layer whose brush has one. pathData converts a QPainterPath's elements into SVG path
 * commands, and number formats every coordinate.
 */
#include "svgwriter.h"

#include <QFile>
#include <QLinearGradient>
#include <QRegularExpression>
#include <QTextStream>

namespace {

QString number(qreal value)
{
    // Two decimals, then the regex strips trailing zeros and a bare point: 12.50 becomes 12.5 and
    // 10.00 becomes 10, since a match needs the point or zeros running to the end.
    return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString colourText(const QColor &colour)
{
    // Only #rrggbb; alpha goes out separately as an opacity attribute.
    return colour.name(QColor::HexRgb);
}

} // namespace

QString svgWriter::pathData(const QPainterPath &path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            parts << QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::LineToElement:
            parts << QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::CurveToElement: {
            // A curve is stored as this element, holding the first control point, followed by two
            // data elements, the second control point and the end; stepping i past them keeps the
            // loop off those. QPainterPath stores quadTo as a cubic curve, so triangle corners
            // come out as C commands too.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            parts << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                         .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

bool svgWriter::write(const QString &path, const QList<iconPainter::Layer> &layers, int grid)
{
    QString defs;
    QString body;
    for (int i = 0; i < layers.size(); ++i) {
        const iconPainter::Layer &layer = layers[i];
        QString fill;
        if (const QGradient *gradient = layer.brush.gradient();
            gradient && gradient->type() == QGradient::LinearGradient) {
            const auto *linear = static_cast<const QLinearGradient *>(gradient);
            // Ids follow the layer index, so each gradient gets its own.
            const QString id = QStringLiteral("g%1").arg(i);
            // userSpaceOnUse keeps the gradient's points in the same grid coordinates as the path,
            // as QLinearGradient's are.
            defs += QStringLiteral("    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" y1=\"%3\" "
                                   "x2=\"%4\" y2=\"%5\">\n")
                        .arg(id, number(linear->start().x()), number(linear->start().y()),
                             number(linear->finalStop().x()), number(linear->finalStop().y()));
            for (const QGradientStop &stop : linear->stops()) {
                defs += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\" stop-opacity=\"%3\"/>\n")
                            .arg(number(stop.first), colourText(stop.second), number(stop.second.alphaF()));
            }
            defs += QStringLiteral("    </linearGradient>\n");
            fill = QStringLiteral("url(#%1)").arg(id);
        } else {
            // The quote inside closes the fill attribute early so that a fill-opacity attribute
            // follows: QColor(255, 255, 255, 30) gives fill="#ffffff" fill-opacity="0.12".
            fill = colourText(layer.brush.color()) + QStringLiteral("\" fill-opacity=\"") +
                   number(layer.brush.color().alphaF());
        }
        body +=
            QStringLiteral("  <path fill=\"%1\" fill-rule=\"%2\" d=\"%3\"/>\n")
                .arg(fill,
                     layer.path.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero"),
                     pathData(layer.path));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    // Width, height and viewBox all equal grid, so one layer unit is one pixel at the document's
    // own size.
    out << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
        << QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
               .arg(grid)
        << QStringLiteral("  <defs>\n") << defs << QStringLiteral("  </defs>\n") << body << QStringLiteral("</svg>\n");
    return out.status() == QTextStream::Ok;
}
