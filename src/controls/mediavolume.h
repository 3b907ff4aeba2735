#pragma once

#include <QIcon>
#include <QSettings>
#include <QWidget>

class QHBoxLayout;
class QSlider;
class QToolButton;

// The volume slider (0 to 100) with its mute button. The slider value is the only state: muting
// moves it to 0 and unmuting back to the level it had, and every change is stored at once.
class mediaVolume : public QWidget
{
    Q_OBJECT

public:
    explicit mediaVolume(QWidget *parent = nullptr);

    // The current level 0 to 100, and a way for the desktop integration to set it; a level
    // outside 0 to 100 becomes the nearest bound. Setting it acts like moving the slider.
    int value() const;
    void setValue(int volume);

signals:
    void valueChanged(int volume);

private slots:
    void setVolume(int volume);
    void setMute();

private:
    friend class TestMediaVolume;

    void showLevelIcon(int volume);

    QSettings settings;
    QHBoxLayout *volumeLayout;
    QToolButton *muteButton;
    QSlider *slider;
    int lastVolume = 50;
    const QIcon volumeIcon;
    const QIcon noVolumeIcon;
};
