#include "common/iconfileengine.h"
#include "common/resourceimages.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMovie>
#include <QTemporaryFile>
#include <QTest>

// Every image the program addresses under ":images/" is compiled in and decodes with Qt's own
// readers: the icon files carry a sharp image for each size a button or a tray uses, the
// animation runs, and the transparent corners really are transparent.
class TestImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = std::make_unique<TestEnvironment>(); }

    // Runs first, before anything in this process reads an image the ordinary way: the program's
    // own images must not pull in the format plug-ins (each one a library to load at start-up).
    void programImagesLeaveTheFormatPluginsUnloaded()
    {
        for (const char *name : {"lastfm", "lastfm_off", "album", "artist", "list_view", "icon_view"})
            QVERIFY(!resourceIcon(QStringLiteral(":images/%1.png").arg(QLatin1String(name))).pixmap(16).isNull());
        QVERIFY(!resourceIcon(QStringLiteral(":images/ruvo.ico")).pixmap(16).isNull());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char *plugin : {"libqjpeg", "libqtiff", "libqwebp", "libqsvg", "libqmng", "libqico"})
            QVERIFY2(!mapped.contains(plugin), plugin);
    }

    void iconFilesCarryEverySize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("sizes");
        const QList<int> buttons{16, 24, 32, 48, 64};
        QTest::newRow("application") << ":images/ruvo.ico" << QList<int>{16, 24, 32, 48, 64, 128};
        for (const char *name :
             {"ready_play", "ready_pause", "ready_stop", "ready_prev", "ready_next", "ready_volume", "ready_no_volume"})
            QTest::newRow(name) << QStringLiteral(":images/%1.ico").arg(QLatin1String(name)) << buttons;
    }

    void iconFilesCarryEverySize()
    {
        QFETCH(QString, path);
        QFETCH(QList<int>, sizes);
        QImageReader reader(path);
        QList<int> found;
        do {
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.width(), image.height());
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            found.append(image.width());
        } while (reader.jumpToNextImage());
        QCOMPARE(found, sizes);

        // The program's icon offers every size, so a 16-pixel button gets the image drawn for 16
        // pixels, and gives exactly what Qt's reader reads for it.
        const QIcon icon = resourceIcon(path);
        QCOMPARE(icon.availableSizes().size(), sizes.size());
        QImageReader again(path);
        for (int size : std::as_const(sizes)) {
            QVERIFY(icon.availableSizes().contains(QSize(size, size)));
            const QImage expected = again.read().convertToFormat(QImage::Format_ARGB32);
            again.jumpToNextImage();
            QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), expected);
        }
        // Between two sizes the larger one is scaled down, as with QIcon's own engine.
        QCOMPARE(icon.actualSize(QSize(20, 20)), QSize(20, 20));
        QCOMPARE(icon.pixmap(20).size(), QSize(20, 20));
        QCOMPARE(icon.actualSize(QSize(512, 512)), QSize(sizes.last(), sizes.last()));
    }

    // Several files make one icon: each size is drawn from the file and entry that hold it.
    void severalFilesMakeOneIcon()
    {
        const QString picture = QStringLiteral(":images/album.png");
        const QString iconFile = QStringLiteral(":images/ready_play.ico");
        const QIcon icon = resourceIcon(QStringList{picture, iconFile});
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{120, 120}, {16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
        QCOMPARE(icon.pixmap(120).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(picture).convertToFormat(QImage::Format_ARGB32));
        QImageReader entries(iconFile);
        QVERIFY(entries.jumpToImage(2));
        QCOMPARE(icon.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32),
                 entries.read().convertToFormat(QImage::Format_ARGB32));
        QVERIFY(resourceIcon(QStringList{QStringLiteral(":images/no such picture.png")}).isNull());
    }

    // The icon files are the program's own, but a damaged one must give an empty icon or an
    // empty image, never a crash or a read past the data.
    void damagedIconFilesGiveNothing_data()
    {
        QFile file(QStringLiteral(":images/ready_play.ico"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("entries");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("not an icon file") << QByteArray("GIF89a and more bytes than a header") << 0;
        QTest::newRow("directory cut short") << whole.left(6 + 16 * 2 + 5) << 2;
        QTest::newRow("entries cut short") << whole.left(whole.size() / 2) << 5;
        QByteArray farOffset = whole;
        farOffset[6 + 12 + 3] = char(0x7f);
        QTest::newRow("entry past the end") << farOffset << 5;
        QByteArray hugeBitmap = whole;
        const int first = 6 + 16 * 5;
        hugeBitmap[first + 4 + 3] = char(0x7f);
        QTest::newRow("bitmap wider than its data") << hugeBitmap << 5;
        QFile png(QStringLiteral(":images/close.png"));
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray picture = png.readAll();
        QTest::newRow("picture cut after its header") << picture.left(33) << 1;
        QByteArray hugePicture = picture;
        hugePicture[16] = char(0x7f);
        QTest::newRow("picture claiming a huge width") << hugePicture << 0;
    }

    void damagedIconFilesGiveNothing()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, entries);
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/damagedXXXXXX.ico"));
        QVERIFY(file.open());
        file.write(contents);
        file.close();
        const QIcon icon = resourceIcon(file.fileName());
        QCOMPARE(icon.availableSizes().size(), entries);
        icon.pixmap(16); // whatever it gives, it reads nothing beyond the contents
        for (int i = 0; i < entries; ++i)
            iconFileEngine::decodeEntry(contents, i);
        QVERIFY(iconFileEngine::decodeEntry(contents, entries).isNull());
    }

    void picturesDecode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("lastfm") << ":images/lastfm.png" << 32;
        QTest::newRow("lastfm_off") << ":images/lastfm_off.png" << 32;
        QTest::newRow("album") << ":images/album.png" << 120;
        QTest::newRow("artist") << ":images/artist.png" << 120;
        QTest::newRow("list_view") << ":images/list_view.png" << 32;
        QTest::newRow("icon_view") << ":images/icon_view.png" << 32;
        QTest::newRow("close") << ":images/close.png" << 32;
    }

    void picturesDecode()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        const QImage image = resourceImage(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        int opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        }
        QVERIFY2(opaque > size * size / 8, "the picture is mostly see-through");

        // As an icon, it is the same picture, decoded when first drawn.
        const QIcon icon = resourceIcon(path);
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(size, size)});
        QCOMPARE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                 image.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(icon.pixmap(16).size(), QSize(16, 16));
    }

    void preloaderAnimatesForEver()
    {
        QImageReader reader(QStringLiteral(":images/preloader.gif"));
        QVERIFY(reader.supportsAnimation());
        QCOMPARE(reader.loopCount(), -1);
        QList<QImage> frames;
        while (reader.canRead()) {
            const QImage frame = reader.read();
            QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
            frames.append(frame.convertToFormat(QImage::Format_ARGB32));
        }
        QVERIFY(frames.size() > 1);
        QVERIFY(frames[0] != frames[1]);
        QCOMPARE(frames[0].size(), QSize(16, 16));
        QCOMPARE(qAlpha(frames[0].pixel(0, 0)), 0);
        QMovie movie(QStringLiteral(":images/preloader.gif"));
        QVERIFY(movie.isValid());
        QCOMPARE(movie.frameCount(), frames.size());
    }

private:
    std::unique_ptr<TestEnvironment> env;
};

QTEST_MAIN(TestImages)
#include "test_images.moc"
