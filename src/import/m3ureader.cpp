#include "import/m3ureader.h"

#include "engine/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <unistd.h>

namespace {

// Far above any list of songs (a million paths of 60 characters).
constexpr qint64 maxPlaylistBytes = 64 * 1024 * 1024;

} // namespace

QStringList m3uReader::read(const QString &playlistPath)
{
    if (playlistPath.isEmpty())
        return QStringList();
    // The list is read on the window's thread: a named pipe would block the open for ever (without
    // O_NONBLOCK it waits for a writer), and a device such as /dev/zero would be read until memory
    // runs out. Only a regular file of a sensible size is read.
    off_t size = 0;
    const int fd = openRegularFile(QFile::encodeName(playlistPath).constData(), &size);
    if (fd < 0)
        return QStringList();
    if (size > maxPlaylistBytes) {
        ::close(fd);
        return QStringList();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringList();
    }
    return parse(file.read(maxPlaylistBytes), QFileInfo(playlistPath).absolutePath());
}

QStringList m3uReader::parse(QByteArray content, const QString &baseDirectory)
{
    QStringList paths;
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QString text = decodeLine(line);
        if (text.startsWith(QLatin1String("file:"))) {
            const QUrl url(text);
            if (url.isLocalFile())
                text = url.toLocalFile();
        }
        // A damaged list: no file name holds a zero byte, and the part before it names another file.
        if (text.contains(QChar(0)))
            continue;
        paths.append(QDir::isAbsolutePath(text) ? text : QDir::cleanPath(baseDirectory + QLatin1Char('/') + text));
    }
    return paths;
}

QString m3uReader::decodeLine(const QByteArray &line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}
