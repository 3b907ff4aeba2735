/*
 * Tests the tag reader: the format language that expands %CODE and %FUNC(...) strings, reading
 * through TagLib by way of tagFile, and reading through the engine's TAGS_Read on a BASS stream.
 * initTestCase builds a TestEnvironment and a tone fixture in each tested format. Most tests then
 * copy a fixture, tag the copy with tagWriter, sometimes rewrite or damage its bytes, and compare
 * what the reader gives back. Data-driven tests pair a _data slot that adds rows with the slot
 * that fetches them, and cleanupTestCase deletes the environment.
 */
#include "../import/tagwriter.h"
#include "audiofixtures.h"
#include "tags/tagfile.h"
#include "tags/tagformat.h"
#include "tags/tags.h"
#include "testenvironment.h"

#include <QFile>
#include <QTest>
#include <QThread>

using Tags = QMap<QString, QString>;
// Registers tagWriter::Mpeg as a metatype so it can be a QTest data column and come back through
// QFETCH.
Q_DECLARE_METATYPE(tagWriter::Mpeg)

namespace {

// An import-style format: six fields joined by the bracketed separator, the track only when set,
// and ? in place of a missing artist or title; the last two formatLanguage rows expand it with all
// tags and with none.
const char importFormat[] = "%UTF8(%IFV1(%TRCK,%TRCK)[h89dsah89xz]%IFV2(%ARTI,%ARTI,?)[h89dsah89xz]"
                            "%IFV2(%TITL,%TITL,?)[h89dsah89xz]%ALBM[h89dsah89xz]%DISC[h89dsah89xz]%AART)";

// Expands format against an in-memory map, so the language is tested without audio files. The
// callback answers only the six codes in known and returns false for any other, which the rows
// expect to stay literal; a known code absent from tags gives an empty string and true.
QString expanded(const QString &format, const Tags &tags)
{
    // Converted to UTF-8 so characters such as Ä survive the std::string round trip; fromStdString
    // decodes the result as UTF-8 again.
    const QByteArray utf8 = format.toUtf8();
    return QString::fromStdString(
        tagFormat::expand(utf8.toStdString(), [&tags](std::string_view code, std::string &value) {
            const QString key = QString::fromUtf8(code.data(), qsizetype(code.size()));
            static const QStringList known{QStringLiteral("TRCK"), QStringLiteral("ARTI"), QStringLiteral("TITL"),
                                           QStringLiteral("ALBM"), QStringLiteral("DISC"), QStringLiteral("AART")};
            if (!known.contains(key))
                return false;
            value = tags.value(key).toStdString();
            return true;
        }));
}

// Reads straight through TagLib: the engine decodes FLAC, Opus and M4A only with its plug-ins.
QString readFile(const QString &path, const char *format)
{
    // The path goes in the local 8-bit file name encoding; each code is looked up by
    // tagFile::value, which returns false for a code it does not know, as for YEAR in
    // untaggedAndDamagedFilesGiveEmptyValues.
    const tagFile tags(QFile::encodeName(path).constData());
    return QString::fromStdString(tagFormat::expand(
        format, [&tags](std::string_view code, std::string &value) { return tags.value(code, value); }));
}

// Reads as the player does, through a BASS stream and TAGS_Read; an unopenable file or a null
// result becomes a marker string, so a failed comparison shows which step went wrong.
QString readThroughEngine(const QString &path, const char *format)
{
    const QByteArray name = QFile::encodeName(path);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, 0);
    if (!stream)
        return QStringLiteral("<engine cannot open>");
    const char *text = TAGS_Read(stream, format);
    // Copied into a QString before the stream is freed, so the returned pointer is not used after
    // BASS_StreamFree.
    const QString result = text ? QString::fromUtf8(text) : QStringLiteral("<null>");
    BASS_StreamFree(stream);
    return result;
}

} // namespace

