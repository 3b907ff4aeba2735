/*
 * Drives filesLoader through its three file dialogs and checks what ends up in the song database.
 * The fixture and an MP3 template are made once per class. Each test starts from an empty songs
 * table and a new hidden loader whose loadingStarted and loadingFinished signals are recorded in
 * events, together with whether the loader was hidden at each. whenDialogOpens is armed before a
 * dialog is opened; it records what the dialog showed into dialogSeen and answers it through
 * choose or reject. filterList checks the filter strings the loader builds from a format registry.
 */
#include "audiofixtures.h"
#include "common/settingskeys.h"
#include "import/filesloader.h"
#include "importfixture.h"
#include "tagwriter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <functional>

using Registry = QHash<QString, QStringList>;

namespace {

// Format name mapped to extensions, as setFormats takes them. QHash keeps no order, which is why
// filterList compares entries sorted.
const Registry builtIn{
    {QStringLiteral("MPEG Audio Layers"), {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("mp1")}},
    {QStringLiteral("WAV"), {QStringLiteral("wav")}},
    {QStringLiteral("OGG Vorbis"), {QStringLiteral("ogg")}},
    {QStringLiteral("AIFF"), {QStringLiteral("aiff")}}};

// What the test saw of a file dialog before answering it.
struct dialogSeen
{
    QString caption;
    QStringList filters;
    QString selectedFilter;
    // Absolute path of the dialog's directory at the moment it was answered.
    QString directory;
    // Stays AnyFile unless a dialog was seen.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool dirsOnly = false;
    bool stuck = false; // the answer did not close the dialog
};

// Answers the next file dialog once it is open and modal: `answer` selects something and accepts,
// or rejects.
void whenDialogOpens(dialogSeen *seen, std::function<void(QFileDialog *)> answer)
{
    // A heap timer with no parent. It deletes itself once it has answered a dialog and until then
    // keeps polling every 10 ms.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, answer] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Ticks that find no visible modal file dialog yet do nothing.
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        *seen = {dialog->windowTitle(),        dialog->nameFilters(),
                 dialog->selectedNameFilter(), dialog->directory().absolutePath(),
                 dialog->fileMode(),           dialog->testOption(QFileDialog::ShowDirsOnly)};
        answer(dialog);
        // A test must fail, not hang, when its answer leaves the dialog open.
        QPointer<QFileDialog> open(dialog);
        // Rejecting after 5 s unblocks the test, and stuck lets the test fail instead of passing
        // silently.
        QTimer::singleShot(5000, [open, seen] {
            if (open && open->isVisible()) {
                seen->stuck = true;
                open->reject();
            }
        });
    });
    timer->start();
}

// Types `names` into the dialog's file name field in `directory` and accepts, as a user would.
// (QFileDialog::selectFile() leaves a focused name field alone, so it cannot be relied on.)
void choose(QFileDialog *dialog, const QString &directory, const QString &names)
{
    // The directory is set first, so the names typed below are taken relative to it.
    dialog->setDirectory(directory);
    // If no child has that name, the field keeps its text and the dialog accepts whatever it
    // holds.
    if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(names);
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
}

} // namespace

class TestFilesLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fixture lives for the whole class and is deleted in cleanupTestCase, so its database
        // and directories persist between tests.
        env = new importFixture;
        QVERIFY(env->opened);
        mp3 = env->path(QStringLiteral("template.mp3"));
        QVERIFY(audioFixtures::makeTone(mp3, 1));
    }

    void cleanupTestCase() { delete env; }

    void init()
    {
        // Clears rows left by earlier tests, since the database is shared by all of them.
        QSqlQuery(QStringLiteral("DELETE FROM songs"));
        loader = new filesLoader(nullptr);
        loader->setFormats(builtIn);
        loader->hide();
        connect(loader, &filesLoader::loadingStarted, this, [this] {
            events.append(QStringLiteral("started"));
            hiddenAtStart = loader->isHidden();
        });
        connect(loader, &filesLoader::loadingFinished, this, [this] {
            events.append(QStringLiteral("finished"));
            hiddenAtFinish = loader->isHidden();
        });
        // Each test starts with an empty record of signals.
        events.clear();
    }

    // After destroyedDuringImport loader is null, and deleting null does nothing.
    void cleanup() { delete loader; }

    void filterList_data()
    {
        QTest::addColumn<Registry>("formats");
        QTest::addColumn<QStringList>("entries"); // the format entries, in any order
        QTest::addColumn<QStringList>("audio");   // the Audio entry's patterns, in any order

        QTest::newRow("built-in formats")
            << builtIn
            << QStringList{QStringLiteral("MPEG Audio Layers (*.mp3 *.mp2 *.mp1)"), QStringLiteral("WAV (*.wav)"),
                           QStringLiteral("OGG Vorbis (*.ogg)"), QStringLiteral("AIFF (*.aiff)")}
            << QStringList{QStringLiteral("*.mp3"), QStringLiteral("*.mp2"), QStringLiteral("*.mp1"),
                           QStringLiteral("*.wav"), QStringLiteral("*.ogg"), QStringLiteral("*.aiff")};
        // A format with no extensions gives "Nothing ()", and an empty extension gives the pattern
        // "*."; both are kept as they are.
        QTest::newRow("no extensions, an empty extension")
            << Registry{{QStringLiteral("Nothing"), {}}, {QStringLiteral("Odd"), {QStringLiteral("x"), QString()}}}
            << QStringList{QStringLiteral("Nothing ()"), QStringLiteral("Odd (*.x *.)")}
            << QStringList{QStringLiteral("*.x"), QStringLiteral("*.")};
    }

    void filterList()
    {
        QFETCH(Registry, formats);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, audio);
        loader->setFormats(formats);
        const QStringList filters = loader->fileFilters();

        // The format entries come first, then All files, then Audio. Four built-in formats
        // therefore give six entries.
        QCOMPARE(filters.size(), entries.size() + 2);
        QStringList formatEntries = filters.mid(0, entries.size());
        QStringList inner; // the patterns of the format entries, in the list's order
        for (const QString &entry : std::as_const(formatEntries)) {
            // Takes what follows the first '(' and drops the closing ')'. "WAV (*.wav)" gives
            // "*.wav", and "Nothing ()" gives an empty string, which is left out so it adds no
            // stray space to Audio.
            const QString patterns = entry.section(QLatin1Char('('), 1).chopped(1);
            if (!patterns.isEmpty())
                inner.append(patterns);
        }
        formatEntries.sort();
        entries.sort();
        QCOMPARE(formatEntries, entries);
        QCOMPARE(filters.at(entries.size()), QStringLiteral("All files (*.*)"));
        // Audio lists the patterns in the same order as the entries, so this check runs before
        // anything is sorted.
        QCOMPARE(filters.last(), QStringLiteral("Audio (%1)").arg(inner.join(QLatin1Char(' '))));
        // mid(7) skips "Audio (", which is seven characters, and chopped(1) drops the ")".
        QStringList audioPatterns = filters.last().mid(7).chopped(1).split(QLatin1Char(' '));
        audioPatterns.sort();
        audio.sort();
        QCOMPARE(audioPatterns, audio);
    }

    void addFiles()
    {
        const QString dir = env->path(QStringLiteral("files"));
        // An empty map writes no properties, so both copies are untagged.
        QVERIFY(tagWriter::taggedCopy(mp3, dir + QStringLiteral("/one.mp3"), {}));
        QVERIFY(tagWriter::taggedCopy(mp3, dir + QStringLiteral("/two.mp3"), {}));

        dialogSeen seen;
        whenDialogOpens(&seen,
                        [dir](QFileDialog *dialog) { choose(dialog, dir, QStringLiteral("\"one.mp3\" \"two.mp3\"")); });
        loader->loadFromFiles();
        QVERIFY(loader->isVisible());
        // The long timeout leaves room for the import itself; the two events are started and
        // finished.
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);

        QVERIFY(!seen.stuck);
        QCOMPARE(seen.caption, QStringLiteral("Open files..."));
        QCOMPARE(seen.filters, loader->fileFilters());
        // The dialog opens with the last filter, Audio, selected.
        QCOMPARE(seen.selectedFilter, loader->fileFilters().last());
        QCOMPARE(seen.mode, QFileDialog::ExistingFiles);
        QCOMPARE(events, (QStringList{QStringLiteral("started"), QStringLiteral("finished")}));
        // The loader is hidden at both signals, yet it was visible right after loadFromFiles
        // returned.
        QVERIFY(hiddenAtStart);
        QVERIFY(hiddenAtFinish);
        // sources() is sorted by path, so one.mp3 comes before two.mp3.
        QCOMPARE(importFixture::sources(),
                 (QStringList{dir + QStringLiteral("/one.mp3"), dir + QStringLiteral("/two.mp3")}));
    }

    // A cancelled "Add files" or "Add playlist" dialog runs an import of nothing; a cancelled
    // "Add directory" dialog does nothing at all.
    void cancelledDialogs_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("expected");
        const QStringList both{QStringLiteral("started"), QStringLiteral("finished")};
        QTest::newRow("files") << 0 << both;
        QTest::newRow("playlist") << 1 << both;
        QTest::newRow("directory") << 2 << QStringList();
    }

    void cancelledDialogs()
    {
        QFETCH(int, action);
        QFETCH(QStringList, expected);
        // The stored directory is removed, so the check at the end can show that a cancel stores
        // none.
        QSettings().remove(settingsKeys::loaderLastdir);
        dialogSeen seen;
        whenDialogOpens(&seen, [](QFileDialog *dialog) { dialog->reject(); });
        if (action == 0)
            loader->loadFromFiles();
        else if (action == 1)
            loader->loadFromPLS();
        else
            loader->loadFromDir();
        // For the directory row the expected size is 0, so this passes at once, and the wait below
        // is what catches a late signal.
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), expected.size(), 60000);
        QTest::qWait(50); // a late signal would show here
        QCOMPARE(events, expected);
        QVERIFY(!QSettings().contains(settingsKeys::loaderLastdir));
    }

    void addDirectoryRemembersIt()
    {
        const QString root = env->path(QStringLiteral("library"));
        QVERIFY(tagWriter::taggedCopy(mp3, root + QStringLiteral("/Artist/Album/01.mp3"), {}));
        // The upper-case extension checks that matching ignores case.
        QVERIFY(tagWriter::taggedCopy(mp3, root + QStringLiteral("/top.MP3"), {}));

        dialogSeen seen;
        whenDialogOpens(&seen, [root](QFileDialog *dialog) { choose(dialog, root, QString()); });
        loader->loadFromDir();
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);
        QVERIFY(!seen.stuck);
        QCOMPARE(seen.caption, QStringLiteral("Open directory..."));
        QCOMPARE(seen.mode, QFileDialog::Directory);
        QVERIFY(seen.dirsOnly);
        QCOMPARE(QSettings().value(settingsKeys::loaderLastdir).toString(), root);
        QCOMPARE(importFixture::sources(),
                 (QStringList{root + QStringLiteral("/Artist/Album/01.mp3"), root + QStringLiteral("/top.MP3")}));

        // The next directory dialog opens where the last one ended.
        events.clear();
        // seen is reused; the rejected dialog imports nothing and emits nothing.
        whenDialogOpens(&seen, [](QFileDialog *dialog) { dialog->reject(); });
        loader->loadFromDir();
        // Already filled, because loadFromDir returns only after the dialog has been answered.
        QCOMPARE(seen.directory, root);
        QCOMPARE(QSettings().value(settingsKeys::loaderLastdir).toString(), root);
    }

    void addPlaylist()
    {
        const QString dir = env->path(QStringLiteral("playlist"));
        QVERIFY(tagWriter::taggedCopy(mp3, dir + QStringLiteral("/songs/rel.mp3"), {}));
        QVERIFY(tagWriter::taggedCopy(mp3, env->path(QStringLiteral("elsewhere/abs.mp3")), {}));
        const QString list = dir + QStringLiteral("/list.m3u");
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A header, an EXTINF line, a path relative to the playlist, a blank line and an absolute
        // path. Only the two paths may become songs.
        file.write("#EXTM3U\n#EXTINF:1,Someone - Rel\nsongs/rel.mp3\n\n" +
                   env->path(QStringLiteral("elsewhere/abs.mp3")).toUtf8() + "\n");
        file.close();

        dialogSeen seen;
        whenDialogOpens(&seen, [dir](QFileDialog *dialog) { choose(dialog, dir, QStringLiteral("list.m3u")); });
        loader->loadFromPLS();
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);
        QVERIFY(!seen.stuck);
        QCOMPARE(seen.caption, QStringLiteral("Open playlist..."));
        QCOMPARE(seen.filters, QStringList{QStringLiteral("M3U (*.m3u)")});
        // Sorted by path: "elsewhere" sorts before "playlist" under the shared environment root.
        QCOMPARE(importFixture::sources(),
                 (QStringList{env->path(QStringLiteral("elsewhere/abs.mp3")), dir + QStringLiteral("/songs/rel.mp3")}));
    }

    // Closing the window in the middle of an import destroys the loader, the worker's parent.
    void destroyedDuringImport()
    {
        // A hundred files, so the import is still running when the loader is deleted.
        const QString dir = env->path(QStringLiteral("closing"));
        QString content;
        for (int i = 0; i < 100; ++i) {
            const QString path = dir + QStringLiteral("/%1.mp3").arg(i);
            QVERIFY(tagWriter::taggedCopy(mp3, path, {}));
            content += path + QLatin1Char('\n');
        }
        QFile file(dir + QStringLiteral("/all.m3u"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        file.close();

        dialogSeen seen;
        whenDialogOpens(&seen, [dir](QFileDialog *dialog) { choose(dialog, dir, QStringLiteral("all.m3u")); });
        loader->loadFromPLS();
        // loadFromPLS has returned with the import started but not yet finished.
        QCOMPARE(events, QStringList{QStringLiteral("started")});
        delete loader;
        loader = nullptr;
        // Fewer than 100 rows shows that the import stopped when the loader went away.
        QVERIFY(importFixture::sources().size() < 100);
        // No database connection other than the default one remains after the loader is gone.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{QString::fromLatin1(QSqlDatabase::defaultConnection)});
    }

private:
    importFixture *env = nullptr;
    QString mp3;
    filesLoader *loader = nullptr;
    // Names of the loader's signals in the order they arrived.
    QStringList events;
    bool hiddenAtStart = false;
    bool hiddenAtFinish = false;
};

QTEST_MAIN(TestFilesLoader)
#include "test_filesloader.moc"
