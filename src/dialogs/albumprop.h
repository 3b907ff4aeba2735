#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class QHBoxLayout;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QVBoxLayout;
class lastfm;
class lastfmReply;

// The album properties dialog: the album's cover and its tracks grouped by disc, and a button that
// downloads the cover named by Last.fm into the album's directory. It deletes itself when closed.
class albumProp : public QDialog
{
    Q_OBJECT

public:
    explicit albumProp(QWidget *parent = nullptr);

    // Fills the dialog once, before it is shown. artist is the album artist of one of the album's
    // songs ("?" when its tag was missing: the first track artist other than "?" is used then).
    void setAlbum(const QString &albumName, const QString &albumArtist, const QPixmap &cover);
    // The artist the cover is asked for.
    QString albumArtist() const { return artist; }
    // Where a downloaded cover goes: the directory whose cover the library shows for the album.
    // Without it, the directory of the album's last listed song.
    void setCoverDirectory(const QString &directory);
    QString targetDirectory() const;

signals:
    // The absolute directory, without a trailing separator, into which a cover was just stored.
    void albumDownloaded(const QString &directory);

public slots:
    void setPixmap(const QPixmap &pixmap);

private slots:
    void getAlbumArt();
    void parseResult(lastfmReply *reply);
    void saveFile(QNetworkReply *reply);

private:
    void showDownloadFailed();
    void setButtonReady(bool ready);

    QPushButton *closeButton = nullptr;
    QPushButton *downloadButton = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *coverLabel = nullptr;
    QString album;
    QString artist;
    QString path;
    QString coverDirectory;
    QNetworkAccessManager *manager = nullptr;
    lastfm *client = nullptr;
    QHBoxLayout *titleLayout = nullptr;
    QHBoxLayout *bodyLayout = nullptr;
    QHBoxLayout *buttonsLayout = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    QVBoxLayout *leftLayout = nullptr;
    QVBoxLayout *rightLayout = nullptr;
};
