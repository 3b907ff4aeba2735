/*
 * Reads the service's XML answer and names the file a lyric is kept in, from names made fit for a
 * path.
 */
#include "lyrics/lyricsanswer.h"

#include <QXmlStreamReader>

namespace lyricsAnswer {

namespace {

QString safeNamePart(QString name)
{
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QChar(u'\0'), QLatin1Char('_'));
    qsizetype dots = 0;
    // Only leading dots go, after separators are replaced: "../a" becomes ".._a", then "_a".
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    return name.mid(dots);
}

} // namespace

Answer parse(const QByteArray &body)
{
    Answer answer;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        // A later element of the same name replaces the earlier one's text.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("LyricSong"))
            answer.song = xml.readElementText();
        else if (name == QLatin1String("LyricArtist"))
            answer.artist = xml.readElementText();
        else if (name == QLatin1String("Lyric"))
            answer.lyric = xml.readElementText();
    }
    return answer;
}

QString filePath(const QString &directory, const QString &artist, const QString &title)
{
    // The separator is "/" on every platform, which Qt's file classes accept everywhere.
    return directory + QLatin1Char('/') + safeNamePart(artist) + QLatin1String(" - ") + safeNamePart(title) +
           QLatin1String(".txt");
}

} // namespace lyricsAnswer
