// A save file is put in place only when all of it was written.

#include "common/savefile.h"
#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSaveFile : public QObject
{
    Q_OBJECT

private slots:
    void wholeFileReplacesTheOld_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("written whole") << false;
        // A file size limit fails the writes as a full disk does, at the buffer's flush: the
        // bytes are fewer than the buffer holds, so no write fails while they are written.
        QTest::newRow("write fails at the flush") << true;
    }

    void wholeFileReplacesTheOld()
    {
        QFETCH(bool, diskFull);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("saved"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();

        const QByteArray fresh(4000, 'x');
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(fresh), qint64(fresh.size()));
        std::optional<fileSizeLimit> limit;
        if (diskFull)
            limit.emplace(1000);
        const bool committed = commitWhole(file);
        limit.reset();

        QCOMPARE(committed, !diskFull);
        QCOMPARE(contents(path), diskFull ? QByteArray("old") : fresh);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved")});
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "test_savefile.moc"
