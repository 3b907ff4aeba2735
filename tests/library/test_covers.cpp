/*
 * Tests the album cover finder, its scaling and queue, and the cache file's writer and reader.
 * search() builds nothing itself: the tests make album folders in temporary directories with
 * images in known colours, and search() runs the finder thread and collects its returnPixmaps
 * signals. The written cache is checked with cacheBytes, and the reader is given files composed
 * with cacheBytes, including damaged ones, so the format itself is tested rather than a round trip
 * through the program's own code.
 */
#include "cachebytes.h"
#include "library/covercachefile.h"
#include "library/pixmapparser.h"
#include "library/scaledsaver.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Colours are chosen by file index, so a data row can hold at most three files.
const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue};

void writeImage(const QString &path, const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY2(image.save(path), qPrintable(path));
}

// JPEG blurs colours a little: compare by the dominant channel.
bool looksLike(QRgb pixel, const QColor &colour)
{
    // Each channel may differ by up to 39, which JPEG's loss of detail stays within for these flat
    // images.
    const auto near = [](int a, int b) { return qAbs(a - b) < 40; };
    return near(qRed(pixel), colour.red()) && near(qGreen(pixel), colour.green()) && near(qBlue(pixel), colour.blue());
}

QImage filled(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestCovers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = new TestEnvironment; }

    void cleanupTestCase() { delete env; }

    void coverSearch_data()
    {
        // Files made in an album directory, each in its own colour; "!" marks one that holds no
        // image. winner is the index of the file whose image is expected, -1 for the placeholder.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("winner");
        // Together the rows make folder and front names win over cover, and make jpg win over png
        // for the same name, whatever order the files were written in.
        QTest::newRow("folder.jpg beats cover.png") << QStringList{"cover.png", "folder.jpg"} << 1;
        QTest::newRow("folder.jpg beats a newer folder.png") << QStringList{"folder.png", "folder.jpg"} << 1;
        QTest::newRow("front.png beats cover.jpg") << QStringList{"cover.jpg", "front.png"} << 1;
        // A preferred name that does not decode gives the placeholder; the finder does not fall
        // back to the next name.
        QTest::newRow("undecodable front.png hides cover.jpg") << QStringList{"cover.jpg", "!front.png"} << -1;
        QTest::newRow("cover.jpeg alone") << QStringList{"cover.jpeg"} << 0;
        QTest::newRow("name written in capitals") << QStringList{"Folder.JPG"} << 0;
        QTest::newRow("no cover name") << QStringList{"back.jpg"} << -1;
        QTest::newRow("empty directory") << QStringList{} << -1;
    }

    void coverSearch()
    {
        QFETCH(QStringList, files);
        QFETCH(int, winner);
        QTemporaryDir album;
        for (int i = 0; i < files.size(); ++i) {
            if (files[i].startsWith(QLatin1Char('!'))) {
                QFile file(album.filePath(files[i].mid(1)));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("this is no image");
            } else {
                const QString path = album.filePath(files[i]);
                // Qt picks the encoder by suffix, so write capitals through a lower-case name.
                writeImage(album.filePath(files[i].toLower()), QSize(200, 200), colours[i]);
                // Renames only when the listed name differs from its lower-case form.
                if (path != album.filePath(files[i].toLower()))
                    QVERIFY(QFile::rename(album.filePath(files[i].toLower()), path));
            }
        }

        // One directory was queued, so exactly one signal is expected, carrying the directory and
        // its image.
        const QList<QList<QVariant>> found = search({album.path()});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][0].toString(), album.path());
        const QImage image = found[0][1].value<QImage>();
        if (winner < 0) {
            QCOMPARE(image, pixmapParser::placeholder());
        } else {
            // 200×200 scaled into the 120-pixel box gives 120×120, and its centre pixel is (60,
            // 60).
            QCOMPARE(image.size(), QSize(120, 120));
            QVERIFY(looksLike(image.pixel(60, 60), colours[winner]));
        }
    }

    void scaling_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("scaled");
        // The longer side becomes 120 and the ratio is kept: 500×250 becomes 120×60, and 100×300
        // becomes 40×120. Images smaller than the box are enlarged too.
        QTest::newRow("wide") << QSize(500, 250) << QSize(120, 60);
        QTest::newRow("small square is enlarged") << QSize(60, 60) << QSize(120, 120);
        QTest::newRow("tall") << QSize(100, 300) << QSize(40, 120);
    }

    void scaling()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, scaled);
        QTemporaryDir album;
        writeImage(album.filePath(QStringLiteral("cover.png")), original, Qt::blue);
        const QList<QList<QVariant>> found = search({album.path()});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][1].value<QImage>().size(), scaled);
    }

    void queueRepeatsAreSearchedOnceAndEmptied()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        pixmapParser finder;
        QVERIFY(!finder.hasPendingDirs());
        // The first directory is queued twice but is reported only once, in the order first
        // queued.
        for (const QString &dir : {first.path(), second.path(), first.path()})
            finder.queueDir(dir);
        QVERIFY(finder.hasPendingDirs());
        QSignalSpy found(&finder, &pixmapParser::returnPixmaps);
        finder.start();
        QVERIFY(finder.wait(10000));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0][0].toString(), first.path());
        QCOMPARE(found[1][0].toString(), second.path());
        QVERIFY(!finder.hasPendingDirs());
        // The placeholder is one shared image, which is how the library recognises it.
        QCOMPARE(found[0][1].value<QImage>().cacheKey(), pixmapParser::placeholder().cacheKey());
    }

    void writtenFileFollowsTheFormat()
    {
        QHash<QString, QImage> covers;
        covers.insert(QStringLiteral("/music/Wide"), filled(QSize(120, 60), Qt::green));
        covers.insert(QStringLiteral("/music/Ünïcødé ♫"), filled(QSize(120, 120), Qt::red));
        covers.insert(QStringLiteral("/music/none"), QImage());
        // Placeholder entries are non-null images, so they are written with marker 1 like real
        // covers.
        covers.insert(QStringLiteral("/music/placeholder"), pixmapParser::placeholder());
        covers.insert(QStringLiteral("/music/placeholder too"), pixmapParser::placeholder());

        scaledSaver writer;
        writer.setCovers(covers);
        writer.start();
        QVERIFY(writer.wait(10000));

        QFile file(env->path(QStringLiteral("albumcovers.th")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<cacheBytes::Entry> entries;
        QVERIFY(cacheBytes::parse(file.readAll(), entries));

        // From the hash's end to its beginning.
        QStringList expectedOrder = covers.keys();
        std::reverse(expectedOrder.begin(), expectedOrder.end());
        QStringList keys;
        for (const cacheBytes::Entry &entry : entries) {
            keys.append(entry.key);
            const QImage &original = covers.value(entry.key);
            if (original.isNull()) {
                QCOMPARE(entry.marker, 0);
                QVERIFY(entry.png.isEmpty());
                continue;
            }
            QCOMPARE(entry.marker, 1);
            const QImage stored = QImage::fromData(entry.png, "PNG");
            QCOMPARE(stored.size(), original.size());
            QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), original.convertToFormat(QImage::Format_RGB32));
        }
        QCOMPARE(keys, expectedOrder);
    }

    void readsAHandWrittenFile()
    {
        QByteArray data = cacheBytes::compose({{QStringLiteral("/music/Wide"), filled(QSize(120, 60), Qt::green)},
                                               {QStringLiteral("/music/none"), QImage()},
                                               {QStringLiteral("/music/Ünïcødé"), filled(QSize(32, 32), Qt::blue)}});
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // Read without a shared image, so every entry comes back as its own decoded image, and
        // marker 0 gives a null image under its key.
        const QHash<QString, QImage> covers = coverCacheFile::read(&buffer);
        QCOMPARE(covers.size(), 3);
        QCOMPARE(covers.value(QStringLiteral("/music/Wide")).size(), QSize(120, 60));
        QCOMPARE(QColor(covers.value(QStringLiteral("/music/Wide")).pixel(10, 10)), QColor(Qt::green));
        QVERIFY(covers.contains(QStringLiteral("/music/none")));
        QVERIFY(covers.value(QStringLiteral("/music/none")).isNull());
        QCOMPARE(covers.value(QStringLiteral("/music/Ünïcødé")).size(), QSize(32, 32));
    }

    // The placeholder is stored once per album without a cover; read back, all those entries share
    // the one given image instead of holding a copy each.
    void placeholderEntriesShareOneImage()
    {
        const QImage shared = filled(QSize(64, 64), Qt::gray);
        QByteArray data = cacheBytes::compose({{QStringLiteral("/music/a"), shared.copy()},
                                               {QStringLiteral("/music/b"), shared.copy()},
                                               {QStringLiteral("/music/c"), filled(QSize(64, 64), Qt::red)}});
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // Entries equal to the given image, here pixel copies of it, come back as that image
        // itself, which the matching cacheKey proves.
        const QHash<QString, QImage> covers = coverCacheFile::read(&buffer, shared);
        QCOMPARE(covers.size(), 3);
        for (const QString &key : {QStringLiteral("/music/a"), QStringLiteral("/music/b")})
            QCOMPARE(covers.value(key).cacheKey(), shared.cacheKey());
        QCOMPARE(QColor(covers.value(QStringLiteral("/music/c")).pixel(1, 1)), QColor(Qt::red));
    }

    void damagedFileGivesAnEmptyCache_data()
    {
        const QByteArray whole = cacheBytes::compose({{QStringLiteral("/music/a"), filled(QSize(40, 40), Qt::red)},
                                                      {QStringLiteral("/music/b"), filled(QSize(40, 40), Qt::blue)}});
        // Offset of the first entry's PNG signature, used below to cut and garble inside the
        // image.
        const qsizetype firstPng = whole.indexOf("\x89PNG");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("cut in the count") << whole.left(2);
        // 4 bytes of count, 4 of key length, then 3 bytes of the 16-byte key, which also cuts a
        // UTF-16 unit in half.
        QTest::newRow("cut in the first key") << whole.left(4 + 4 + 3);
        QTest::newRow("cut in the first image") << whole.left(firstPng + 30);
        // 12 bytes is the whole IEND chunk: a zero length, the type and the CRC.
        QTest::newRow("last image's end chunk missing") << whole.left(whole.size() - 12);
        QByteArray moreCounted = whole;
        // Byte 3 is the low byte of the big-endian count, so the count goes from 2 to 3 with no
        // third entry.
        moreCounted[3] = 3;
        QTest::newRow("count larger than the entries") << moreCounted;
        QByteArray garbled = whole;
        // Overwrites the signature and the first chunk's length and type.
        for (qsizetype i = firstPng; i < firstPng + 16; ++i)
            garbled[i] = 'x';
        QTest::newRow("image that is no PNG") << garbled;
    }

    void damagedFileGivesAnEmptyCache()
    {
        QFETCH(QByteArray, data);
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // Any damage gives an empty cache, never the entries read before the damage.
        QVERIFY(coverCacheFile::read(&buffer).isEmpty());
    }

private:
    // One run of the cover finder over the directories: its returnPixmaps() arguments.
    static QList<QList<QVariant>> search(const QStringList &dirs)
    {
        pixmapParser finder;
        QSignalSpy found(&finder, &pixmapParser::returnPixmaps);
        for (const QString &dir : dirs)
            finder.queueDir(dir);
        finder.start();
        // On timeout the signals caught so far are still returned, so the caller's size checks
        // report the failure.
        if (!finder.wait(10000))
            qWarning("the cover finder did not end");
        return found;
    }

    TestEnvironment *env = nullptr;
};

QTEST_GUILESS_MAIN(TestCovers)
#include "test_covers.moc"
