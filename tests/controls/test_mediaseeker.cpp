/*
 * Tests mediaSeeker. A click emits changedByUser with the time under the pointer and no drag
 * signal, while a press on the handle emits sliderDragged and then a single changedByUser at
 * release. The wheel asks for relative seeks without moving the handle, hovering sets a time
 * tooltip, and the elapsed and remaining labels each pick their own format. init builds a new
 * seeker for every slot and cleanup deletes it, so no state is shared between slots.
 */
#include "controls/mediaseeker.h"
#include "controls/mediaslider.h"
#include "testenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

// The seek bar driven by real mouse and wheel events on a slider 210 pixels wide.
class TestMediaSeeker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { env = new TestEnvironment; }

    void cleanupTestCase() { delete env; }

    void init()
    {
        seeker = new mediaSeeker;
        seeker->slider->setFixedWidth(210);
        seeker->show();
        QVERIFY(QTest::qWaitForWindowExposed(seeker));
        // The width is checked after being fixed because every pixel position in the data rows
        // assumes exactly 210 pixels.
        QCOMPARE(seeker->slider->width(), 210);
    }

    void cleanup()
    {
        delete seeker;
        seeker = nullptr;
    }

    void clickSeeksToThePointedTime_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("expected");
        // The start value keeps the handle away from the click, so that the press misses it.
        QTest::newRow("middle") << 200 << 0 << 105 << 100;
        // The expected values fit value = (x − 5) × maximum / 200, kept within 0..maximum: x = 3
        // lies left of the live span and gives 0, x = 5 gives 0, x = 6 gives 1, and x = 209 gives
        // 204, capped to 200.
        QTest::newRow("left margin") << 200 << 200 << 3 << 0;
        QTest::newRow("margin edge") << 200 << 200 << 5 << 0;
        QTest::newRow("first live pixel") << 200 << 200 << 6 << 1;
        QTest::newRow("right edge capped") << 200 << 0 << 209 << 200;
        // Rounding goes to the nearest value: with maximum 100, x = 8 gives 3 × 100 / 200 = 1.5,
        // rounded up to 2; with maximum 150 it gives 2.25, rounded down to 2.
        QTest::newRow("half rounds up") << 100 << 100 << 8 << 2;
        QTest::newRow("below half rounds down") << 150 << 150 << 8 << 2;
        QTest::newRow("hour-long song") << 7200 << 0 << 155 << 5400;
    }

    void clickSeeksToThePointedTime()
    {
        QFETCH(int, maximum);
        QFETCH(int, start);
        QFETCH(int, x);
        QFETCH(int, expected);
        seeker->setSliderMax(maximum);
        seeker->setValue(start);
        QSignalSpy changed(seeker, &mediaSeeker::changedByUser);
        QSignalSpy dragged(seeker, &mediaSeeker::sliderDragged);

        QTest::mouseClick(seeker->slider, Qt::LeftButton, {}, QPoint(x, seeker->slider->height() / 2));

        // No sliderDragged here: a click away from the handle seeks directly instead of starting a
        // drag.
        QCOMPARE(dragged.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), expected);
    }

    // Keys after a click go elsewhere: the handle and the times stay with the song.
    void clickLeavesTheKeyboardAlone()
    {
        seeker->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(seeker));
        seeker->setSliderMax(200);
        seeker->setValue(100);
        QTest::mouseClick(seeker->slider, Qt::LeftButton, {}, QPoint(30, seeker->slider->height() / 2));
        const auto shown = [this] {
            return QStringList{QString::number(seeker->slider->value()), seeker->elapsedLabel->text(),
                               seeker->remainingLabel->text()};
        };
        const QStringList afterClick = shown();
        for (const Qt::Key key : {Qt::Key_End, Qt::Key_PageUp, Qt::Key_Right})
            QTest::keyClick(static_cast<QWidget *>(nullptr), key);
        QCOMPARE(shown(), afterClick);
    }

    void dragSendsDraggedThenTheReleasePosition()
    {
        seeker->setSliderMax(200);
        seeker->setValue(100);
        QSignalSpy changed(seeker, &mediaSeeker::changedByUser);
        QSignalSpy dragged(seeker, &mediaSeeker::sliderDragged);
        const int y = seeker->slider->height() / 2;

        // At half the range the handle sits in the middle of the slider.
        QTest::mousePress(seeker->slider, Qt::LeftButton, {}, QPoint(105, y));
        QCOMPARE(dragged.count(), 1);
        QCOMPARE(changed.count(), 0);
        QTest::mouseMove(seeker->slider, QPoint(130, y));
        QTest::mouseMove(seeker->slider, QPoint(150, y));
        // Moving only drags the handle; no seek is requested until the button is released.
        QCOMPARE(changed.count(), 0);
        QTest::mouseRelease(seeker->slider, Qt::LeftButton, {}, QPoint(150, y));

        QCOMPARE(dragged.count(), 1);
        QCOMPARE(changed.count(), 1);
        // The release at x = 150 maps to (150 − 5) × 200 / 200 = 145, from the release position
        // and not from the earlier move to 130.
        QCOMPARE(changed.at(0).at(0).toInt(), 145);
        QVERIFY(!seeker->slider->isSliderDown());
    }

    void otherButtonsDoNotSeek()
    {
        seeker->setSliderMax(200);
        seeker->setValue(100);
        QSignalSpy changed(seeker, &mediaSeeker::changedByUser);
        QSignalSpy dragged(seeker, &mediaSeeker::sliderDragged);
        const int y = seeker->slider->height() / 2;

        // The standard slider would jump to a middle click.
        QTest::mouseClick(seeker->slider, Qt::MiddleButton, {}, QPoint(20, y));
        QCOMPARE(seeker->slider->value(), 100);
        QTest::mouseClick(seeker->slider, Qt::RightButton, {}, QPoint(20, y));
        QTest::mouseClick(seeker->slider, Qt::RightButton, {}, QPoint(105, y));

        QCOMPARE(changed.count(), 0);
        QCOMPARE(dragged.count(), 0);
    }

    void wheelStepsFromTheCurrentValue_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<QPoint>>("deltas");
        QTest::addColumn<QList<int>>("seeks");
        // One notch of 120 moves 8 seconds from the seeker's value: 10 becomes 18, 3 becomes −5
        // with no clamping at zero, and 198 becomes 206, past the maximum of 200.
        QTest::newRow("one notch forward") << 10 << QList<QPoint>{{0, 120}} << QList<int>{18};
        QTest::newRow("one notch back, below 0") << 3 << QList<QPoint>{{0, -120}} << QList<int>{-5};
        // A delta of 20 is a sixth of a notch, 20 × 8 / 120 ≈ 1.33 seconds, truncated toward zero
        // to 1 in either direction.
        QTest::newRow("fine step truncates") << 10 << QList<QPoint>{{0, 20}} << QList<int>{11};
        QTest::newRow("fine step back truncates") << 10 << QList<QPoint>{{0, -20}} << QList<int>{9};
        QTest::newRow("past the end") << 198 << QList<QPoint>{{0, 120}} << QList<int>{206};
        // Small deltas add up: 4 + 4 + 4 + 4 = 16 passes one second at 15, sends 11 and keeps 1;
        // that 1 plus 14 makes another 15 and sends 11 again, because the handle still sits at 10.
        QTest::newRow("touchpad movements add up")
            << 10 << QList<QPoint>{{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 14}} << QList<int>{11, 11};
        // Opposite deltas of the same size add up to zero, and a purely horizontal delta is
        // ignored, yet every event is still accepted.
        QTest::newRow("back and forth cancel") << 10 << QList<QPoint>{{0, 10}, {0, -10}} << QList<int>{};
        QTest::newRow("sideways") << 10 << QList<QPoint>{{30, 0}} << QList<int>{};
    }

    void wheelStepsFromTheCurrentValue()
    {
        QFETCH(int, start);
        QFETCH(QList<QPoint>, deltas);
        QFETCH(QList<int>, seeks);
        seeker->setSliderMax(200);
        seeker->setValue(start);
        QSignalSpy changed(seeker, &mediaSeeker::changedByUser);

        const QPointF pos(105, seeker->slider->height() / 2);
        for (const QPoint &delta : deltas) {
            QWheelEvent wheel(pos, seeker->slider->mapToGlobal(pos), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(seeker->slider, &wheel);
            QVERIFY(wheel.isAccepted());
        }

        QList<int> sent;
        for (const QList<QVariant> &signal : changed)
            sent << signal.at(0).toInt();
        QCOMPARE(sent, seeks);
        // The controller moves the handle, not the wheel.
        QCOMPARE(seeker->slider->value(), start);
    }

    void hoverShowsTheTimeUnderThePointer()
    {
        seeker->setSliderMax(7200);
        // At x = 105 the pointer is half-way, 3600 of 7200 seconds, shown as 01:00:00; at x = 7 it
        // is (7 − 5) × 7200 / 200 = 72 seconds, shown as 01:12.
        QTest::mouseMove(seeker->slider, QPoint(105, seeker->slider->height() / 2));
        QCOMPARE(seeker->slider->toolTip(), QStringLiteral("01:00:00"));
        QTest::mouseMove(seeker->slider, QPoint(7, seeker->slider->height() / 2));
        QCOMPARE(seeker->slider->toolTip(), QStringLiteral("01:12"));
    }

    void idleSliderIgnoresTheUser()
    {
        seeker->setSliderMax(200);
        seeker->setValue(50);
        seeker->reset();
        QVERIFY(!seeker->slider->isEnabled());
        QCOMPARE(seeker->slider->maximum(), 0);
        QSignalSpy changed(seeker, &mediaSeeker::changedByUser);
        QTest::mouseClick(seeker->slider, Qt::LeftButton, {}, QPoint(105, seeker->slider->height() / 2));
        QCOMPARE(changed.count(), 0);
    }

    void labelsChooseTheirFormatEachByItsOwnValue()
    {
        QCOMPARE(seeker->elapsedLabel->text(), QStringLiteral("00:00"));
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 00:00"));

        seeker->setSliderMax(7200);
        // The remaining label shows maximum minus value: 7200 − 3599 = 3601 takes the hour format
        // while the elapsed 3599 does not, and at 3601 the remaining 3599 drops back to minutes.
        seeker->setValue(3599);
        QCOMPARE(seeker->elapsedLabel->text(), QStringLiteral("59:59"));
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 01:00:01"));
        seeker->setValue(3600);
        QCOMPARE(seeker->elapsedLabel->text(), QStringLiteral("01:00:00"));
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 01:00:00"));
        seeker->setValue(3601);
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 59:59"));

        seeker->reset();
        QCOMPARE(seeker->elapsedLabel->text(), QStringLiteral("00:00"));
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 00:00"));

        // A new song leaves the reset texts until its first position report.
        seeker->setSliderMax(200);
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 00:00"));
        seeker->setValue(1);
        // 200 − 1 = 199 seconds remain, shown as 03:19.
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 03:19"));
    }

    void resetClearsTheLabelsOfASongBackAtZero()
    {
        seeker->setSliderMax(200);
        seeker->setValue(5);
        seeker->setValue(0);
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 03:20"));
        seeker->reset();
        QCOMPARE(seeker->elapsedLabel->text(), QStringLiteral("00:00"));
        QCOMPARE(seeker->remainingLabel->text(), QStringLiteral("- 00:00"));
    }

private:
    TestEnvironment *env = nullptr;
    mediaSeeker *seeker = nullptr;
};

QTEST_MAIN(TestMediaSeeker)
#include "test_mediaseeker.moc"
