/*
 * Finds an album's cover by trying the preference list in order against one case-insensitive
 * directory listing.
 */
#include "common/coverfile.h"

#include <QDir>

const QStringList &coverFileNames()
{
    static const QStringList names = {
        QStringLiteral("folder.jpg"), QStringLiteral("folder.jpeg"), QStringLiteral("folder.png"),
        QStringLiteral("front.jpg"),  QStringLiteral("front.jpeg"),  QStringLiteral("front.png"),
        QStringLiteral("cover.jpg"),  QStringLiteral("cover.jpeg"),  QStringLiteral("cover.png")};
    return names;
}

QString coverFile(const QString &albumDir)
{
    // One listing (its name filters ignore case) in place of a look-up per name and case.
    const QStringList present = QDir(albumDir).entryList(coverFileNames(), QDir::Files);
    for (const QString &name : coverFileNames()) {
        QString found;
        for (const QString &candidate : present) {
            // An exact match of the current name ends the search at once.
            if (candidate == name)
                return albumDir + QLatin1Char('/') + candidate;
            // The first match that differs only in case is kept in case no exact match follows.
            // With Folder.JPG and cover.jpg present, folder.jpg finds Folder.JPG. That file wins
            // over cover.jpg because the folder names come first in the list.
            if (found.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0)
                found = candidate;
        }
        if (!found.isEmpty())
            return albumDir + QLatin1Char('/') + found;
    }
    return QString();
}