class TestTags : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        BASS_Init(-1, 44100, 0, nullptr, nullptr);
        for (const char *suffix :
             {"mp3", "ogg", "flac", "opus", "m4a", "wav", "aiff", "wv", "tta", "wma", "spx", "oga"}) {
            const QString path = env->path(QStringLiteral("tone.") + QLatin1String(suffix));
            QVERIFY2(audioFixtures::makeTone(path, 1), suffix);
        }
    }

    // Deleting the environment lets its QTemporaryDir members remove the fixtures and every file
    // the tests wrote.
    void cleanupTestCase() { delete env; }

    void formatLanguage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<Tags>("tags");
        QTest::addColumn<QString>("expected");

        // full has no ALBM, DISC or AART, so those fields expand empty in the import format rows;
        // none has no tags at all.
        const Tags full{{QStringLiteral("TRCK"), QStringLiteral("3/12")},
                        {QStringLiteral("ARTI"), QStringLiteral("Ärtist")},
                        {QStringLiteral("TITL"), QStringLiteral("Title, (live)")}};
        const Tags none;
        QTest::newRow("literal text and brackets") << "[h89dsah89xz] a, b (c)" << none << "[h89dsah89xz] a, b (c)";
        QTest::newRow("tag codes") << "%TRCK-%ARTI" << full << "3/12-Ärtist";
        QTest::newRow("missing tag is empty") << "<%ARTI>" << none << "<>";
        QTest::newRow("unknown code stays literal") << "%YEAR %X %" << full << "%YEAR %X %";
        QTest::newRow("function name without parenthesis") << "%IFV1 x" << full << "%IFV1 x";
        QTest::newRow("IFV1 set") << "%IFV1(%TRCK,#%TRCK)" << full << "#3/12";
        QTest::newRow("IFV1 empty") << "%IFV1(%TRCK,#%TRCK)" << none << "";
        // IFV2 adds an else argument, used when the first expands empty; without one the empty
        // case gives nothing, as the IFV2 missing else row shows.
        QTest::newRow("IFV2 set") << "%IFV2(%ARTI,%ARTI,?)" << full << "Ärtist";
        QTest::newRow("IFV2 empty") << "%IFV2(%ARTI,%ARTI,?)" << none << "?";
        QTest::newRow("IFV2 missing else") << "%IFV2(%ARTI,x)" << none << "";
        // A comma inside a tag value is data, not an argument separator.
        QTest::newRow("value with comma and parentheses") << "%IFV2(%TITL,%TITL,?)" << full << "Title, (live)";
        // Traced: ARTI is Ärtist, so IFV2 takes its second argument; inside it TRCK is 3/12, so
        // IFV1 gives 3/12 and the brackets around it make [3/12].
        QTest::newRow("nesting") << "%UTF8(%IFV2(%ARTI,[%IFV1(%TRCK,%TRCK)],none))" << full << "[3/12]";
        // %( %, %) and %% stand for literal ( , ) and %; the condition x is plain non-empty text,
        // so IFV2 takes its second argument, giving (a,b)%.
        QTest::newRow("escapes") << "%IFV2(x,%(a%,b%)%%,no)" << none << "(a,b)%";
        // A function missing its closing parenthesis still runs on the arguments read so far: ARTI
        // is set, so the result is yes.
        QTest::newRow("unterminated function") << "%IFV2(%ARTI,yes" << full << "yes";
        // Traced: 3/12, Ärtist and Title, (live) fill the first three fields, then ALBM, DISC and
        // AART expand empty, leaving three separators at the end.
        QTest::newRow("import format, all tags") << importFormat << full
                                                 << "3/12[h89dsah89xz]Ärtist[h89dsah89xz]Title, (live)"
                                                    "[h89dsah89xz][h89dsah89xz][h89dsah89xz]";
        // With no tags the track field is empty and IFV2 puts ? for both artist and title.
        QTest::newRow("import format, no tags")
            << importFormat << none << "[h89dsah89xz]?[h89dsah89xz]?[h89dsah89xz][h89dsah89xz][h89dsah89xz]";
    }

    void formatLanguage()
    {
        QFETCH(QString, format);
        QFETCH(Tags, tags);
        QFETCH(QString, expected);
        QCOMPARE(expanded(format, tags), expected);
    }

    // Every container the engine's decoders open, read back through the property map.
    void containers_data()
    {
        // Only the mp3 rows vary the Mpeg column, writing either an ID3v2 or an APE tag; the other
        // rows carry Id3v2.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<tagWriter::Mpeg>("mpeg");
        QTest::newRow("mp3 ID3v2") << "mp3" << tagWriter::Mpeg::Id3v2;
        QTest::newRow("mp3 APE") << "mp3" << tagWriter::Mpeg::Ape;
        QTest::newRow("ogg Vorbis comment") << "ogg" << tagWriter::Mpeg::Id3v2;
        QTest::newRow("flac") << "flac" << tagWriter::Mpeg::Id3v2;
        QTest::newRow("opus") << "opus" << tagWriter::Mpeg::Id3v2;
        QTest::newRow("m4a") << "m4a" << tagWriter::Mpeg::Id3v2;
    }

    void containers()
    {
        QFETCH(QString, suffix);
        QFETCH(tagWriter::Mpeg, mpeg);
        const QString path = env->path(QStringLiteral("tagged.") + suffix);
        // QFile::copy refuses to overwrite, and both mp3 rows write the same tagged.mp3, so an
        // earlier copy is removed first.
        QFile::remove(path);
        QVERIFY(QFile::copy(env->path(QStringLiteral("tone.") + suffix), path));
        // Makes the copy writable for tagWriter whatever permissions the fixture had.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Two spaces and non-ASCII letters check that values come back unaltered, neither trimmed
        // nor re-encoded.
        const Tags tags{{QStringLiteral("TRACKNUMBER"), QStringLiteral("3/12")},
                        {QStringLiteral("ARTIST"), QStringLiteral("Ärtist  Ünïcode")},
                        {QStringLiteral("TITLE"), QStringLiteral("Tïtle")},
                        {QStringLiteral("ALBUM"), QStringLiteral("Album")},
                        {QStringLiteral("DISCNUMBER"), QStringLiteral("1/2")},
                        {QStringLiteral("ALBUMARTIST"), QStringLiteral("Various")}};
        QVERIFY(tagWriter::write(path, tags, mpeg));

        // Property names map to codes: TRACKNUMBER to TRCK, ARTIST to ARTI, TITLE to TITL, ALBUM
        // to ALBM, DISCNUMBER to DISC, ALBUMARTIST to AART.
        QCOMPARE(readFile(path, "%TRCK|%ARTI|%TITL|%ALBM|%DISC|%AART"),
                 QStringLiteral("3/12|Ärtist  Ünïcode|Tïtle|Album|1/2|Various"));
    }

    // Files saved under another format's extension (downloads often are) play, since the engine
    // goes by the content; their tags must come back too. A correctly named file of each format
    // shows the name still decides when the content does not.
    void tagsFollowTheContentNotTheName_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<tagWriter::Mpeg>("mpeg");
        // Bytes written in front of the content, empty except in the two FLAC rows behind an ID3v2
        // tag.
        QTest::addColumn<QByteArray>("prefix");

        const auto id3 = tagWriter::Mpeg::Id3v2;
        // An ID3v2.4 tag that holds one frame (TSSE "x") and none of the fields read here; the
        // second one ends with a footer, which its size leaves out.
        const QByteArray frame("TSSE\0\0\0\x02\0\0\x03x", 12);
        const QByteArray padded = QByteArray("ID3\x04\0\0\0\0\0\x20", 10) + frame + QByteArray(20, '\0');
        const QByteArray footed =
            QByteArray("ID3\x04\0\x10\0\0\0\x0c", 10) + frame + QByteArray("3DI\x04\0\x10\0\0\0\x0c", 10);
        // Every fixture format but mp3 and oga; each gets one row under its own name and one named
        // .mp3.
        const std::initializer_list<const char *> others{"ogg",  "flac", "opus", "m4a", "wav",
                                                         "aiff", "wv",   "tta",  "wma", "spx"};
        QTest::newRow("mp3 named .mp3") << "mp3"
                                        << "mp3" << id3 << QByteArray();
        for (const char *format : others)
            QTest::addRow("%s named .%s", format, format) << format << format << id3 << QByteArray();
        for (const char *format : others)
            QTest::addRow("%s named .mp3", format) << format << "mp3" << id3 << QByteArray();
        QTest::newRow("mp3 named .wav") << "mp3"
                                        << "wav" << id3 << QByteArray();
        QTest::newRow("mp3 named .ogg") << "mp3"
                                        << "ogg" << id3 << QByteArray();
        // No ID3v2 tag in front: the first bytes are an MPEG frame.
        QTest::newRow("mp3 with an APE tag named .wav") << "mp3"
                                                        << "wav" << tagWriter::Mpeg::Ape << QByteArray();
        // The prefix puts an ID3v2 tag without these fields in front of the FLAC content, so the
        // tags to read lie behind it.
        QTest::newRow("flac behind an ID3v2 tag named .mp3") << "flac"
                                                             << "mp3" << id3 << padded;
        QTest::newRow("flac behind an ID3v2 tag with footer named .mp3") << "flac"
                                                                         << "mp3" << id3 << footed;
    }

    void tagsFollowTheContentNotTheName()
    {
        QFETCH(QString, format);
        QFETCH(QString, suffix);
        QFETCH(tagWriter::Mpeg, mpeg);
        QFETCH(QByteArray, prefix);
        // Tagged under its own extension, then copied with prefix in front to misnamed.suffix, so
        // only the reader meets the wrong name.
        const QString tagged = env->path(QStringLiteral("named.") + format);
        QFile::remove(tagged);
        QVERIFY(QFile::copy(env->path(QStringLiteral("tone.") + format), tagged));
        QFile(tagged).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(tagWriter::write(tagged,
                                 {{QStringLiteral("TRACKNUMBER"), QStringLiteral("3/12")},
                                  {QStringLiteral("ARTIST"), QStringLiteral("Ärtist")},
                                  {QStringLiteral("TITLE"), QStringLiteral("Tïtle")},
                                  {QStringLiteral("ALBUM"), QStringLiteral("Album")}},
                                 mpeg));

        QFile in(tagged);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString path = env->path(QStringLiteral("misnamed.") + suffix);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(prefix + in.readAll());
        out.close();

        QCOMPARE(readFile(path, "%TRCK|%ARTI|%TITL|%ALBM"), QStringLiteral("3/12|Ärtist|Tïtle|Album"));
    }

    // An untagged file of another format named .mp3, to which a tagger going by the name appended
    // an ID3v1 tag: the content holds no tag of its own, so the appended one is read, as before.
    void tagAppendedByNameIsReadWhenTheContentHasNone_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("ogg") << "ogg";
        QTest::newRow("wav") << "wav";
    }

    void tagAppendedByNameIsReadWhenTheContentHasNone()
    {
        QFETCH(QString, format);
        // Named .mp3 before tagging, so the ID3v1 tag is written as for an MPEG file although the
        // content is Ogg or WAV.
        const QString path = env->path(QStringLiteral("appended-") + format + QStringLiteral(".mp3"));
        QFile::remove(path);
        QVERIFY(QFile::copy(env->path(QStringLiteral("tone.") + format), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(tagWriter::write(path,
                                 {{QStringLiteral("ARTIST"), QStringLiteral("V1 Artist")},
                                  {QStringLiteral("TITLE"), QStringLiteral("V1 Title")}},
                                 tagWriter::Mpeg::Id3v1));
        QCOMPARE(readFile(path, "%ARTI|%TITL"), QStringLiteral("V1 Artist|V1 Title"));
    }

    // The first bytes are looked at before TagLib parses the file: a file too short for the magic
    // it starts with, or whose header points past its end, has no tags and must not crash.
    void truncatedHeadsGiveEmptyValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("I");
        QTest::newRow("two bytes") << QByteArray("ID");
        QTest::newRow("three bytes") << QByteArray("ID3");
        QTest::newRow("MPEG frame start") << QByteArray("\xff\xfb");
        QTest::newRow("ID3v2 header only") << QByteArray("ID3\x04\0\0\0\0", 8);
        QTest::newRow("ID3v2 size past the end") << QByteArray("ID3\x04\0\x10\x7f\x7f\x7f\x7f", 10);
        QTest::newRow("ID3v2 size not syncsafe") << QByteArray("ID3\x04\0\0\xff\xff\xff\xff\xff\xfb", 12);
        QTest::newRow("ID3v2 then half a FLAC magic") << QByteArray("ID3\x04\0\0\0\0\0\0fL", 12);
        QTest::newRow("Ogg page header cut") << QByteArray("OggS\0\x02", 6);
        QTest::newRow("Ogg segment table past the end") << QByteArray("OggS", 4) + QByteArray(22, '\0') + "\xff";
        QTest::newRow("FLAC magic only") << QByteArray("fLaC");
        QTest::newRow("MP4 box type only") << QByteArray("\0\0\0\x20"
                                                         "ftyp",
                                                         8);
        QTest::newRow("RIFF WAVE header only") << QByteArray("RIFF\x04\0\0\0WAVE", 12);
        QTest::newRow("FORM AIFF header only") << QByteArray("FORM\x04\0\0\0AIFF", 12);
        QTest::newRow("MPC magic only") << QByteArray("MP+");
    }

    // Each head is written under .mp3 and under .flac, since the name decides when the content
    // cannot; every row must give four empty fields, |||.
    void truncatedHeadsGiveEmptyValues()
    {
        QFETCH(QByteArray, bytes);
        for (const char *suffix : {"mp3", "flac"}) {
            const QString path = env->path(QStringLiteral("short.") + QLatin1String(suffix));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            QCOMPARE(readFile(path, "%TRCK|%ARTI|%TITL|%ALBM"), QStringLiteral("|||"));
        }
    }

    void id3v1Only()
    {
        const QString path = env->path(QStringLiteral("v1.mp3"));
        QVERIFY(QFile::copy(env->path(QStringLiteral("tone.mp3")), path));
        QVERIFY(tagWriter::write(path,
                                 {{QStringLiteral("TRACKNUMBER"), QStringLiteral("7")},
                                  {QStringLiteral("ARTIST"), QStringLiteral("Old")},
                                  {QStringLiteral("TITLE"), QStringLiteral("Tag")}},
                                 tagWriter::Mpeg::Id3v1));
        // Read through the engine, not TagLib: the ID3v1 fields come back and the unset album
        // gives an empty last field.
        QCOMPARE(readThroughEngine(path, "%TRCK|%ARTI|%TITL|%ALBM"), QStringLiteral("7|Old|Tag|"));
    }

    void untaggedAndDamagedFilesGiveEmptyValues()
    {
        const std::string empty = env->path(QStringLiteral("tone.ogg")).toStdString();
        // Preset to x so the check shows that value is cleared on an untagged file rather than
        // left as it was.
        std::string value = "x";
        QVERIFY(tagFile(empty.c_str()).value("ARTI", value));
        QCOMPARE(value, std::string());

        const QString junk = env->path(QStringLiteral("junk.mp3"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\xff'));
        file.close();
        value = "x";
        QVERIFY(tagFile(QFile::encodeName(junk).constData()).value("TITL", value));
        QCOMPARE(value, std::string());
        // Unlike a known field that is missing, an unknown code makes value return false.
        QVERIFY(!tagFile(empty.c_str()).value("YEAR", value));
    }

    // TagLib 1.13 writes an Ogg FLAC comment block without the last-block flag, so on the next read
    // it takes the first audio frame for metadata and gives the file up as invalid with no comment
    // behind it; its properties() then reads through that null comment and crashes. The reader must
    // drop such a file before it gets that far, whatever name it has. Whether this TagLib manages to
    // read those two files back is its own business: all tags or none.
    void oggFlacThatTagLibGivesUpOnIsDropped_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("suffix");
        // ffmpeg's output is read unchanged only under .oga; the two damaged kinds are tried under
        // four names, since the reader must drop them whatever the name.
        QTest::newRow("as ffmpeg makes it") << "none"
                                            << "oga";
        for (const char *suffix : {"oga", "ogg", "flac", "mp3"}) {
            QTest::addRow("rewritten by TagLib, named .%s", suffix) << "rewritten" << suffix;
            QTest::addRow("comment block not marked last, named .%s", suffix) << "not last" << suffix;
        }
    }

    void oggFlacThatTagLibGivesUpOnIsDropped()
    {
        QFETCH(QString, damage);
        QFETCH(QString, suffix);
        const QString made = env->path(QStringLiteral("made.oga"));
        // Removed first so ffmpeg does not meet an existing output file; the test requires its
        // exit code to be 0.
        QFile::remove(made);
        QCOMPARE(
            audioFixtures::run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                                env->path(QStringLiteral("tone.oga")), QStringLiteral("-c"), QStringLiteral("copy"),
                                QStringLiteral("-metadata"), QStringLiteral("ARTIST=Ärtist"),
                                QStringLiteral("-metadata"), QStringLiteral("TITLE=Tïtle"), made}),
            0);
        if (damage == QLatin1String("rewritten"))
            QVERIFY(tagWriter::write(made, {{QStringLiteral("ARTIST"), QStringLiteral("Ärtist")},
                                            {QStringLiteral("TITLE"), QStringLiteral("Tïtle")}}));

        QFile in(made);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        in.close();
        if (damage == QLatin1String("not last")) {
            // The comment is the first packet of the second page; its block header's top bit is the flag.
            const qsizetype page = bytes.indexOf("OggS", 4);
            // An Ogg page header is 27 bytes with the segment count at byte 26, so both must lie
            // inside the file.
            QVERIFY(page > 0 && page + 27 < bytes.size());
            // The segment table, one byte per segment, follows the header and the packet starts
            // after it: with one segment, at page + 28.
            const qsizetype packet = page + 27 + quint8(bytes.at(page + 26));
            QVERIFY(packet < bytes.size());
            // The low seven bits are the block type, and 4 is FLAC's comment block, so this
            // confirms the right byte was found before it is changed.
            QCOMPARE(bytes.at(packet) & 0x7f, 4);
            bytes[packet] = char(bytes.at(packet) & 0x7f);
        }
        const QString path = env->path(QStringLiteral("oggflac.") + suffix);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();

        const QString read = readFile(path, "%ARTI|%TITL");
        // ffmpeg's own output must read fully; a damaged file may give all tags or, if dropped,
        // two empty fields, but nothing partial and no crash.
        if (damage == QLatin1String("none"))
            QCOMPARE(read, QStringLiteral("Ärtist|Tïtle"));
        else
            QVERIFY2(read == QLatin1String("Ärtist|Tïtle") || read == QLatin1String("|"), qPrintable(read));
    }

    // A handle that was never created gives null instead of a read.
    void unknownHandleGivesNull() { QCOMPARE(TAGS_Read(123456, "%ARTI"), static_cast<const char *>(nullptr)); }

    // The import thread reads tags while the GUI thread does: each thread keeps its own result.
    void resultBufferIsPerThread()
    {
        const QString a = env->path(QStringLiteral("a.ogg"));
        const QString b = env->path(QStringLiteral("b.ogg"));
        QVERIFY(tagWriter::taggedCopy(env->path(QStringLiteral("tone.ogg")), a,
                                      {{QStringLiteral("TITLE"), QStringLiteral("first")}}));
        QVERIFY(tagWriter::taggedCopy(env->path(QStringLiteral("tone.ogg")), b,
                                      {{QStringLiteral("TITLE"), QStringLiteral("second")}}));

        const auto reader = [](const QString &path, const QString &expected, int *wrong) {
            const QByteArray name = QFile::encodeName(path);
            const HSTREAM stream = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, 0);
            // The yield between the call and the check gives the other thread time to call
            // TAGS_Read; a result buffer shared between threads would then hold its title, counted
            // as wrong.
            for (int i = 0; i < 200; ++i) {
                const char *text = TAGS_Read(stream, "%TITL");
                QThread::yieldCurrentThread();
                if (!text || QString::fromUtf8(text) != expected)
                    ++*wrong;
            }
            BASS_StreamFree(stream);
        };
        int wrongA = 0, wrongB = 0;
        // The other thread reads b while this one reads a, each with its own counter, so the
        // threads share no variable.
        QThread *other = QThread::create(reader, b, QStringLiteral("second"), &wrongB);
        other->start();
        reader(a, QStringLiteral("first"), &wrongA);
        // wait ends the other thread before wrongB is compared and the thread object deleted.
        other->wait();
        delete other;
        QCOMPARE(wrongA, 0);
        QCOMPARE(wrongB, 0);
    }

private:
    TestEnvironment *env = nullptr;
};

QTEST_GUILESS_MAIN(TestTags)
#include "test_tags.moc"
