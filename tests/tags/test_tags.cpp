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
Q_DECLARE_METATYPE(tagWriter::Mpeg)

namespace {

const char importFormat[] = "%UTF8(%IFV1(%TRCK,%TRCK)[h89dsah89xz]%IFV2(%ARTI,%ARTI,?)[h89dsah89xz]"
                            "%IFV2(%TITL,%TITL,?)[h89dsah89xz]%ALBM[h89dsah89xz]%DISC[h89dsah89xz]%AART)";

QString expanded(const QString &format, const Tags &tags)
{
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
    const tagFile tags(QFile::encodeName(path).constData());
    return QString::fromStdString(tagFormat::expand(
        format, [&tags](std::string_view code, std::string &value) { return tags.value(code, value); }));
}

QString readThroughEngine(const QString &path, const char *format)
{
    const QByteArray name = QFile::encodeName(path);
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, name.constData(), 0, 0, 0);
    if (!stream)
        return QStringLiteral("<engine cannot open>");
    const char *text = TAGS_Read(stream, format);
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
        for (const char *suffix : {"mp3", "ogg", "flac", "opus", "m4a"}) {
            const QString path = env->path(QStringLiteral("tone.") + QLatin1String(suffix));
            QVERIFY2(audioFixtures::makeTone(path, 1), suffix);
        }
    }

    void cleanupTestCase() { delete env; }

    void formatLanguage_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<Tags>("tags");
        QTest::addColumn<QString>("expected");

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
        QTest::newRow("IFV2 set") << "%IFV2(%ARTI,%ARTI,?)" << full << "Ärtist";
        QTest::newRow("IFV2 empty") << "%IFV2(%ARTI,%ARTI,?)" << none << "?";
        QTest::newRow("IFV2 missing else") << "%IFV2(%ARTI,x)" << none << "";
        // A comma inside a tag value is data, not an argument separator.
        QTest::newRow("value with comma and parentheses") << "%IFV2(%TITL,%TITL,?)" << full << "Title, (live)";
        QTest::newRow("nesting") << "%UTF8(%IFV2(%ARTI,[%IFV1(%TRCK,%TRCK)],none))" << full << "[3/12]";
        QTest::newRow("escapes") << "%IFV2(x,%(a%,b%)%%,no)" << none << "(a,b)%";
        QTest::newRow("unterminated function") << "%IFV2(%ARTI,yes" << full << "yes";
        QTest::newRow("import format, all tags") << importFormat << full
                                                 << "3/12[h89dsah89xz]Ärtist[h89dsah89xz]Title, (live)"
                                                    "[h89dsah89xz][h89dsah89xz][h89dsah89xz]";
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
        QFile::remove(path);
        QVERIFY(QFile::copy(env->path(QStringLiteral("tone.") + suffix), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const Tags tags{{QStringLiteral("TRACKNUMBER"), QStringLiteral("3/12")},
                        {QStringLiteral("ARTIST"), QStringLiteral("Ärtist  Ünïcode")},
                        {QStringLiteral("TITLE"), QStringLiteral("Tïtle")},
                        {QStringLiteral("ALBUM"), QStringLiteral("Album")},
                        {QStringLiteral("DISCNUMBER"), QStringLiteral("1/2")},
                        {QStringLiteral("ALBUMARTIST"), QStringLiteral("Various")}};
        QVERIFY(tagWriter::write(path, tags, mpeg));

        QCOMPARE(readFile(path, "%TRCK|%ARTI|%TITL|%ALBM|%DISC|%AART"),
                 QStringLiteral("3/12|Ärtist  Ünïcode|Tïtle|Album|1/2|Various"));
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
        QCOMPARE(readThroughEngine(path, "%TRCK|%ARTI|%TITL|%ALBM"), QStringLiteral("7|Old|Tag|"));
    }

    void untaggedAndDamagedFilesGiveEmptyValues()
    {
        const std::string empty = env->path(QStringLiteral("tone.ogg")).toStdString();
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
        QVERIFY(!tagFile(empty.c_str()).value("YEAR", value));
    }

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
            for (int i = 0; i < 200; ++i) {
                const char *text = TAGS_Read(stream, "%TITL");
                QThread::yieldCurrentThread();
                if (!text || QString::fromUtf8(text) != expected)
                    ++*wrong;
            }
            BASS_StreamFree(stream);
        };
        int wrongA = 0, wrongB = 0;
        QThread *other = QThread::create(reader, b, QStringLiteral("second"), &wrongB);
        other->start();
        reader(a, QStringLiteral("first"), &wrongA);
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
