#include "import/resourceparser.h"

#include "common/database.h"
#include "engine/engine.h"
#include "tags/tags.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

// Six fields joined by a separator no tag is expected to hold: track, artist, title, album, disc,
// album artist.
const char tagFormatString[] = "%UTF8(%IFV1(%TRCK,%TRCK)[h89dsah89xz]%IFV2(%ARTI,%ARTI,?)[h89dsah89xz]"
                               "%IFV2(%TITL,%TITL,?)[h89dsah89xz]%ALBM[h89dsah89xz]%DISC[h89dsah89xz]%AART)";
const QLatin1String fieldSeparator("[h89dsah89xz]");

QString orUnknown(const QString &value)
{
    return value.isEmpty() || value == QLatin1String("undefined") ? QStringLiteral("?") : value;
}

int lengthInSeconds(HSTREAM stream)
{
    const QWORD bytes = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    if (bytes == static_cast<QWORD>(-1))
        return 0;
    const double seconds = BASS_ChannelBytes2Seconds(stream, bytes);
    // A decoder that reports nonsense must not turn into undefined behaviour in the cast.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(seconds);
}

// SQLite's answer when another connection holds the lock for longer than the busy time-out.
bool databaseBusy(const QSqlError &error)
{
    constexpr int busy = 5; // SQLITE_BUSY, with or without an extended code
    return (error.nativeErrorCode().toInt() & 0xff) == busy;
}

} // namespace

resourceParser::resourceParser(QObject *parent)
    : QThread(parent)
{}

void resourceParser::setFiles(const QStringList &paths)
{
    files = paths;
}

void resourceParser::setExtensions(const QStringList &list)
{
    extensions = list;
}

void resourceParser::setDirectory(const QString &path)
{
    directory = path;
}

void resourceParser::stopAndClose()
{
    stopRequested = true;
}

void resourceParser::run()
{
    // The default connection belongs to the GUI thread, which keeps querying the library while we
    // write; this thread gets a connection of its own to the same file.
    const QString connectionName = database::workerConnectionName("import");
    {
        QSqlDatabase db = database::openWorkerConnection(connectionName);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO songs (artist, title, album, track_no, length, disc, "
                                      "album_art, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        if (directory.isEmpty()) {
            for (const QString &path : std::as_const(files)) {
                if (stopRequested)
                    break;
                importFile(insert, path);
            }
            files = QStringList();
        } else {
            walkDirectory(insert);
        }
    }
    database::closeWorkerConnection(connectionName);
}

void resourceParser::walkDirectory(QSqlQuery &insert)
{
    // Symbolic links to directories are listed but never entered, so a link loop ends. Hidden
    // entries and special files (FIFOs, sockets, devices) are left out: opening a FIFO would block
    // the worker for ever.
    QDirIterator it(directory, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (stopRequested)
            break;
        const QString path = it.next();
        if (extensions.contains(it.fileInfo().suffix().toLower()))
            importFile(insert, path);
    }
}

void resourceParser::importFile(QSqlQuery &insert, const QString &path)
{
    const QByteArray localPath = QFile::encodeName(path);
    // No file name holds a zero byte: the engine would open the file named by the part before it
    // and the row would be stored under a name no file has, a second row for that file.
    if (localPath.contains('\0')) {
        qDebug() << "not a file name:" << path;
        return;
    }
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, localPath.constData(), 0, 0, 0);
    const int code = BASS_ErrorGetCode();
    if (code != 0) {
        qDebug() << code << "at" << path;
        BASS_StreamFree(stream);
        return;
    }

    const char *tagText = TAGS_Read(stream, tagFormatString);
    const QStringList fields = QString::fromUtf8(tagText ? tagText : "").split(fieldSeparator);
    const int length = lengthInSeconds(stream);
    // A stream that is already gone was taken by the engine shutting down while the file was
    // read: its tags and length are blanks, and writing them would spoil a good row of the song.
    if (!BASS_StreamFree(stream))
        return;

    QString track = fields.at(0).section(QLatin1Char('/'), 0, 0);
    if (track.isNull())
        track = QStringLiteral(""); // a missing track number is stored as empty text, not NULL
    QString artist, title, album, disc, albumArtist;
    if (fields.size() >= 2) {
        artist = fields.at(1).simplified();
        title = fields.value(2).simplified();
        album = fields.value(3).simplified();
        disc = fields.value(4).simplified();
        albumArtist = fields.value(5).simplified();
    }
    if (title.isEmpty() || title == QLatin1String("?") || title == QLatin1String("undefined"))
        title = QFileInfo(path).completeBaseName();

    insert.addBindValue(orUnknown(artist));
    insert.addBindValue(title);
    insert.addBindValue(orUnknown(album));
    insert.addBindValue(track);
    insert.addBindValue(length);
    insert.addBindValue(orUnknown(disc));
    insert.addBindValue(orUnknown(albumArtist));
    insert.addBindValue(path);
    // Another program holding the library (a backup, a shell on the file) may outlast the busy
    // time-out: the song waits for it instead of being left out without a word.
    while (!insert.exec()) {
        if (!databaseBusy(insert.lastError()) || stopRequested) {
            qDebug() << insert.lastError().text() << "at" << path;
            return;
        }
        // Some busy answers come at once, without the time-out's wait.
        QThread::msleep(50);
    }
}
