#include "controls/mediavolume.h"

#include "common/resourceimages.h"
#include "common/settingskeys.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>

mediaVolume::mediaVolume(QWidget *parent)
    : QWidget(parent)
    , volumeIcon(resourceIcon(QStringLiteral(":images/ready_volume.ico")))
    , noVolumeIcon(resourceIcon(QStringLiteral(":images/ready_no_volume.ico")))
{
    slider = new QSlider(Qt::Horizontal, this);
    slider->setMinimumWidth(50);
    slider->setMaximumWidth(50);
    slider->setRange(0, 100);
    muteButton = new QToolButton(this);
    muteButton->setAutoRaise(true);
    connect(slider, &QSlider::valueChanged, this, &mediaVolume::setVolume);
    connect(muteButton, &QToolButton::clicked, this, &mediaVolume::setMute);

    // A level other than 0 reaches setVolume through the slider's signal, which also writes a
    // clamped value back. The slider starts at 0, so a stored level at or below 0 moves nothing:
    // the icon and the stored value are then set here.
    const int stored = storedNumber(settings, settingsKeys::mediavolumeVolume, 50);
    slider->setValue(stored);
    if (slider->value() == 0) {
        showLevelIcon(0);
        if (stored != 0)
            settings.setValue(settingsKeys::mediavolumeVolume, 0);
    }

    volumeLayout = new QHBoxLayout(this);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->addWidget(muteButton, 0);
    volumeLayout->addWidget(slider, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lastVolume = 50;
}

int mediaVolume::value() const
{
    return slider->value();
}

void mediaVolume::setValue(int volume)
{
    slider->setValue(volume);
}

void mediaVolume::setVolume(int volume)
{
    showLevelIcon(volume);
    // Starting at the stored level stores nothing: every start would otherwise rewrite the settings
    // file while the window is being built (the next QSettings made flushes it to disk).
    if (settings.value(settingsKeys::mediavolumeVolume, 50).toInt() != volume)
        settings.setValue(settingsKeys::mediavolumeVolume, volume);
    emit valueChanged(volume);
}

void mediaVolume::setMute()
{
    if (slider->value() == 0) {
        slider->setValue(lastVolume);
    } else {
        lastVolume = slider->value();
        slider->setValue(0);
    }
}

void mediaVolume::showLevelIcon(int volume)
{
    muteButton->setIcon(volume < 1 ? noVolumeIcon : volumeIcon);
}
