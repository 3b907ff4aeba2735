#pragma once

#include "playback/nowplaying.h"

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// The four transport buttons. They only turn clicks into requests; the play/pause button shows
// play or pause by the state the controller last reported, except that a click flips it at once.
class mediaButtons : public QWidget
{
    Q_OBJECT

public:
    explicit mediaButtons(QWidget *parent = nullptr);

signals:
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void prevRequested();
    void nextRequested();

public slots:
    void makePlayAction();
    void makePauseAction();
    void makeStopAction(nowPlaying::StoppedReason reason);

private slots:
    void playPause();
    void stop();
    void prev();
    void next();

private:
    friend class TestMediaButtons;

    enum { Stopped = 0, Paused = 1, Playing = 2 };

    QHBoxLayout *buttonsLayout;
    QToolButton *prevButton;
    QToolButton *playPauseButton;
    QToolButton *stopButton;
    QToolButton *nextButton;
    int state = Stopped;
    const QIcon playIcon;
    const QIcon pauseIcon;
};
