/*
 * Drives the play/pause button of mediaButtons with real mouse clicks and reads its state from the
 * icon it shows. When stopped, a click only emits playRequested and leaves the icon for
 * makePauseAction to change. During playback each click emits its request and flips the icon at
 * once. makeStopAction shows the play icon after a stop by the user but keeps the pause icon at
 * the end of a source.
 */
#include "controls/mediabuttons.h"
#include "testenvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestMediaButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = new TestEnvironment; }

    void cleanupTestCase() { delete env; }

    // Each slot gets a fresh, shown widget and fresh spies, so counts and icon state never carry
    // over from one slot to the next.
    void init()
    {
        buttons = new mediaButtons;
        buttons->show();
        QVERIFY(QTest::qWaitForWindowExposed(buttons));
        playRequested = new QSignalSpy(buttons, &mediaButtons::playRequested);
        pauseRequested = new QSignalSpy(buttons, &mediaButtons::pauseRequested);
    }

    void cleanup()
    {
        delete playRequested;
        delete pauseRequested;
        delete buttons;
    }

    void playWhileStoppedOnlyRequests()
    {
        clickPlayPause();
        QCOMPARE(playRequested->count(), 1);
        QCOMPARE(pauseRequested->count(), 0);
        QVERIFY(showsPlay());

        // A declined start never reports back: the next click asks again.
        clickPlayPause();
        QCOMPARE(playRequested->count(), 2);
        QCOMPARE(pauseRequested->count(), 0);

        buttons->makePauseAction();
        QVERIFY(!showsPlay());
    }

    void clicksToggleAtOnceWhilePlaying()
    {
        buttons->makePauseAction();
        clickPlayPause();
        QCOMPARE(pauseRequested->count(), 1);
        QVERIFY(showsPlay());
        clickPlayPause();
        QCOMPARE(playRequested->count(), 1);
        QVERIFY(!showsPlay());
        clickPlayPause();
        QCOMPARE(pauseRequested->count(), 2);
    }

    void naturalEndKeepsThePauseIcon()
    {
        buttons->makePauseAction();
        // At the end of a source the pause icon stays, so after the following makePauseAction a
        // click takes the playing path and asks for a pause, not a play.
        buttons->makeStopAction(nowPlaying::EndOfSource);
        QVERIFY(!showsPlay());
        buttons->makePauseAction();
        clickPlayPause();
        QCOMPARE(pauseRequested->count(), 1);
        QCOMPARE(playRequested->count(), 0);
    }

    void stopShowsPlay_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("while playing") << false;
        QTest::newRow("while paused") << true;
    }

    void stopShowsPlay()
    {
        QFETCH(bool, paused);
        buttons->makePauseAction();
        if (paused)
            buttons->makePlayAction();
        buttons->makeStopAction(nowPlaying::StoppedByUser);
        QVERIFY(showsPlay());
        // Stopped, not paused: the click asks for a start and leaves the icon alone.
        clickPlayPause();
        QCOMPARE(playRequested->count(), 1);
        QVERIFY(showsPlay());
    }

    void otherButtonsRequestTheirAction()
    {
        QSignalSpy prev(buttons, &mediaButtons::prevRequested);
        QSignalSpy stop(buttons, &mediaButtons::stopRequested);
        QSignalSpy next(buttons, &mediaButtons::nextRequested);
        QTest::mouseClick(buttons->prevButton, Qt::LeftButton);
        QTest::mouseClick(buttons->stopButton, Qt::LeftButton);
        // Stop is clicked twice and counted twice, so repeated stop clicks are not filtered out.
        QTest::mouseClick(buttons->stopButton, Qt::LeftButton);
        QTest::mouseClick(buttons->nextButton, Qt::LeftButton);
        QCOMPARE(prev.count(), 1);
        QCOMPARE(stop.count(), 2);
        QCOMPARE(next.count(), 1);
        QCOMPARE(playRequested->count() + pauseRequested->count(), 0);
    }

private:
    void clickPlayPause() { QTest::mouseClick(buttons->playPauseButton, Qt::LeftButton); }

    bool showsPlay() const
    {
        // Icons are compared by cache key, which copies of a QIcon share, so the button matches
        // playIcon even when it holds a copy of it.
        const qint64 shown = buttons->playPauseButton->icon().cacheKey();
        // A key matching neither icon only warns, and the result then counts as not showing play.
        if (shown != buttons->playIcon.cacheKey() && shown != buttons->pauseIcon.cacheKey())
            qWarning("the play/pause button shows neither icon");
        return shown == buttons->playIcon.cacheKey();
    }

    TestEnvironment *env = nullptr;
    mediaButtons *buttons = nullptr;
    QSignalSpy *playRequested = nullptr;
    QSignalSpy *pauseRequested = nullptr;
};

QTEST_MAIN(TestMediaButtons)
#include "test_mediabuttons.moc"
