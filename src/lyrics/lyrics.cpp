#include "lyrics/lyrics.h"

#include "common/limitednetworkaccess.h"
#include "common/savefile.h"
#include "common/serviceaddresses.h"
#include "lyrics/lyricsanswer.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTextEdit>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>

lyrics::lyrics(QWidget *parent)
    : QWidget(parent)
{
    lyricView = new QTextEdit;
    lyricView->setReadOnly(true);
    lyricsLayout = new QVBoxLayout;
    lyricsLayout->setContentsMargins(0, 0, 0, 0);
    lyricsLayout->addWidget(lyricView);
    setLayout(lyricsLayout);

    network = new limitedNetworkAccess;
    connect(network, &QNetworkAccessManager::finished, this, &lyrics::parseResult);
}

lyrics::~lyrics()
{
    delete network;
}

void lyrics::getLyric(QString source)
{
    lyricView->clear();
    latestRequest = nullptr;

    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT artist, title FROM songs WHERE source = ?"));
    query.addBindValue(source);
    query.exec();
    query.next();
    artist = query.value(0).toString();
    title = query.value(1).toString();

    const QString directory = QFileInfo(source).absolutePath();
    QFile stored(lyricsAnswer::filePath(directory, artist, title));
    if (stored.exists()) {
        if (stored.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QByteArray text = stored.readAll();
            const qsizetype zero = text.indexOf('\0');
            if (zero >= 0)
                text.truncate(zero);
            lyricView->setPlainText(QString::fromUtf8(text));
        }
        return;
    }

    // Percent-encoded, so that "&", "#" or "+" in a name reach the service as part of it.
    const QByteArray url = serviceAddresses::lyricsUrl().toUtf8() +
                           "/apiv1.asmx/SearchLyricDirect?artist=" + QUrl::toPercentEncoding(artist) +
                           "&song=" + QUrl::toPercentEncoding(title);
    QNetworkRequest request(QUrl::fromEncoded(url));
    request.setAttribute(QNetworkRequest::User, directory);
    lyricView->setPlainText(tr("Searching..."));
    latestRequest = network->get(request);
}

void lyrics::parseResult(QNetworkReply *reply)
{
    reply->deleteLater();
    const bool shown = reply == latestRequest;
    if (shown)
        latestRequest = nullptr;
    const QByteArray body = reply->isReadable() ? reply->readAll() : QByteArray();
    if (reply->error() != QNetworkReply::NoError)
        return;

    const lyricsAnswer::Answer answer = lyricsAnswer::parse(body);
    const QString &lyric = answer.lyric;

    if (lyric.isEmpty()) {
        if (shown)
            lyricView->setPlainText(tr("Sorry, nothing found."));
        return;
    }
    if (shown)
        lyricView->setPlainText(lyric);

    const QString directory = reply->request().attribute(QNetworkRequest::User).toString();
    // Written aside and put in place whole: a write that fails part-way (a full disk) must not
    // leave a cut-off lyric, which would be shown for the song from then on instead of asking again.
    QSaveFile file(lyricsAnswer::filePath(directory, answer.artist, answer.song));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << lyric;
    out.flush();
    commitWhole(file);
}
