/*
 * Declares the seek bar widget: its public slots take the song length, the position and a reset
 * from the controller, and its two signals report the user's seeks and drag starts.
 */
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class mediaSlider;

// The seek bar: the slider between the elapsed and the remaining time.
class mediaSeeker : public QWidget
{
    Q_OBJECT

public:
    explicit mediaSeeker(QWidget *parent = nullptr);

signals:
    // Sent both for a click and for a drop, with the chosen second.
    void changedByUser(int seconds);
    void sliderDragged();

public slots:
    void setSliderMax(int maximum);
    void reset();
    void setValue(int seconds);

private slots:
    void changeSliderPosition(int seconds);
    void dragSlider();
    void setTimes(int seconds);

private:
    friend class TestMediaSeeker;

    mediaSlider *slider;
    QHBoxLayout *seekerLayout;
    QLabel *elapsedLabel;
    QLabel *remainingLabel;
};
