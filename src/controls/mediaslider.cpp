#include "controls/mediaslider.h"

#include "common/durationtext.h"

#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

// The first and last pixels of the slider are dead margins, so that a click near either end gives
// exactly the start or the end of the song.
constexpr int deadMargin = 5;

} // namespace

mediaSlider::mediaSlider()
    : QSlider(Qt::Horizontal)
{
    setMouseTracking(true);
    setMinimumWidth(100);
    // Keys would move the handle and the times without seeking, showing a time that does not
    // play; the bar is worked with the mouse and the wheel only, and a click leaves the keyboard
    // where it was.
    setFocusPolicy(Qt::NoFocus);
}

void mediaSlider::setSliderMax(int maximum)
{
    setRange(0, maximum);
    setEnabled(true);
}

void mediaSlider::reset()
{
    setRange(0, 0);
    setEnabled(false);
    setValue(0);
}

int mediaSlider::valueAt(int x) const
{
    const int shifted = x > deadMargin ? x - deadMargin : 0;
    const int span = qMax(1, width() - 2 * deadMargin);
    const double value = double(shifted) / double(span) * maximum();
    if (value > maximum())
        return maximum();
    return int(std::lround(value));
}

void mediaSlider::mousePressEvent(QMouseEvent *event)
{
    // The standard slider jumps to a middle click; here the middle button does nothing at all.
    if (event->button() == Qt::MiddleButton) {
        event->ignore();
        return;
    }
    QSlider::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int value = valueAt(qRound(event->position().x()));
    if (isSliderDown())
        emit sliderDragged();
    else
        emit sliderClicked(value);
    event->accept();
}

void mediaSlider::mouseReleaseEvent(QMouseEvent *event)
{
    // The drop position comes from the pointer, not from the handle: the handle may still lag.
    if (event->button() == Qt::LeftButton) {
        if (isSliderDown())
            emit sliderDropped(valueAt(qRound(event->position().x())));
        event->accept();
    }
    QSlider::mouseReleaseEvent(event);
}

void mediaSlider::mouseMoveEvent(QMouseEvent *event)
{
    const QString time = durationText(valueAt(qRound(event->position().x())));
    setToolTip(time);
    QToolTip::showText(event->globalPosition().toPoint(), time, this);
    QSlider::mouseMoveEvent(event);
}

void mediaSlider::wheelEvent(QWheelEvent *event)
{
    // One notch (120) seeks 8 seconds; the controller decides what to do beyond the ends. A
    // touchpad sends many small movements: they add up to whole seconds, where each used to seek
    // to the current second and so held the song in place. A sideways scroll seeks nowhere.
    wheelRemainder += event->angleDelta().y();
    const int seconds = wheelRemainder / 15;
    wheelRemainder -= seconds * 15;
    if (seconds != 0)
        emit sliderClicked(value() + seconds);
    event->accept();
}
