// Import rate: resourceParser walking a generated corpus (bench_import_corpus) into a fresh
// database, next to a bare loop doing the same work by hand in the same run: engine stream with
// its exact length, a TagLib read of the six tags, one INSERT OR REPLACE per file on a connection
// with the same settings. Prints files per second of both and their ratio.
//   bench_import <corpus directory> [--cold] [--rounds N]
// --cold drops the page cache before every measured pass (needs root); otherwise one unmeasured
// pass warms the cache first.

#include "common/database.h"
#include "engine/engine.h"
#include "import/resourceparser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <taglib/fileref.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include <unistd.h>

namespace {

// The suffixes both passes accept. bareLoop matches them against the lower-cased suffix, so
// "Song.MP3" counts too, and the parser gets the same list so both passes see the same files.
const QStringList extensions{QStringLiteral("mp3"),  QStringLiteral("mp2"),  QStringLiteral("mp1"),
                             QStringLiteral("wav"),  QStringLiteral("ogg"),  QStringLiteral("aiff"),
                             QStringLiteral("flac"), QStringLiteral("opus"), QStringLiteral("m4a")};

// Dropping and recreating the songs table before every pass means each pass inserts into an empty
// table, so neither loop gains or pays for rows the other left.
void freshTable()
{
    QSqlQuery query;
    query.exec(QStringLiteral("DROP TABLE IF EXISTS songs"));
    database::createSchema(QSqlDatabase::database());
}

int rowCount()
{
    QSqlQuery query(QStringLiteral("SELECT count(*) FROM songs"));
    return query.next() ? query.value(0).toInt() : -1;
}

bool dropCaches()
{
    // Dirty pages are written out first because only clean page-cache entries can be dropped.
    // Writing "3" frees the page cache and the dentries and inodes. Success needs both the open
    // and a full two-byte write, and the open fails without root.
    sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

QString tag(const TagLib::PropertyMap &map, const char *key)
{
    const auto it = map.find(TagLib::String(key));
    // An absent key gives an empty QString. A present key's value list becomes one string, read as
    // UTF-8 through to8Bit(true).
    return it == map.end() ? QString() : QString::fromStdString(it->second.toString().to8Bit(true));
}

void bareLoop(const QString &root)
{
    // The connection lives in the inner block, so db and insert are destroyed before the
    // connection named "bare" is closed.
    const QString name = QStringLiteral("bare");
    {
        QSqlDatabase db = database::openWorkerConnection(name);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO songs (artist, title, album, track_no, length, disc, "
                                      "album_art, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Files with other suffixes are skipped before any stream or tag work, so they add
            // nothing to the time or the row count.
            if (!extensions.contains(it.fileInfo().suffix().toLower()))
                continue;
            const QByteArray local = QFile::encodeName(path);
            const HSTREAM stream = BASS_StreamCreateFile(FALSE, local.constData(), 0, 0, 0);
            // A file the engine rejects gets no row, so rowCount reports only files the engine
            // could open.
            if (BASS_ErrorGetCode() != 0) {
                BASS_StreamFree(stream);
                continue;
            }
            // The byte length is converted to seconds and truncated by the cast: 2.9 s is stored
            // as 2.
            const int length =
                static_cast<int>(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)));
            BASS_StreamFree(stream);
            // false: audio properties are not read, since the length already comes from the engine
            // stream.
            const TagLib::FileRef ref(local.constData(), false);
            const TagLib::PropertyMap map = ref.isNull() ? TagLib::PropertyMap() : ref.file()->properties();
            insert.addBindValue(tag(map, "ARTIST"));
            insert.addBindValue(tag(map, "TITLE"));
            insert.addBindValue(tag(map, "ALBUM"));
            // Only the part before "/" is kept: "3/10" is stored as "3".
            insert.addBindValue(tag(map, "TRACKNUMBER").section(QLatin1Char('/'), 0, 0));
            insert.addBindValue(length);
            insert.addBindValue(tag(map, "DISCNUMBER"));
            insert.addBindValue(tag(map, "ALBUMARTIST"));
            insert.addBindValue(path);
            insert.exec();
        }
    }
    database::closeWorkerConnection(name);
}

