/*
 * Creates the movie on the first show, then starts it on every show and stops it on every hide.
 */
#include "common/animationlabel.h"

#include <QMovie>

animationLabel::animationLabel(const QString &file, QWidget *parent)
    : QLabel(parent)
    , file(file)
{}

void animationLabel::showEvent(QShowEvent *event)
{
    if (!movie) {
        movie = new QMovie(file, QByteArray(), this);
        setMovie(movie);
    }
    movie->start();
    QLabel::showEvent(event);
}

void animationLabel::hideEvent(QHideEvent *event)
{
    if (movie)
        movie->stop();
    QLabel::hideEvent(event);
}
