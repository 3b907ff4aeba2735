#pragma once

#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <atomic>

// The import worker: turns audio files into rows of the songs table, one row per file the engine
// can open, each committed on its own. It imports either a list of paths or, when a directory is
// set, every entry below it whose lower-cased suffix is in the extension list.
class resourceParser : public QThread
{
    Q_OBJECT

public:
    explicit resourceParser(QObject *parent);

    void setFiles(const QStringList &paths);
    void setExtensions(const QStringList &list);
    void setDirectory(const QString &path);

public slots:
    // The file being imported is finished; no further file is started.
    void stopAndClose();

protected:
    void run() override;

private:
    void walkDirectory(QSqlQuery &insert);
    void importFile(QSqlQuery &insert, const QString &path);

    QStringList files;
    QStringList extensions;
    std::atomic<bool> stopRequested{false};
    QString directory;
};
