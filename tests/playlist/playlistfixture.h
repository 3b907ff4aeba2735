#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QColor;
class QSqlQuery;
class QTreeWidgetItem;

// Songs in the library database, the query the library hands to the playlist, and row checks.
namespace playlistFixture {

struct Song
{
    QString source;
    QString trackNo;
    QString artist;
    QString title;
    int length;
};

// Inserts (or replaces) the songs in one transaction; false when a statement fails.
bool store(const QList<Song> &songs);

// An executed query with the library's columns (artist, title, track_no, length, source) for
// the given paths, in the given order, duplicates kept; an empty list gives an empty result.
std::unique_ptr<QSqlQuery> query(const QStringList &sources);

// Closes and removes the default connection, at the end of a test program.
void closeDatabase();

// Whether every cell of the row has this background brush and text colour.
bool rowColoured(const QTreeWidgetItem *row, const QColor &background, const QColor &text);

} // namespace playlistFixture
