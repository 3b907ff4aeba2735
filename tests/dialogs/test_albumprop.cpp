/*
 * Tests the album properties dialog against a database filled per test and a local fake HTTP
 * server that stands in for the album info service and the image host. The server handler answers
 * from the fields infoResponse and imageResponse, so a test sets them before it clicks download,
 * and it can still change them while the dialog is open. A 10 ms timer accepts each modal message
 * box the dialog raises and records its title and text in messages, so no test blocks on a box.
 * The dialog is held by a QPointer, so tests can see it delete itself. cleanup deletes it only if
 * it still exists.
 */
#include "common/database.h"
#include "dialogs/albumprop.h"
#include "fakehttpserver.h"
#include "showntext.h"
#include "testenvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One song row. setTracks maps track number, disc, artist, title and length to their columns, and
// disc is text such as "1/2" or "?".
struct Track
{
    QString trackNo;
    QString artist;
    QString title;
    int length;
    QString disc;
};

// Encodes a solid image in the given format. The default 240x120 is the size the stored cover
// keeps and the label halves to 120x60.
QByteArray imageBytes(const char *format, const QSize &size = QSize(240, 120))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Builds an album info answer. The extralarge entry is left out when its address is empty. The
// small and mega entries point at port 1, and the "no extralarge image" case expects a failure, so
// the dialog must not fall back to them.
QByteArray albumInfo(const QString &extralarge)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><lfm status=\"ok\"><album><name>A</name>"
                     "<image size=\"small\">http://127.0.0.1:1/small.png</image>";
    if (!extralarge.isEmpty())
        xml += "<image size=\"extralarge\">" + extralarge.toUtf8() + "</image>";
    return xml + "<image size=\"mega\">http://127.0.0.1:1/mega.png</image></album></lfm>";
}

