/*
 * Checks that the volume control starts from the level kept in the settings, stores and announces
 * every change, and mutes and unmutes through its button. Each test function starts from cleared
 * settings. The control is then built, so it reads the stored key once on construction. The
 * control is shown and exposed before any mouse click. The helpers read the stored key back and
 * tell which icon the mute button shows.
 */
#include "common/settingskeys.h"
#include "controls/mediavolume.h"
#include "testenvironment.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

class TestMediaVolume : public QObject
{
    Q_OBJECT

private slots:
    // The environment lives for the whole test case and is deleted in cleanupTestCase.
    void initTestCase() { env = new TestEnvironment; }

    void cleanupTestCase() { delete env; }

    // Cleared before every test function so that a level stored by one test never becomes the
    // starting level of the next.
    void init() { TestEnvironment::clearSettings(); }

    void startsFromTheStoredLevel_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("unmutedTo");
        QTest::newRow("nothing stored") << QVariant() << 50 << 50;
        QTest::newRow("stored level") << QVariant(70) << 70 << 70;
        // Starting at 0 gives no level to come back to in this run, so unmuting goes to the
        // default 50.
        QTest::newRow("closed while muted") << QVariant(0) << 0 << 50;
        // Values outside 0..100 are clamped: 150 shows as 100, and -20 as 0, which then counts as
        // muted.
        QTest::newRow("above range") << QVariant(150) << 100 << 100;
        QTest::newRow("below range") << QVariant(-20) << 0 << 50;
        // A value that does not read as a number is no value: the default, not silence.
        QTest::newRow("unreadable") << QVariant(QStringLiteral("abc")) << 50 << 50;
        // A partly numeric text such as "75x" is rejected as a whole, not read as 75.
        QTest::newRow("trailing junk") << QVariant(QStringLiteral("75x")) << 50 << 50;
    }

    void startsFromTheStoredLevel()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        QFETCH(int, unmutedTo);
        // The row with an invalid QVariant writes nothing, so the control finds the key missing.
        if (stored.isValid())
            QSettings().setValue(settingsKeys::mediavolumeVolume, stored);

        mediaVolume volume;
        QCOMPARE(volume.value(), shown);
        QCOMPARE(volume.slider->value(), shown);
        QCOMPARE(isMutedIcon(volume), shown == 0);
        // A missing key reads back as 0 through storedLevel, so the stored level is checked only
        // for rows that wrote one.
        if (stored.isValid())
            QCOMPARE(storedLevel(), shown);

        // Mute, then unmute: the level returns, or 50 when the program started muted.
        volume.show();
        QVERIFY(QTest::qWaitForWindowExposed(&volume));
        // At 0 the first click would already unmute, so the mute step is skipped. For example, the
        // 70 row goes 70, then 0 and stored 0, then back to 70.
        if (shown != 0) {
            QTest::mouseClick(volume.muteButton, Qt::LeftButton);
            QCOMPARE(volume.value(), 0);
            QCOMPARE(storedLevel(), 0);
            QVERIFY(isMutedIcon(volume));
        }
        QTest::mouseClick(volume.muteButton, Qt::LeftButton);
        QCOMPARE(volume.value(), unmutedTo);
        QCOMPARE(storedLevel(), unmutedTo);
        QVERIFY(!isMutedIcon(volume));
    }

    void startingAtTheStoredLevelLeavesTheFileAlone()
    {
        QSettings().setValue(settingsKeys::mediavolumeVolume, 70);
        QSettings().sync();
        const QString file = QSettings().fileName();
        const ino_t before = inodeOf(file);

        mediaVolume volume;
        QCOMPARE(volume.value(), 70);
        // Pending changes of any QSettings on the file are written by the next sync.
        QSettings().sync();
        // The settings file is replaced as a whole when it is written.
        QCOMPARE(inodeOf(file), before);
    }

    // The value 130 is clamped before it is stored and announced, so the second signal carries
    // 100, not 130.
    void everyChangeIsStoredAndAnnounced()
    {
        mediaVolume volume;
        QSignalSpy changed(&volume, &mediaVolume::valueChanged);
        volume.setValue(30);
        volume.setValue(130);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toInt(), 30);
        QCOMPARE(changed.at(1).at(0).toInt(), 100);
        QCOMPARE(storedLevel(), 100);
    }

    void sliderMovedToZeroByHandUnmutesToTheLastMutedLevel()
    {
        mediaVolume volume;
        volume.show();
        QVERIFY(QTest::qWaitForWindowExposed(&volume));
        // Moved to 0 by hand before any mute in this run.
        volume.setValue(80);
        // Moving the slider to 0 shows the muted icon, but the unmute target comes only from a
        // mute by the button, which is 50 before any.
        volume.slider->setValue(0);
        QVERIFY(isMutedIcon(volume));
        QTest::mouseClick(volume.muteButton, Qt::LeftButton);
        QCOMPARE(volume.value(), 50);

        volume.setValue(80);
        QTest::mouseClick(volume.muteButton, Qt::LeftButton);
        QCOMPARE(volume.value(), 0);
        // Passing through 30 on the way to 0 does not replace the 80 saved by the button press, so
        // unmuting returns to 80.
        volume.slider->setValue(30);
        volume.slider->setValue(0);
        QTest::mouseClick(volume.muteButton, Qt::LeftButton);
        QCOMPARE(volume.value(), 80);
    }

private:
    // Returns 0 when stat fails. encodeName gives the path in the local 8-bit encoding that stat
    // expects.
    static ino_t inodeOf(const QString &file)
    {
        struct stat info = {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
    }

    static int storedLevel() { return QSettings().value(settingsKeys::mediavolumeVolume).toInt(); }

    static bool isMutedIcon(const mediaVolume &volume)
    {
        // The icons are compared by cache key. A button showing neither icon logs a warning and
        // counts as not muted.
        const qint64 shown = volume.muteButton->icon().cacheKey();
        if (shown != volume.volumeIcon.cacheKey() && shown != volume.noVolumeIcon.cacheKey())
            qWarning("the mute button shows neither icon");
        return shown == volume.noVolumeIcon.cacheKey();
    }

    TestEnvironment *env = nullptr;
};

QTEST_MAIN(TestMediaVolume)
#include "test_mediavolume.moc"
