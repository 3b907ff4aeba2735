#pragma once

#include <QSlider>

// The seek slider. It maps pointer positions to seconds itself, so that a click lands where it
// points (the standard slider would only step a page), and reports the user's choices as signals
// instead of moving the song itself; the controller's position reports move the handle.
class mediaSlider : public QSlider
{
    Q_OBJECT

public:
    mediaSlider();

signals:
    void sliderClicked(int value);
    void sliderDropped(int value);
    void sliderDragged();

public slots:
    void setSliderMax(int maximum);
    void reset();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int valueAt(int x) const;

    // Wheel movement not yet worth a whole second.
    int wheelRemainder = 0;
};
