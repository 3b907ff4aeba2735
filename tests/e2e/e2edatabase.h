#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The program's song database seen from the test process: a connection of the test's own to
// the file in a working directory, opened and closed around each use, so that the program's
// own connections (and a program killed in the middle of a write) are left as they are.
namespace e2eDatabase {

struct Song
{
    QString artist;
    QString title;
    QString album;
    QString trackNo;
    int length;
    QString source;
};

// Creates the file with the program's schema and the given songs and saved playlist (sources in
// order), as the program leaves them. Returns false on any failed statement.
bool create(const QString &workDir, const QList<Song> &songs, const QStringList &playlist);

// Replaces the saved playlist.
bool setPlaylist(const QString &workDir, const QStringList &playlist);

// The first column of every row of a query, as text; empty when the file cannot be opened.
QStringList strings(const QString &workDir, const QString &sql);

// The saved playlist, in order.
QStringList playlist(const QString &workDir);

// What PRAGMA integrity_check answers ("ok" for a sound file).
QString integrity(const QString &workDir);

} // namespace e2eDatabase
