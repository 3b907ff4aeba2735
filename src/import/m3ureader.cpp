#include "import/m3ureader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

QStringList m3uReader::read(const QString &playlistPath)
{
    QFile file(playlistPath);
    if (playlistPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QStringList();
    return parse(file.readAll(), QFileInfo(playlistPath).absolutePath());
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
