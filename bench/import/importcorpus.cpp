// Makes the import benchmark's corpus: N small tagged files (MP3, Ogg Vorbis and FLAC in turn)
// spread over artist/album directories, like a real music collection.
//   bench_import_corpus <directory> <count>
// The three template tones are encoded once; every file is a copy with its own tags written by
// TagLib. A corpus that already holds <count> files is left as it is.

#include "../../tests/import/tagwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTextStream>

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Success needs the program to finish within 120 s with a normal exit and code 0. Its error
    // output is forwarded to ours.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int countFiles(const QString &root)
{
    int count = 0;
    // Counts regular files at any depth. A missing directory gives 0.
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    bool ok = false;
    const int count = args.value(2).toInt(&ok);
    if (args.size() != 3 || !ok || count <= 0) {
        out << "usage: bench_import_corpus <directory> <count>\n";
        return 2;
    }
    const QDir root(args.at(1));
    const QString files = root.filePath(QStringLiteral("music"));
    // Reused only when the count matches exactly. Any other number, higher or lower, removes music
    // and builds it again.
    if (countFiles(files) == count) {
        out << "corpus of " << count << " files already in " << files << "\n";
        return 0;
    }
    QDir(files).removeRecursively();

    // Two-second tones: short enough to keep 20,000 files small, long enough for real frames.
    const QString wav = root.filePath(QStringLiteral("templates/tone.wav"));
    // The templates directory must exist before sox writes tone.wav into it. The templates are
    // re-encoded on every rebuild.
    root.mkpath(QStringLiteral("templates"));
    const QStringList templates{root.filePath(QStringLiteral("templates/tone.mp3")),
                                root.filePath(QStringLiteral("templates/tone.ogg")),
                                root.filePath(QStringLiteral("templates/tone.flac"))};
    // The || chain stops at the first tool that fails, so a missing encoder leaves the later ones
    // unrun.
    if (!run(QStringLiteral("sox"),
             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
              QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
              QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("440")}) ||
        !run(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, templates.at(0)}) ||
        !run(QStringLiteral("oggenc"), {QStringLiteral("--quiet"), wav, QStringLiteral("-o"), templates.at(1)}) ||
        !run(QStringLiteral("flac"),
             {QStringLiteral("--silent"), QStringLiteral("-f"), wav, QStringLiteral("-o"), templates.at(2)})) {
        out << "cannot encode the template tones (sox, lame, oggenc and flac are needed)\n";
        return 1;
    }

    const int perAlbum = 10;
    const int albumsPerArtist = 4;
    // Worked example: i = 57 gives album 5, artist 1, track 8 and suffix index 0, so the file is
    // "Artist 1/Album 5/08 - Song 57.mp3".
    for (int i = 0; i < count; ++i) {
        const int album = i / perAlbum;
        const int artist = album / albumsPerArtist;
        const int track = i % perAlbum + 1;
        const QString artistName = QStringLiteral("Artist %1").arg(artist);
        const QString albumName = QStringLiteral("Album %1").arg(album);
        const QString suffix =
            QStringList{QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("flac")}.at(i % 3);
        // The three-argument arg fills %1 to %3 at once. The track number is zero-padded to two
        // digits so file names sort in track order.
        const QString path = QStringLiteral("%1/%2/%3/%4 - Song %5.%6")
                                 .arg(files, artistName, albumName)
                                 .arg(track, 2, 10, QLatin1Char('0'))
                                 .arg(i)
                                 .arg(suffix);
        const QMap<QString, QString> tags{
            {QStringLiteral("ARTIST"), artistName},
            {QStringLiteral("ALBUM"), albumName},
            {QStringLiteral("TITLE"), QStringLiteral("Song %1").arg(i)},
            {QStringLiteral("TRACKNUMBER"), QStringLiteral("%1/%2").arg(track).arg(perAlbum)},
            {QStringLiteral("DISCNUMBER"), QStringLiteral("1")},
            {QStringLiteral("ALBUMARTIST"), artistName}};
        // A failed copy ends the run with exit 1 and leaves the files made so far. The next run
        // then sees the wrong count and rebuilds.
        if (!tagWriter::taggedCopy(templates.at(i % 3), path, tags)) {
            out << "cannot write " << path << "\n";
            return 1;
        }
    }
    out << "made " << count << " files in " << files << "\n";
    return 0;
}
