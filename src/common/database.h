#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The song database: the one SQLite file "rurediriru" in the working directory. The GUI thread
// uses the default connection; a worker thread opens a connection of its own to the same file
// (Qt forbids sharing a connection across threads), closed before the thread ends.
namespace database {

inline constexpr char fileName[] = "rurediriru";

// Registers and opens the default connection and creates the schema. Returns false when the file
// cannot be opened or is not a database; the connection is then left closed, so every later query
// fails without touching the file.
bool openDefault();

// Runs the pragmas and CREATE TABLE statements on the given connection.
void createSchema(const QSqlDatabase &db);

// A connection of its own for the calling worker thread, to the same file as the default one.
// The name must be unique per thread; close it with closeWorkerConnection() before the thread ends.
QSqlDatabase openWorkerConnection(const QString &connectionName);
void closeWorkerConnection(const QString &connectionName);

// A name for a worker connection, unique per thread and per call site.
QString workerConnectionName(const char *purpose);

// Runs a statement with one placeholder once for each value, on the default connection, in one
// transaction (committed one by one, 5,000 deletions took seconds). Returns which values it went
// through for, by their place in the list; a value whose statement fails is logged and left out,
// and when the commit fails none went through.
QList<qsizetype> executeForEach(const QString &statement, const QStringList &values);

} // namespace database
