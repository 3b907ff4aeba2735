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
#include <QStringDecoder>
#include <QTextEdit>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// Far above the words of any song; a larger answer is none, and a larger stored file shows its
// beginning.
constexpr qsizetype maxLyricBytes = 64 * 1024;
// The whole answer, markup and escapes included; a larger one is not read at all.
constexpr qint64 maxAnswerBytes = 8 * maxLyricBytes;
const char oversized[] = "oversized";
// No word of a song is this long.
constexpr qsizetype longestWord = 1000;

// The text view breaks a line at word boundaries, and a run of characters without a space takes
// it time that grows with the square of the run's length: a 64 KiB one froze the window for half
// a second, 256 KiB for 13 s, again at every play once stored.
bool hasEndlessWord(const QString &text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longestWord)
            return true;
    }
    return false;
}

} // namespace

void lyrics::showText(const QString &text)
{
    // Such a text is broken anywhere, which is laid out at once; a lyric keeps its words whole.
    lyricView->setWordWrapMode(hasEndlessWord(text) ? QTextOption::WrapAnywhere
                                                    : QTextOption::WrapAtWordBoundaryOrAnywhere);
    lyricView->setPlainText(text);
}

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
            // A larger file (one stored before this limit, or written by hand) shows its beginning.
            QByteArray text = stored.read(maxLyricBytes);
            const qsizetype zero = text.indexOf('\0');
            if (zero >= 0)
                text.truncate(zero);
            // Decoded without finishing: a character the size limit cut in two is left out.
            QStringDecoder utf8(QStringDecoder::Utf8);
            showText(utf8.decode(text));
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
    QNetworkReply *reply = latestRequest;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxAnswerBytes) {
            reply->setProperty(oversized, true);
            reply->abort();
        }
    });
}

void lyrics::parseResult(QNetworkReply *reply)
{
    reply->deleteLater();
    const bool shown = reply == latestRequest;
    if (shown)
        latestRequest = nullptr;
    const bool tooLarge = reply->property(oversized).toBool();
    const QByteArray body = reply->isReadable() && !tooLarge ? reply->readAll() : QByteArray();
    if (reply->error() != QNetworkReply::NoError && !tooLarge)
        return;

    const lyricsAnswer::Answer answer = lyricsAnswer::parse(body);
    const QString &lyric = answer.lyric;

    // An answer too large to be a lyric is none.
    if (lyric.isEmpty() || lyric.toUtf8().size() > maxLyricBytes) {
        if (shown)
            lyricView->setPlainText(tr("Sorry, nothing found."));
        return;
    }
    if (shown)
        showText(lyric);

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
