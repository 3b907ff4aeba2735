#pragma once

#include <QString>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class QTextEdit;
class QVBoxLayout;

// The lyrics panel. For every accepted song it shows the lyric kept in "artist - title.txt"
// beside the audio file, or asks the lyric service, shows its answer and keeps it in such a file
// for next time. It looks songs up whether or not it is visible.
class lyrics : public QWidget
{
    Q_OBJECT

public:
    explicit lyrics(QWidget *parent = nullptr);
    ~lyrics() override;

public slots:
    void getLyric(QString source);

private slots:
    void parseResult(QNetworkReply *reply);

private:
    void showText(const QString &text);

    QString artist;
    QString title;
    QVBoxLayout *lyricsLayout = nullptr;
    QTextEdit *lyricView = nullptr;
    QNetworkAccessManager *network = nullptr;
    // The request of the song looked up last; an answer to an earlier one is still stored but no
    // longer shown, so the panel never shows another song's lyric.
    QNetworkReply *latestRequest = nullptr;
};
