/*
 * Builds one scratch directory per data row and fills it with files that all hold the same
 * non-image bytes, plus a directory named cover.jpeg, then checks which path coverFile picks. The
 * rows fix its ranking: a fixed name order that ignores directory order and file age,
 * case-insensitive matching that prefers an exact-case name, no look at file contents, directories
 * skipped, and an empty string when no name matches.
 */
#include "common/coverfile.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestCoverFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = std::make_unique<TestEnvironment>(); }

    void firstExistingNameWins_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{QStringLiteral("song.mp3"), QStringLiteral("back.jpg")} << QString();
        QTest::newRow("list order, not directory order")
            << QStringList{QStringLiteral("cover.png"), QStringLiteral("folder.jpg")} << QStringLiteral("folder.jpg");
        QTest::newRow("older folder.jpg beats newer folder.png")
            << QStringList{QStringLiteral("folder.png"), QStringLiteral("folder.jpg")} << QStringLiteral("folder.jpg");
        QTest::newRow("any case") << QStringList{QStringLiteral("COVER.JPG")} << QStringLiteral("COVER.JPG");
        QTest::newRow("exact case first")
            << QStringList{QStringLiteral("Front.jpg"), QStringLiteral("front.jpg")} << QStringLiteral("front.jpg");
        QTest::newRow("undecodable file still decides")
            << QStringList{QStringLiteral("front.png"), QStringLiteral("cover.jpg")} << QStringLiteral("front.png");
    }

    void firstExistingNameWins()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        // The data tag names the subdirectory, so no row sees another row's files.
        const QString dir = env->path(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(dir));
        for (const QString &name : files) {
            QFile file(dir + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an image");
        }
        // A directory named like a cover is not one.
        QVERIFY(QDir(dir).mkdir(QStringLiteral("cover.jpeg")));
        // The expected name is joined to the directory exactly as the written files were, so the
        // comparison is on full paths.
        QCOMPARE(coverFile(dir), expected.isEmpty() ? QString() : dir + QLatin1Char('/') + expected);
    }

private:
    std::unique_ptr<TestEnvironment> env;
};

QTEST_GUILESS_MAIN(TestCoverFile)
#include "test_coverfile.moc"
