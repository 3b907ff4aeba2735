// Draws every image of Ruvo: the program's own images (compiled in under ":images/") and the
// application icon for desktops (hicolor sizes and a scalable one). The results are committed;
// run the "icons" target to draw them again after a change here.
//
//     iconsource <images dir> <hicolor dir>

#include "gifwriter.h"
#include "iconpainter.h"
#include "icowriter.h"
#include "svgwriter.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <functional>

namespace {

bool failed = false;

void check(bool ok, const QString &path)
{
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        failed = true;
    }
}

void writeIco(const QString &path, const std::function<QImage(int)> &draw, const QList<int> &sizes)
{
    QList<QImage> images;
    for (int size : sizes)
        images.append(draw(size));
    check(icoWriter::write(path, images), path);
}

void writePng(const QString &path, const QImage &image)
{
    check(image.save(path, "PNG"), path);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: iconsource <images dir> <hicolor dir>\n");
        return 2;
    }
    const QDir images(args[1]);
    const QDir hicolor(args[2]);
    QDir().mkpath(images.path());

    const QList<int> buttonSizes = {16, 24, 32, 48, 64};
    // The window icon stops at 128: on X11 every size of it goes to the display at start-up, and
    // launchers and docks take larger ones from the desktop icons written below.
    writeIco(images.filePath(QStringLiteral("ruvo.ico")), iconPainter::application, {16, 24, 32, 48, 64, 128});
    writeIco(images.filePath(QStringLiteral("ready_play.ico")), iconPainter::play, buttonSizes);
    writeIco(images.filePath(QStringLiteral("ready_pause.ico")), iconPainter::pause, buttonSizes);
    writeIco(images.filePath(QStringLiteral("ready_stop.ico")), iconPainter::stop, buttonSizes);
    writeIco(images.filePath(QStringLiteral("ready_prev.ico")), iconPainter::previous, buttonSizes);
    writeIco(images.filePath(QStringLiteral("ready_next.ico")), iconPainter::next, buttonSizes);
    writeIco(images.filePath(QStringLiteral("ready_volume.ico")), iconPainter::volume, buttonSizes);
    writeIco(images.filePath(QStringLiteral("ready_no_volume.ico")), iconPainter::noVolume, buttonSizes);

    writePng(images.filePath(QStringLiteral("lastfm.png")), iconPainter::scrobbling(32, true));
    writePng(images.filePath(QStringLiteral("lastfm_off.png")), iconPainter::scrobbling(32, false));
    // The library shows these at 80 x 80 in its icon mode, beside covers scaled to 120 x 120.
    writePng(images.filePath(QStringLiteral("album.png")), iconPainter::album(120));
    writePng(images.filePath(QStringLiteral("artist.png")), iconPainter::artist(120));
    writePng(images.filePath(QStringLiteral("list_view.png")), iconPainter::listView(32));
    writePng(images.filePath(QStringLiteral("icon_view.png")), iconPainter::iconView(32));
    writePng(images.filePath(QStringLiteral("close.png")), iconPainter::close(32));

    const int frameCount = 8;
    QList<QImage> frames;
    for (int frame = 0; frame < frameCount; ++frame)
        frames.append(iconPainter::preloaderFrame(16, frame, frameCount));
    const QString preloader = images.filePath(QStringLiteral("preloader.gif"));
    check(gifWriter::write(preloader, frames, 10), preloader);

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString dir = hicolor.filePath(QStringLiteral("%1x%1/apps").arg(size));
        QDir().mkpath(dir);
        writePng(dir + QStringLiteral("/ruvo.png"), iconPainter::application(size));
    }
    const QString scalable = hicolor.filePath(QStringLiteral("scalable/apps"));
    QDir().mkpath(scalable);
    check(svgWriter::write(scalable + QStringLiteral("/ruvo.svg"), iconPainter::applicationLayers(), 256),
          scalable + QStringLiteral("/ruvo.svg"));
    return failed ? 1 : 0;
}
