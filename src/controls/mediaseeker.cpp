/*
 * Lays out the elapsed label, the seek slider and the remaining label in one row and relays the
 * slider's user actions upward: clicks and drops both become changedByUser with the chosen second,
 * and a drag start becomes sliderDragged. Every value change of the slider, from the controller's
 * setValue or from the user, rewrites both times.
 */
#include "controls/mediaseeker.h"

#include "common/durationtext.h"
#include "controls/mediaslider.h"

#include <QHBoxLayout>
#include <QLabel>

mediaSeeker::mediaSeeker(QWidget *parent)
    : QWidget(parent)
{
    slider = new mediaSlider;
    // Disabled until setSliderMax gives the song's length and enables it.
    slider->setEnabled(false);
    elapsedLabel = new QLabel(QStringLiteral("00:00"));
    elapsedLabel->setToolTip(tr("Elapsed time"));
    remainingLabel = new QLabel(QStringLiteral("- 00:00"));
    remainingLabel->setToolTip(tr("Remaining time"));

    seekerLayout = new QHBoxLayout(this);
    seekerLayout->setContentsMargins(0, 0, 0, 0);
    seekerLayout->addWidget(elapsedLabel, 0);
    seekerLayout->addWidget(slider, 0);
    seekerLayout->addWidget(remainingLabel, 0);

    connect(slider, &mediaSlider::sliderClicked, this, &mediaSeeker::changeSliderPosition);
    connect(slider, &mediaSlider::sliderDropped, this, &mediaSeeker::changeSliderPosition);
    connect(slider, &mediaSlider::sliderDragged, this, &mediaSeeker::dragSlider);
    connect(slider, &mediaSlider::valueChanged, this, &mediaSeeker::setTimes);
}

void mediaSeeker::setSliderMax(int maximum)
{
    slider->setSliderMax(maximum);
}

void mediaSeeker::reset()
{
    slider->reset();
    // A slider already at 0 does not signal a change, yet the remaining time of the stopped song
    // must not stay on screen.
    setTimes(slider->value());
}

void mediaSeeker::setValue(int seconds)
{
    slider->setValue(seconds);
}

void mediaSeeker::changeSliderPosition(int seconds)
{
    emit changedByUser(seconds);
}

void mediaSeeker::dragSlider()
{
    emit sliderDragged();
}

void mediaSeeker::setTimes(int seconds)
{
    elapsedLabel->setText(durationText(seconds));
    // Remaining is the maximum minus the shown second, e.g. a 245-second song at 60 shows "- "
    // followed by the text for 185.
    remainingLabel->setText(QStringLiteral("- ") + durationText(slider->maximum() - seconds));
}
