/*
 * Builds four auto-raised tool buttons in a margin-free row and forwards each click as a request
 * signal. The play/pause icon and the state field always change together: the controller's reports
 * arrive through makePlayAction, makePauseAction and makeStopAction, and a click while playing or
 * paused switches both itself before emitting, while a click when stopped only asks.
 */
#include "controls/mediabuttons.h"

#include "common/resourceimages.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

QToolButton *makeButton(const QIcon &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icon);
    return button;
}

} // namespace

// The two play/pause icons are kept as members because the button swaps between them; the other
// three are set once.
mediaButtons::mediaButtons(QWidget *parent)
    : QWidget(parent)
    , playIcon(resourceIcon(QStringLiteral(":images/ready_play.ico")))
    , pauseIcon(resourceIcon(QStringLiteral(":images/ready_pause.ico")))
{
    prevButton = makeButton(resourceIcon(QStringLiteral(":images/ready_prev.ico")), this);
    playPauseButton = makeButton(playIcon, this);
    stopButton = makeButton(resourceIcon(QStringLiteral(":images/ready_stop.ico")), this);
    nextButton = makeButton(resourceIcon(QStringLiteral(":images/ready_next.ico")), this);

    connect(prevButton, &QToolButton::clicked, this, &mediaButtons::prev);
    connect(playPauseButton, &QToolButton::clicked, this, &mediaButtons::playPause);
    connect(stopButton, &QToolButton::clicked, this, &mediaButtons::stop);
    connect(nextButton, &QToolButton::clicked, this, &mediaButtons::next);

    buttonsLayout = new QHBoxLayout(this);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 0 lets no button take a larger share of extra width.
    for (QToolButton *button : {prevButton, playPauseButton, stopButton, nextButton})
        buttonsLayout->addWidget(button, 0);
}

void mediaButtons::makePlayAction()
{
    playPauseButton->setIcon(playIcon);
    state = Paused;
}

void mediaButtons::makePauseAction()
{
    playPauseButton->setIcon(pauseIcon);
    state = Playing;
}

void mediaButtons::makeStopAction(nowPlaying::StoppedReason reason)
{
    // A song that ends by itself is followed at once by the next one, so only a real stop shows
    // the play icon; otherwise the button would flicker between songs.
    if (reason != nowPlaying::StoppedByUser)
        return;
    playPauseButton->setIcon(playIcon);
    state = Stopped;
}

void mediaButtons::playPause()
{
    switch (state) {
    case Stopped:
        // The icon waits for the controller: the start may still be declined.
        emit playRequested();
        break;
    case Playing:
        makePlayAction();
        emit pauseRequested();
        break;
    // Paused lands here: the icon turns to pause before the play request, and the controller's
    // later report only confirms it.
    default:
        makePauseAction();
        emit playRequested();
        break;
    }
}

void mediaButtons::stop()
{
    emit stopRequested();
}

void mediaButtons::prev()
{
    emit prevRequested();
}

void mediaButtons::next()
{
    emit nextRequested();
}