void importLoop(const QString &root)
{
    resourceParser parser(nullptr);
    parser.setExtensions(extensions);
    parser.setDirectory(root);
    // wait() blocks until the parser is done, so the timer in measure spans the whole import.
    parser.start();
    parser.wait();
}

// Files per second of one pass into an empty table.
double measure(void (*pass)(const QString &), const QString &root, bool cold, int *files)
{
    freshTable();
    // A cold pass that cannot drop caches returns -1 before any timing; main turns that into the
    // access message.
    if (cold && !dropCaches())
        return -1;
    QElapsedTimer timer;
    timer.start();
    pass(root);
    // Time is taken before the count query, so counting is not measured. Example: 2,000 rows in
    // 500,000,000 ns give 2000 × 1e9 / 5e8 = 4,000 files/s.
    const qint64 ns = timer.nsecsElapsed();
    *files = rowCount();
    return *files * 1e9 / double(ns);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("RUVO_AUDIO", "null");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments();
    // removeAll strips --cold wherever it stands. After this and the --rounds removal, args must
    // hold just the program and the directory.
    const bool cold = args.removeAll(QStringLiteral("--cold")) > 0;
    int rounds = 3;
    const int roundsAt = args.indexOf(QStringLiteral("--rounds"));
    // Index 0, the program name, is never taken as the flag. A missing or non-numeric count reads
    // as 0, and qMax raises it to 1.
    if (roundsAt > 0) {
        rounds = qMax(1, args.value(roundsAt + 1).toInt());
        args.remove(roundsAt, 2);
    }
    if (args.size() != 2) {
        out << "usage: bench_import <corpus directory> [--cold] [--rounds N]\n";
        return 2;
    }
    QString root = QDir(args.at(1)).absolutePath();
    // Accepts either a corpus directory from bench_import_corpus, whose files sit in music, or a
    // directory of music directly.
    if (QDir(root + QStringLiteral("/music")).exists())
        root += QStringLiteral("/music");

    BASS_Init(-1, 44100, 0, nullptr, nullptr);
    // Plugins are loaded by the relative path "ext/…" before setCurrent moves away, so they
    // resolve against the start directory. They load in case-insensitive name order.
    const QDir ext(QCoreApplication::applicationDirPath() + QStringLiteral("/ext"), QStringLiteral("*.so"));
    for (const QString &plugin : ext.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        BASS_PluginLoad(QByteArray("ext/" + QFile::encodeName(plugin)).constData(), 0);

    QTemporaryDir work;
    // openDefault runs after the move into the temporary directory, the directory its failure
    // message names.
    QDir::setCurrent(work.path());
    if (!database::openDefault()) {
        out << "cannot open the database in " << work.path() << "\n";
        return 1;
    }

    if (!cold) {
        int ignored = 0;
        // Unmeasured warm-up: reads every file once so the measured passes find it in the page
        // cache.
        measure(&bareLoop, root, false, &ignored);
    }
    double bestBare = 0, bestImport = 0;
    int bareFiles = 0, importFiles = 0;
    // Each round times the bare loop, then the import, each on a fresh table. The highest rate of
    // each over all rounds is kept.
    for (int round = 0; round < rounds; ++round) {
        const double bare = measure(&bareLoop, root, cold, &bareFiles);
        const double import = measure(&importLoop, root, cold, &importFiles);
        if (bare < 0 || import < 0) {
            out << "--cold needs write access to /proc/sys/vm/drop_caches\n";
            return 1;
        }
        out << "round " << round + 1 << ": bare loop " << qRound(bare) << " files/s, import " << qRound(import)
            << " files/s\n";
        out.flush();
        bestBare = qMax(bestBare, bare);
        bestImport = qMax(bestImport, import);
    }
    out << (cold ? "cold" : "warm") << " cache, " << importFiles << " files imported (bare loop " << bareFiles
        << "): bare loop " << qRound(bestBare) << " files/s, import " << qRound(bestImport) << " files/s, ratio "
        << QString::number(bestImport / bestBare, 'f', 2) << "\n";
    BASS_Free();
    // Exits 1 when the import stored a different number of rows than the bare loop.
    return importFiles == bareFiles ? 0 : 1;
}
