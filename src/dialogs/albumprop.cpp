#include "dialogs/albumprop.h"

#include "common/durationtext.h"
#include "common/limitednetworkaccess.h"
#include "common/preferredfont.h"
#include "common/savefile.h"
#include "common/settingskeys.h"
#include "lastfm/lastfm.h"
#include "lastfm/lastfmreply.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSettings>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// Disc and track lines are tag texts, shown as they are, never as markup.
QLabel *plainLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Far above any album cover; a larger answer is not a cover and is not held in memory.
constexpr qint64 maxImageBytes = 32 * 1024 * 1024;

QString discText(const QString &stored)
{
    if (stored == QLatin1String("?"))
        return QStringLiteral("1");
    if (stored.contains(QLatin1Char('/')))
        return stored.left(1);
    return stored;
}

QPixmap coverPixmap(const QImage &image)
{
    return QPixmap::fromImage(image.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

albumProp::albumProp(QWidget *parent)
    : QDialog(parent)
    , manager(new limitedNetworkAccess(this))
    , client(new lastfm)
{
    // Opened per use by the library and never kept: it goes when it closes, with its clients.
    setAttribute(Qt::WA_DeleteOnClose);
    client->setParent(this);
    setWindowTitle(tr("Album properties"));

    titleLabel = new QLabel;
    // The album name is tag text, shown as it is, never as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = preferredFont(QStringLiteral("Verdana"));
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    coverLabel = new QLabel;
    downloadButton = new QPushButton(tr("Download album art"));
    closeButton = new QPushButton(tr("Close"));

    titleLayout = new QHBoxLayout;
    titleLayout->addWidget(titleLabel);
    leftLayout = new QVBoxLayout;
    leftLayout->addWidget(coverLabel);
    leftLayout->addWidget(downloadButton);
    leftLayout->addStretch();
    rightLayout = new QVBoxLayout;
    bodyLayout = new QHBoxLayout;
    bodyLayout->addLayout(leftLayout);
    bodyLayout->addLayout(rightLayout);
    buttonsLayout = new QHBoxLayout;
    buttonsLayout->addStretch();
    buttonsLayout->addWidget(closeButton);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setSizeConstraint(QLayout::SetFixedSize);
    mainLayout->addLayout(titleLayout);
    mainLayout->addLayout(bodyLayout);
    mainLayout->addLayout(buttonsLayout);

    connect(downloadButton, &QPushButton::clicked, this, &albumProp::getAlbumArt);
    connect(closeButton, &QPushButton::clicked, this, &albumProp::close);
    connect(manager, &QNetworkAccessManager::finished, this, &albumProp::saveFile);
    connect(client, &lastfm::finished, this, &albumProp::parseResult);
}

void albumProp::setCoverDirectory(const QString &directory)
{
    coverDirectory = directory;
}

QString albumProp::targetDirectory() const
{
    if (!coverDirectory.isEmpty())
        return coverDirectory;
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

void albumProp::setAlbum(const QString &albumName, const QString &albumArtist, const QPixmap &cover)
{
    album = albumName;
    artist = albumArtist;
    titleLabel->setText(album);
    coverLabel->setPixmap(cover);

    // Disc texts sort as text (a disc 10 comes between 1 and 2); tracks keep the database's order.
    QMap<QString, QStringList> discs;
    QSqlQuery query;
    // In the order the songs were stored, not the title order of the browsing index SQLite reads
    // them through otherwise.
    query.prepare(QStringLiteral(
        "SELECT artist, title, track_no, length, disc, source FROM songs WHERE album = ? ORDER BY rowid"));
    query.addBindValue(album);
    query.exec();
    while (query.next()) {
        const QString trackArtist = query.value(0).toString();
        if (artist == QLatin1String("?"))
            artist = trackArtist;
        path = query.value(5).toString();
        discs[discText(query.value(4).toString())].append(
            query.value(2).toString() + QStringLiteral(". ") + trackArtist + QStringLiteral(" - ") +
            query.value(1).toString() + QStringLiteral(" (") + durationText(query.value(3).toInt()) + QLatin1Char(')'));
    }

    auto *tracks = new QWidget;
    tracks->setStyleSheet(QStringLiteral("background-color: white"));
    auto *tracksLayout = new QVBoxLayout(tracks);
    QFont discFont = preferredFont(QStringLiteral("Tahoma"));
    discFont.setBold(true);
    for (auto it = discs.constBegin(); it != discs.constEnd(); ++it) {
        auto *heading = plainLabel(QStringLiteral("CD ") + it.key());
        heading->setFont(discFont);
        tracksLayout->addWidget(heading);
        for (const QString &line : it.value())
            tracksLayout->addWidget(plainLabel(line));
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(tracks);
    rightLayout->addWidget(scroll);
}

void albumProp::setPixmap(const QPixmap &pixmap)
{
    coverLabel->setPixmap(pixmap);
}

void albumProp::setButtonReady(bool ready)
{
    downloadButton->setEnabled(ready);
    downloadButton->setText(ready ? tr("Download album art") : tr("Downloading..."));
}

void albumProp::showDownloadFailed()
{
    QMessageBox::information(this, tr("Album properties"), tr("Can't find an album artwork!"));
    setButtonReady(true);
}

void albumProp::getAlbumArt()
{
    setButtonReady(false);
    // Without a Last.fm user the client sends nothing and never answers; say so at once rather
    // than leave the button busy.
    if (QSettings().value(settingsKeys::lastfmUser).toString().isEmpty()) {
        showDownloadFailed();
        return;
    }
    client->setParameter(QStringLiteral("album"), album);
    client->setParameter(QStringLiteral("artist"), artist);
    client->callRequest(QStringLiteral("album.getInfo"), true, true, true, true);
}

void albumProp::parseResult(lastfmReply *reply)
{
    const QString image = reply->value(QStringLiteral("image"));
    qDebug() << "image=" << image;
    // The address comes from the network: only a web address is followed (the access manager
    // would read file: and qrc: addresses too).
    const QUrl url(image);
    const QString scheme = url.scheme();
    if (image.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        showDownloadFailed();
        return;
    }
    QNetworkRequest request(url);
    QNetworkReply *download = manager->get(request);
    connect(download, &QNetworkReply::downloadProgress, download, [download](qint64 received, qint64) {
        if (received > maxImageBytes)
            download->abort();
    });
}

void albumProp::saveFile(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString directory = targetDirectory();
    const QByteArray data = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    // A failed, empty or non-image answer never replaces a cover that is already there.
    const QImage image = QImage::fromData(data);
    if (directory.isEmpty() || image.isNull()) {
        showDownloadFailed();
        return;
    }

    const QString urlText = reply->request().url().toString();
    const QString lastPart = urlText.mid(urlText.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = lastPart.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : lastPart.mid(dot + 1).toLower();

    // Written beside the old file and renamed over it only when complete.
    const bool keepBytes =
        suffix == QLatin1String("jpeg") || suffix == QLatin1String("jpg") || suffix == QLatin1String("png");
    QSaveFile file(directory + QStringLiteral("/folder.") + (keepBytes ? suffix : QStringLiteral("jpg")));
    bool written = file.open(QIODevice::WriteOnly);
    if (written)
        written = keepBytes ? file.write(data) == data.size() : image.save(&file, "JPG");
    if (!written || !commitWhole(file)) {
        showDownloadFailed();
        return;
    }

    coverLabel->setPixmap(coverPixmap(image));
    setButtonReady(true);
    emit albumDownloaded(directory);
}