// An unreadable file gives an empty array, which differs from any non-empty expected bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAlbumProp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        QVERIFY(database::openDefault());
        server = new FakeHttpServer(this);
        // Set before any dialog exists, so the dialog sends the album info call to the fake
        // server.
        qputenv("RUVO_LASTFM_API_URL", server->url(QStringLiteral("/2.0/?")).toUtf8());
        // A service that never answers must give the button back within the test's patience.
        qputenv("RUVO_NETWORK_TIMEOUT_MS", "400");
        // A stored session, whose key must come back as the sk form value of the info request.
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO lastfm_sessions (session_key, user) VALUES ('0123456789abcdef0123456789abcdef', 'tester')")));
        albumDir = env->path(QStringLiteral("music/Some Album"));

        // Answers by what the test set: the album data, then the image.
        server->setHandler([this](const FakeHttpServer::Request &request) {
            // Every POST is taken to be the album info call. GETs under /img/ get the image
            // answer, and any other path gets 404.
            if (request.method == "POST")
                return infoResponse;
            if (request.path.startsWith("/img/"))
                return imageResponse;
            return FakeHttpServer::Response::error(404);
        });
        connect(&boxCloser, &QTimer::timeout, this, [this] {
            // Each message box is accepted as soon as it is modal, and recorded as "title|text".
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                messages.append(box->windowTitle() + QLatin1Char('|') + box->text());
                box->accept();
            }
        });
    }

    void init()
    {
        // The download needs a user name in the settings. Without it the dialog sends no request,
        // as withoutALastfmUserTheButtonComesBack checks.
        QSettings().setValue(QStringLiteral("lastfm/user"), QStringLiteral("tester"));
        // A fresh album directory per test, so no folder.* file is left over from an earlier
        // download.
        QDir(albumDir).removeRecursively();
        QVERIFY(QDir().mkpath(albumDir));
        setTracks(QStringLiteral("?"), {{"1", "Ann", "Intro", 200, "1"}});
        server->clearRequests();
        // Error answers by default, so a test that sets no answer cannot download a cover by
        // accident.
        infoResponse = FakeHttpServer::Response::error(500);
        imageResponse = FakeHttpServer::Response::error(404);
        messages.clear();
        boxCloser.start(10);
    }

    void cleanup()
    {
        // The timer stops first so that no box is accepted while the dialog is torn down. Deleting
        // the QPointer does nothing when the dialog has already deleted itself.
        boxCloser.stop();
        delete dialog;
    }

    void cleanupTestCase() { delete env; }

    void discGroups_data()
    {
        QTest::addColumn<QStringList>("discs");
        QTest::addColumn<QStringList>("headings");
        // Headings take the part before the slash and are listed once per disc, so "1/2", "2/2",
        // "1/2" gives CD 1 and CD 2.
        QTest::newRow("1/2 and 2/2") << QStringList{"1/2", "2/2", "1/2"} << QStringList{"CD 1", "CD 2"};
        QTest::newRow("? joins disc 1") << QStringList{"?", "1"} << QStringList{"CD 1"};
        QTest::newRow("all empty") << QStringList{"", ""} << QStringList{"CD "};
        // Sorting as text puts "10" before "2".
        QTest::newRow("sorted as text") << QStringList{"2", "10", "1"} << QStringList{"CD 1", "CD 10", "CD 2"};
        // "10/12" and "2/12" give "CD 1" and "CD 2": the heading keeps only the first character of
        // the disc text.
        QTest::newRow("10/12 keeps its first character") << QStringList{"10/12", "2/12"} << QStringList{"CD 1", "CD 2"};
    }

    void discGroups()
    {
        QFETCH(QStringList, discs);
        QFETCH(QStringList, headings);
        QList<Track> tracks;
        for (int i = 0; i < discs.size(); ++i)
            tracks.append({QString::number(i + 1), "Ann", "T" + QString::number(i + 1), 60, discs[i]});
        setTracks(QStringLiteral("Ann"), tracks);
        openDialog(QStringLiteral("Ann"));
        QStringList shown;
        // Only the headings are compared, and the track lines between them are skipped.
        for (const QString &line : trackListLines())
            if (line.startsWith(QLatin1String("CD ")))
                shown.append(line);
        QCOMPARE(shown, headings);
    }

    // Within a disc, in the order the songs were stored, not sorted by artist or title.
    void trackLines()
    {
        // The lengths show the time format: 3599 s is 59:59, 61 s is 01:01, and from 3600 s an
        // hour field appears, as 01:00:00.
        setTracks(
            QStringLiteral("Ann"),
            {{"1", "Cleo", "Intro", 3599, "1/2"}, {"2", "Ann", "Long", 3600, "2/2"}, {"3", "Bob", "Outro", 61, "1/2"}});
        openDialog(QStringLiteral("Ann"));
        QCOMPARE(trackListLines(), (QStringList{"CD 1", "1. Cleo - Intro (59:59)", "3. Bob - Outro (01:01)", "CD 2",
                                                "2. Ann - Long (01:00:00)"}));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Album properties"));
    }

    // Tag texts show as they are, never read as markup.
    void markupInTagsShowsLiterally()
    {
        // Markup in the album name, artist and title must come out as the same characters.
        const QString album = QStringLiteral("<b>Some</b> Album");
        setTracks(QStringLiteral("Ann"), {{"1", "<i>Ann</i>", "<img src=\"/nowhere/cover.png\"> Intro", 60, "1"}},
                  album);
        openDialog(QStringLiteral("Ann"), album);
        QCOMPARE(trackListLines(),
                 (QStringList{"CD 1", "1. <i>Ann</i> - <img src=\"/nowhere/cover.png\"> Intro (01:00)"}));
        const auto labels = dialog->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [&album](const QLabel *label) { return label->text() == album; }));
        // Every label whose text equals the album must display it literally, and the check above
        // makes sure there is at least one.
        for (const QLabel *label : labels)
            if (label->text() == album)
                QCOMPARE(shownText(label), album);
    }

    void missingAlbumArtistFallsBackToATrackArtist()
    {
        // Album artist "?" counts as missing. Track 1's artist is also "?", so the request must
        // carry "Carl", the first real track artist.
        setTracks(QStringLiteral("?"),
                  {{"1", "?", "Intro", 60, "1"}, {"2", "Carl", "Two", 60, "1"}, {"3", "Dora", "Three", 60, "1"}});
        openDialog(QStringLiteral("?"));
        infoResponse = FakeHttpServer::Response::ok(albumInfo(QString()));
        downloadButton()->click();
        // While the request is in flight the button is disabled and relabelled. The answer has no
        // extralarge image, so the download ends at the info call.
        QVERIFY(!downloadButton()->isEnabled());
        QCOMPARE(downloadButton()->text(), QStringLiteral("Downloading..."));
        QTRY_VERIFY(downloadButton()->isEnabled());
        // Only the info call is sent, because the answer names no image to fetch.
        QCOMPARE(server->requests().size(), 1);
        const FakeHttpServer::Request &request = server->requests().first();
        QCOMPARE(request.formValue(QStringLiteral("method")), QStringLiteral("album.getInfo"));
        QCOMPARE(request.formValue(QStringLiteral("album")), QStringLiteral("Some Album"));
        QCOMPARE(request.formValue(QStringLiteral("artist")), QStringLiteral("Carl"));
        QCOMPARE(request.formValue(QStringLiteral("sk")), QStringLiteral("0123456789abcdef0123456789abcdef"));
    }

    void downloadStoresTheCover_data()
    {
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("sameBytes");
        const QByteArray png = imageBytes("PNG");
        // A .png or .jpg suffix, in any case, keeps the served bytes and gives a lowercase folder
        // name. A dot in a directory name, as in x.y, is not taken as a suffix.
        QTest::newRow(".PNG kept as it is") << "/img/cover.PNG" << png << "folder.png" << true;
        QTest::newRow(".jpg kept as it is") << "/img/x.y/cover.jpg" << imageBytes("JPG") << "folder.jpg" << true;
        // Any other suffix, or none, is decoded and written again as JPEG in folder.jpg, whatever
        // format the bytes are in.
        QTest::newRow(".gif re-encoded") << "/img/cover.gif" << png << "folder.jpg" << false;
        QTest::newRow("no suffix re-encoded") << "/img/x.y/cover" << png << "folder.jpg" << false;
    }

    void downloadStoresTheCover()
    {
        QFETCH(QString, imagePath);
        QFETCH(QByteArray, served);
        QFETCH(QString, stored);
        QFETCH(bool, sameBytes);
        openDialog(QStringLiteral("Ann"));
        QSignalSpy downloaded(dialog.data(), &albumProp::albumDownloaded);
        infoResponse = FakeHttpServer::Response::ok(albumInfo(server->url(imagePath)));
        imageResponse = FakeHttpServer::Response::ok(served, "image/png");
        downloadButton()->click();
        QTRY_COMPARE(downloaded.size(), 1);

        // The signal carries the directory the cover was written to, which here is the directory
        // of the album's songs.
        QCOMPARE(downloaded[0][0].toString(), albumDir);
        // Exactly one folder.* file may exist after the download.
        QCOMPARE(QDir(albumDir).entryList({QStringLiteral("folder.*")}, QDir::Files), QStringList{stored});
        const QByteArray written = fileBytes(albumDir + QLatin1Char('/') + stored);
        if (sameBytes) {
            QCOMPARE(written, served);
        } else {
            QVERIFY(written.startsWith("\xFF\xD8\xFF")); // a JPEG file
            QCOMPARE(QImage::fromData(written).size(), QSize(240, 120));
        }
        QVERIFY(downloadButton()->isEnabled());
        QCOMPARE(downloadButton()->text(), QStringLiteral("Download album art"));
        // The 240x120 cover is shown at half size, and no message box appears on success.
        QCOMPARE(coverLabel()->pixmap().size(), QSize(120, 60));
        QVERIFY(messages.isEmpty());
    }

    // A cover directory given by the library wins over the directory of the album's songs.
    void downloadGoesToTheGivenCoverDirectory()
    {
        const QString coverDir = env->path(QStringLiteral("covers"));
        QVERIFY(QDir().mkpath(coverDir));
        openDialog(QStringLiteral("Ann"));
        dialog->setCoverDirectory(coverDir);
        QSignalSpy downloaded(dialog.data(), &albumProp::albumDownloaded);
        infoResponse = FakeHttpServer::Response::ok(albumInfo(server->url(QStringLiteral("/img/cover.png"))));
        imageResponse = FakeHttpServer::Response::ok(imageBytes("PNG"), "image/png");
        downloadButton()->click();
        QTRY_COMPARE(downloaded.size(), 1);

        QCOMPARE(downloaded[0][0].toString(), coverDir);
        QCOMPARE(QDir(coverDir).entryList({QStringLiteral("folder.*")}, QDir::Files), QStringList{"folder.png"});
        // The songs' directory stays empty when the cover goes to the given directory.
        QCOMPARE(QDir(albumDir).entryList({QStringLiteral("folder.*")}, QDir::Files), QStringList());
    }

    void failedDownloadKeepsTheOldCover_data()
    {
        QTest::addColumn<QString>("imagePath"); // empty: no extralarge image in the answer
        QTest::addColumn<int>("infoStatus");    // 0: the service never answers
        QTest::addColumn<int>("imageStatus");   // 0: the image never comes, -1: it trickles
        QTest::addColumn<QByteArray>("imageBody");
        QTest::newRow("service error") << "/img/cover.jpg" << 500 << 200 << imageBytes("JPG");
        QTest::newRow("service hangs") << "/img/cover.jpg" << 0 << 200 << imageBytes("JPG");
        QTest::newRow("no extralarge image") << "" << 200 << 200 << imageBytes("JPG");
        QTest::newRow("image not found") << "/img/cover.jpg" << 200 << 404 << imageBytes("JPG");
        QTest::newRow("not an image") << "/img/cover.jpg" << 200 << 200 << QByteArray("<html>gone</html>");
        QTest::newRow("empty image") << "/img/cover.png" << 200 << 200 << QByteArray();
        QTest::newRow("image hangs") << "/img/cover.jpg" << 200 << 0 << QByteArray();
        // The trickling row checks that a slow stream of data still ends by the time-out.
        QTest::newRow("image trickles") << "/img/cover.jpg" << 200 << -1 << QByteArray();
        // The image address is a local file URL to the old cover itself. The test still expects a
        // failure, although the file is a readable image.
        QTest::newRow("file address") << "file://" << 200 << 200 << QByteArray();
    }

    void failedDownloadKeepsTheOldCover()
    {
        QFETCH(QString, imagePath);
        QFETCH(int, infoStatus);
        QFETCH(int, imageStatus);
        QFETCH(QByteArray, imageBody);
        // A 50x50 JPEG written before the download, so that a failed download can be shown to
        // leave it untouched.
        const QByteArray oldCover = imageBytes("JPG", QSize(50, 50));
        QFile old(albumDir + QStringLiteral("/folder.jpg"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldCover);
        old.close();

        QString imageUrl = imagePath.isEmpty() ? QString() : server->url(imagePath);
        if (imagePath == QLatin1String("file://")) // a readable image on this machine
            imageUrl = QStringLiteral("file://") + albumDir + QStringLiteral("/folder.jpg");
        // A hanging answer never ends, so this case ends only through the 400 ms time-out set in
        // initTestCase.
        infoResponse = infoStatus == 0     ? FakeHttpServer::Response::hanging()
                       : infoStatus == 200 ? FakeHttpServer::Response::ok(albumInfo(imageUrl))
                                           : FakeHttpServer::Response::error(infoStatus);
        imageResponse = imageStatus == 0     ? FakeHttpServer::Response::hanging()
                        : imageStatus == -1  ? FakeHttpServer::Response::trickling()
                        : imageStatus == 200 ? FakeHttpServer::Response::ok(imageBody, "image/jpeg")
                                             : FakeHttpServer::Response::error(imageStatus, "not here");

        openDialog(QStringLiteral("Ann"));
        QSignalSpy downloaded(dialog.data(), &albumProp::albumDownloaded);
        downloadButton()->click();
        // Ten seconds covers a hanging info call and a hanging image fetch, with their time-outs.
        QTRY_VERIFY_WITH_TIMEOUT(downloadButton()->isEnabled(), 10000);

        // Every failure case must give exactly this one box, and no second one.
        QCOMPARE(messages, QStringList{"Album properties|Can't find an album artwork!"});
        QCOMPARE(downloadButton()->text(), QStringLiteral("Download album art"));
        QCOMPARE(downloaded.size(), 0);
        QCOMPARE(QDir(albumDir).entryList({QStringLiteral("folder.*")}, QDir::Files), QStringList{"folder.jpg"});
        QCOMPARE(fileBytes(old.fileName()), oldCover);
    }

    void withoutALastfmUserTheButtonComesBack()
    {
        // With no user set, the dialog shows one box and never reaches the server.
        QSettings().remove(QStringLiteral("lastfm/user"));
        openDialog(QStringLiteral("Ann"));
        downloadButton()->click();
        QTRY_VERIFY(downloadButton()->isEnabled());
        QCOMPARE(messages.size(), 1);
        QVERIFY(server->requests().isEmpty());
    }

    void closingDeletesTheDialogEvenWhileDownloading()
    {
        openDialog(QStringLiteral("Ann"));
        // The info call hangs, so the dialog is closed while a download is in flight.
        infoResponse = FakeHttpServer::Response::hanging();
        downloadButton()->click();
        QTRY_COMPARE(server->requests().size(), 1);
        dialog->close();
        // The dialog deletes itself on close, which clears the QPointer.
        QTRY_VERIFY(!dialog);
        QTest::qWait(600); // the abandoned request times out with nobody left to answer
        QVERIFY(messages.isEmpty());
    }

private:
    void setTracks(const QString &albumArtist, const QList<Track> &tracks,
                   const QString &album = QStringLiteral("Some Album"))
    {
        QSqlQuery query;
        // Every song row is deleted first, so each test sees only its own tracks, stored in the
        // list's order.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM songs")));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO songs (artist, title, album, track_no, length, disc, "
                                             "album_art, source) VALUES (?,?,?,?,?,?,?,?)")));
        for (const Track &track : tracks) {
            // The albumArgs value is bound to the album_art column. Each source path lies in
            // albumDir, as trackNo.mp3.
            for (const QVariant &value :
                 {QVariant(track.artist), QVariant(track.title), QVariant(album), QVariant(track.trackNo),
                  QVariant(track.length), QVariant(track.disc), QVariant(albumArtist),
                  QVariant(albumDir + QStringLiteral("/") + track.trackNo + QStringLiteral(".mp3"))})
                query.addBindValue(value);
            QVERIFY(query.exec());
        }
    }

    void openDialog(const QString &albumArtist, const QString &album = QStringLiteral("Some Album"))
    {
        // A gray placeholder serves as the cover shown before any download.
        QPixmap placeholder(32, 32);
        placeholder.fill(Qt::gray);
        dialog = new albumProp(nullptr);
        dialog->setAlbum(album, albumArtist, placeholder);
        dialog->show();
    }

    QPushButton *downloadButton() const
    {
        // The download button is found as the one button not labelled "Close", since its own text
        // changes while downloading.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() != QLatin1String("Close"))
                return button;
        return nullptr;
    }

    QLabel *coverLabel() const
    {
        // The cover label is the first label that holds a pixmap.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (!label->pixmap().isNull())
                return label;
        return nullptr;
    }

    // The labels of the track list, top to bottom.
    QStringList trackListLines() const
    {
        QStringList lines;
        // The scroll area's layout holds the headings and track lines in display order. Items that
        // are not labels are skipped.
        QLayout *layout = dialog->findChild<QScrollArea *>()->widget()->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget()))
                lines.append(shownText(label));
        return lines;
    }

    TestEnvironment *env = nullptr;
    FakeHttpServer *server = nullptr;
    // Read by the server handler at each request, so a test may change them before or after it
    // opens the dialog.
    FakeHttpServer::Response infoResponse;
    FakeHttpServer::Response imageResponse;
    QString albumDir;
    QPointer<albumProp> dialog;
    QTimer boxCloser;
    // The "title|text" of each message box accepted by boxCloser. It is cleared in init.
    QStringList messages;
};

QTEST_MAIN(TestAlbumProp)
#include "test_albumprop.moc"
