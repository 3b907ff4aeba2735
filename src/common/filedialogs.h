#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The program's file dialogs. They work like QFileDialog's static functions, with one difference:
// the dialog tells file types by name only. Qt's own dialog opens every file it lists to guess its
// type from the content, and closing a descriptor of a file drops every POSIX lock the process
// holds on it: a dialog showing the working directory would release SQLite's locks on the song
// database, and another program opening the database then could delete its write-ahead log while
// the player still writes to it.
namespace fileDialogs {

QStringList openFileNames(QWidget *parent, const QString &caption, const QString &directory, const QString &filter,
                          QString *selectedFilter = nullptr);
QString openFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter);
QString existingDirectory(QWidget *parent, const QString &caption, const QString &directory);
QString saveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter);

} // namespace fileDialogs
