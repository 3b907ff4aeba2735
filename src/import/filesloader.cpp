/*
 * Runs imports for the window: a dialog yields paths or a directory, and a new resourceParser
 * thread, a child of this widget, imports them. The strip stays shown from start until the
 * thread's finished signal hides it and emits loadingFinished.
 */
#include "import/filesloader.h"

#include "common/animationlabel.h"
#include "common/filedialogs.h"
#include "common/settingskeys.h"
#include "import/m3ureader.h"
#include "import/resourceparser.h"

#include <QHBoxLayout>
#include <QLabel>

filesLoader::filesLoader(QWidget *parent)
    : QWidget(parent)
{
    textLabel = new QLabel;
    layout = new QHBoxLayout;
    movieLabel = new animationLabel(QStringLiteral(":images/preloader.gif"));
    layout->setContentsMargins(0, 0, 0, 0);
    textLabel->setText(tr("Loading files..."));
    layout->addWidget(movieLabel);
    layout->addWidget(textLabel);
    setLayout(layout);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

filesLoader::~filesLoader()
{
    // Every worker is told to stop before any is waited for, so they wind down together; a worker
    // already removed by deleteLater is no longer a child and is not found.
    const QList<resourceParser *> workers = findChildren<resourceParser *>(Qt::FindDirectChildrenOnly);
    for (resourceParser *worker : workers)
        worker->stopAndClose();
    for (resourceParser *worker : workers)
        worker->wait();
}

void filesLoader::setFormats(const QHash<QString, QStringList> &registry)
{
    formats = registry;
}

QStringList filesLoader::fileFilters() const
{
    QStringList filters;
    QString all;
    // With {MP3: [mp3], FLAC: [flac]} this gives "MP3 (*.mp3)", "FLAC (*.flac)", "All files
    // (*.*)", "Audio (*.mp3 *.flac)", the format entries in hash order.
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        QString entry = it.key() + QLatin1String(" (");
        for (const QString &extension : it.value()) {
            const QString pattern = QLatin1String("*.") + extension + QLatin1Char(' ');
            entry += pattern;
            all += pattern;
        }
        filters.append(entry.simplified() + QLatin1Char(')'));
    }
    filters.append(tr("All files") + QLatin1String(" (*.*)"));
    filters.append(QLatin1String("Audio (") + all.simplified() + QLatin1Char(')'));
    return filters;
}

void filesLoader::loadFromFiles()
{
    const QStringList filters = fileFilters();
    // The Audio entry is last, and passing it as the selected filter preselects it.
    QString audio = filters.last();
    const QStringList paths =
        fileDialogs::openFileNames(this, tr("Open files..."), QString(), filters.join(QLatin1String(";;")), &audio);
    startFiles(paths);
}

void filesLoader::loadFromDir()
{
    const QString start = settings.value(settingsKeys::loaderLastdir).toString();
    const QString directory = fileDialogs::existingDirectory(this, tr("Open directory..."), start);
    if (directory.isEmpty())
        return;
    settings.setValue(settingsKeys::loaderLastdir, directory);
    startDirectory(directory);
}

void filesLoader::loadFromPLS()
{
    const QString playlist =
        fileDialogs::openFileName(this, tr("Open playlist..."), QString(), QStringLiteral("M3U (*.m3u)"));
    // A cancelled dialog gives an empty path, which the reader turns into an empty list, and that
    // empty import still starts and finishes.
    startFiles(m3uReader::read(playlist));
}

void filesLoader::finish()
{
    emit loadingFinished();
}

void filesLoader::startFiles(const QStringList &paths)
{
    emit loadingStarted();
    show();
    auto *worker = new resourceParser(this);
    worker->setFiles(paths);
    startWorker(worker);
}

void filesLoader::startDirectory(const QString &directory)
{
    emit loadingStarted();
    show();
    auto *worker = new resourceParser(this);
    QStringList extensions;
    // One flat list of every format's extensions, which the worker compares with each lower-cased
    // suffix.
    for (const QStringList &list : std::as_const(formats))
        extensions += list;
    worker->setExtensions(extensions);
    worker->setDirectory(directory);
    startWorker(worker);
}

void filesLoader::startWorker(resourceParser *worker)
{
    // All three run in connection order, so the strip is hidden and loadingFinished is emitted
    // before the worker deletes itself after its thread has ended.
    connect(worker, &QThread::finished, this, &QWidget::hide);
    connect(worker, &QThread::finished, this, &filesLoader::finish);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}
