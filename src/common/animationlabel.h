#pragma once

#include <QLabel>

class QMovie;

// A label that plays an animated image only while it is on screen. A movie left running behind a
// hidden label decodes a frame every tick for nobody and wakes an idle player ten times a second;
// and the image is not read at all until the label is first shown.
class animationLabel : public QLabel
{
    Q_OBJECT

public:
    explicit animationLabel(const QString &file, QWidget *parent = nullptr);

    // Null until the label is first shown.
    QMovie *animation() const { return movie; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString file;
    QMovie *movie = nullptr;
};
