/*
 * Checks that an animationLabel reads its animated image only when first shown, and runs the movie
 * only while the label is actually visible, whether it is hidden through its window or on its own.
 */
#include "common/animationlabel.h"

#include <QMovie>
#include <QTest>

class TestAnimationLabel : public QObject
{
    Q_OBJECT

private slots:
    void playsOnlyWhileOnScreen()
    {
        QWidget window;
        auto *label = new animationLabel(QStringLiteral(":images/preloader.gif"), &window);
        QVERIFY2(!label->animation(), "the image is read only when the label is first shown");

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(label->animation());
        QCOMPARE(label->animation()->state(), QMovie::Running);
        QTRY_COMPARE(label->sizeHint(), QSize(16, 16));

        // Hidden with its window, and hidden on its own while the window stays.
        window.hide();
        QCOMPARE(label->animation()->state(), QMovie::NotRunning);
        label->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Showing the window again does not restart a label that was hidden by itself; only
        // showing the label does.
        QCOMPARE(label->animation()->state(), QMovie::NotRunning);
        label->show();
        QCOMPARE(label->animation()->state(), QMovie::Running);
    }
};

QTEST_MAIN(TestAnimationLabel)
#include "test_animationlabel.moc"
