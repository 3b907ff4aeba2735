#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class animationLabel;
class QLabel;
class resourceParser;

// The front of the import: the "Add files", "Add directory" and "Add playlist" dialogs and the
// slim strip ("Loading files..." beside an animation) shown while an import worker runs. One
// import at a time: the window disables its add actions between loadingStarted() and
// loadingFinished().
class filesLoader : public QWidget
{
    Q_OBJECT

public:
    explicit filesLoader(QWidget *parent);
    // Closing the window during an import stops the worker after its current file and waits for
    // it: a thread object must not be destroyed while its thread runs.
    ~filesLoader() override;

    void setFormats(const QHash<QString, QStringList> &registry);

    // The open-files dialog's filters: one entry per format, "All files (*.*)", then the "Audio"
    // entry with every extension, which is preselected.
    QStringList fileFilters() const;

public slots:
    void loadFromDir();
    void loadFromFiles();
    void loadFromPLS();

signals:
    void loadingFinished();
    void loadingStarted();

private slots:
    void finish();

private:
    void startFiles(const QStringList &paths);
    void startDirectory(const QString &directory);
    void startWorker(resourceParser *worker);

    QHBoxLayout *layout;
    QLabel *textLabel;
    animationLabel *movieLabel;
    QHash<QString, QStringList> formats;
    QSettings settings;
};
