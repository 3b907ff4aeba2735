/*
 * Tests the scrobbling switch widget against a local fake HTTP server. Its API and authorisation
 * URLs are handed to the widget through environment variables, and the desktop's URL opening goes
 * into a list, so no browser starts. Each test begins with cleared settings, an empty session
 * table, an empty request log and no server handler, then seeds settings and session rows through
 * the helpers. Modal questions are answered by polling timers that record what the box showed and
 * then click a button. Several tests wait on real time, so the suite runs for tens of seconds.
 */
#include "common/database.h"
#include "common/settingskeys.h"
#include "fakehttpserver.h"
#include "lastfm/lastfmwidget.h"
#include "testenvironment.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The tests compare the widget's authorisation page URL and its request signature against this key
// character for character.
const QString apiKey = QStringLiteral("5ac6216a84192324b643f25765974b8f");

bool sameIcon(const QIcon &icon, const char *resource)
{
    // Compares images rendered at 16 pixels rather than the QIcon objects, because two icons
    // loaded separately stay distinct objects even for the same file.
    return icon.pixmap(16).toImage() == QIcon(QLatin1String(resource)).pixmap(16).toImage();
}

int sessionRows(const QString &user, const QString &key)
{
    QSqlQuery query;
    // Counts an exact (user, key) pair, so 1 shows that the new key is stored and 0 shows that the
    // old one is gone. A failed query gives -1, which no count can equal.
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM lastfm_sessions WHERE user = ? AND session_key = ?"));
    query.addBindValue(user);
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// What the question box showed when the test answered it.
struct Question
{
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // True when Enter would choose Yes.
    bool yesIsDefault = false;
    // True when Escape would choose No.
    bool escapeIsNo = false;
    // Set only once a box was found and read; the tests wait on this flag.
    bool asked = false;
};

} // namespace

class TestLastfmWidget : public QObject
{
    Q_OBJECT

public slots:
    // The desktop's browser, as the widget reaches it through QDesktopServices.
    void openPage(const QUrl &url) { openedPages << url; }

private:
    TestEnvironment *env = nullptr;
    FakeHttpServer *server = nullptr;
    // Every URL the widget asked the desktop to open, in order; init() empties it.
    QList<QUrl> openedPages;

    // Answers the next modal question box with the given button, from a timer, as a user would.
    // The timer ends with its answer; deleting it withdraws an answer not given yet.
    QTimer *answerNextQuestion(QMessageBox::StandardButton answer, Question *seen)
    {
        // Parented to the test object, so a timer that is never answered lives on until the test
        // object goes away, unless the caller deletes it.
        auto *poll = new QTimer(this);
        // Polls every 20 ms instead of firing once, because the box appears only after the
        // widget's network round trip, at a time the test cannot know.
        connect(poll, &QTimer::timeout, this, [poll, answer, seen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No modal box yet, so this tick does nothing and the timer keeps polling.
            if (!box)
                return;
            seen->asked = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->informativeText = box->informativeText();
            seen->icon = box->icon();
            seen->yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
            seen->escapeIsNo = box->escapeButton() == box->button(QMessageBox::No);
            // deleteLater because this runs inside the timer's own timeout. It is stopped before
            // the click so that this timer answers one box only, even if the click lets the widget
            // open another question.
            poll->deleteLater();
            poll->stop();
            box->button(answer)->click();
        });
        poll->start(20);
        return poll;
    }

    static void storeSession(const QString &user, const QString &key)
    {
        QSqlQuery insert;
        insert.prepare(QStringLiteral("INSERT INTO lastfm_sessions (session_key, user) VALUES (?, ?)"));
        insert.addBindValue(key);
        insert.addBindValue(user);
        // A failing QVERIFY returns from this helper only, but the failure is still recorded
        // against the running test.
        QVERIFY(insert.exec());
    }

    static void storeSettings(const QString &user, int status)
    {
        QSettings settings;
        settings.setValue(settingsKeys::lastfmUser, user);
        settings.setValue(settingsKeys::lastfmStatus, status);
    }

    // Gives 0 when the key was never written, which is also how "off" is stored.
    static int status() { return QSettings().value(settingsKeys::lastfmStatus, 0).toInt(); }

    QList<FakeHttpServer::Request> requestsFor(const QString &method) const
    {
        QList<FakeHttpServer::Request> found;
        // Picks out Last.fm API calls by their method query value; a request without one never
        // matches.
        for (const FakeHttpServer::Request &request : server->requests()) {
            if (request.queryValue(QStringLiteral("method")) == method)
                found << request;
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        env = new TestEnvironment;
        // The icon comparisons below mean something only if the images load. (They tell on from
        // off only while the two image files differ.)
        QVERIFY(!QIcon(QStringLiteral(":images/lastfm.png")).pixmap(16).isNull());
        QVERIFY(!QIcon(QStringLiteral(":images/lastfm_off.png")).pixmap(16).isNull());
        QVERIFY(database::openDefault());
        server = new FakeHttpServer;
        // Set once, before any widget exists, so every widget in the suite talks to the fake
        // server.
        qputenv("RUVO_LASTFM_API_URL", server->url(QStringLiteral("/2.0/?")).toUtf8());
        qputenv("RUVO_LASTFM_AUTH_URL", server->url(QStringLiteral("/api/auth/")).toUtf8());
        // The handler is registered by slot name, so openPage must stay a public slot with this
        // signature.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openPage");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openPage");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        delete server;
        delete env;
    }

    void init()
    {
        TestEnvironment::clearSettings();
        QSqlQuery().exec(QStringLiteral("DELETE FROM lastfm_sessions"));
        server->clearRequests();
        // Drops a handler left by an earlier test, which would otherwise answer this test's
        // requests.
        server->setHandler(nullptr);
        openedPages.clear();
    }

    // Each row leaves out one thing that switching on needs: the whole setup, the user, or the
    // status.
    void startsOffWithoutAUsableSetting_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("storedStatus");
        QTest::newRow("first start") << QString() << 0;
        QTest::newRow("status on, no user") << QString() << 1;
        QTest::newRow("user with session, status off") << QStringLiteral("joe") << 0;
    }

    void startsOffWithoutAUsableSetting()
    {
        QFETCH(QString, user);
        QFETCH(int, storedStatus);
        // With a user, both the setting and the session row are stored, so only the status is
        // missing. Without a user, only the status key is written.
        if (!user.isEmpty()) {
            storeSettings(user, storedStatus);
            storeSession(user, QStringLiteral("k1"));
        } else if (storedStatus) {
            QSettings().setValue(settingsKeys::lastfmStatus, storedStatus);
        }

        lastfmWidget widget;
        auto *button = widget.findChild<QToolButton *>();
        QVERIFY(button);
        // Waits past the one-second start delay shown in the next test, so a late switch-on or
        // request would still be caught.
        QTest::qWait(1500);
        QVERIFY(sameIcon(button->icon(), ":images/lastfm_off.png"));
        QCOMPARE(button->toolTip(), QStringLiteral("Turn scrobbling on"));
        QVERIFY(button->autoRaise());
        QVERIFY(button->isEnabled());
        QVERIFY(server->requests().isEmpty());
        // The stored status is left as it was, including the status-on-without-user row.
        QCOMPARE(status(), storedStatus);
    }

    void storedSessionTurnsOnAfterOneSecondWithoutTraffic()
    {
        storeSettings(QStringLiteral("joe"), 1);
        storeSession(QStringLiteral("joe"), QStringLiteral("k1"));
        // The clock starts before construction, so the check against 1000 ms measures from widget
        // creation.
        QElapsedTimer clock;
        clock.start();
        lastfmWidget widget;
        auto *button = widget.findChild<QToolButton *>();
        // Right after construction the switch still shows off.
        QCOMPARE(button->toolTip(), QStringLiteral("Turn scrobbling on"));

        QTRY_COMPARE(button->toolTip(), QStringLiteral("Click to scrobbling off (joe)"));
        QVERIFY(clock.elapsed() >= 1000);
        QVERIFY(sameIcon(button->icon(), ":images/lastfm.png"));
        QCOMPARE(status(), 1);

        // Off and on again: the stored session is enough, the service is not asked.
        button->click();
        // After a user switch-off the tooltip wording differs from the start-up "Turn scrobbling
        // on".
        QCOMPARE(button->toolTip(), QStringLiteral("Click to scrobbling on"));
        QVERIFY(sameIcon(button->icon(), ":images/lastfm_off.png"));
        QCOMPARE(status(), 0);
        button->click();
        QCOMPARE(button->toolTip(), QStringLiteral("Click to scrobbling off (joe)"));
        QCOMPARE(status(), 1);
        // Gives any request the clicks might have sent time to reach the server before checking
        // that there were none.
        QTest::qWait(200);
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(QSettings().value(settingsKeys::lastfmUser).toString(), QStringLiteral("joe"));
    }

    void declinedQuestionSwitchesOff()
    {
        // Status on for a user whose session row is gone: start-up asks for a new token.
        storeSettings(QStringLiteral("joe"), 1);
        // The token reply for the start-up request.
        server->enqueue(FakeHttpServer::Response::ok("<lfm status=\"ok\"><token>TKN</token></lfm>"));
        Question seen;
        // Armed before the widget is built, so a question asked during start-up is caught.
        answerNextQuestion(QMessageBox::No, &seen);

        lastfmWidget widget;
        auto *button = widget.findChild<QToolButton *>();
        QTRY_VERIFY(seen.asked);

        QCOMPARE(requestsFor(QStringLiteral("auth.getToken")).size(), 1);
        QCOMPARE(seen.text,
                 QStringLiteral("Ruvo will try to redirect you to Last.fm website now.\n"
                                "You should permit access for Ruvo, if you want to use Ruvo to send scrobbles."));
        QCOMPARE(seen.informativeText, QStringLiteral("Do you want to open website now?"));
        QVERIFY(seen.title.isEmpty());
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QVERIFY(seen.yesIsDefault);
        QVERIFY(seen.escapeIsNo);

        // Polled, because the status may be reset only after the box has closed.
        QTRY_COMPARE(status(), 0);
        QVERIFY(openedPages.isEmpty());
        QVERIFY(button->isEnabled());
        // Back to the start-up wording, not the wording shown after a user switch-off.
        QCOMPARE(button->toolTip(), QStringLiteral("Turn scrobbling on"));

        // The button still starts the authorisation.
        server->enqueue(FakeHttpServer::Response::ok("<lfm status=\"ok\"><token>TKN2</token></lfm>"));
        Question again;
        answerNextQuestion(QMessageBox::No, &again);
        button->click();
        QTRY_VERIFY(again.asked);
        QCOMPARE(requestsFor(QStringLiteral("auth.getToken")).size(), 2);
    }

    // The switch clicked again before the token has come: one authorisation, one question.
    void secondClickBeforeTheTokenAsksOnce()
    {
        server->enqueue(FakeHttpServer::Response::ok("<lfm status=\"ok\"><token>TKN</token></lfm>"));
        lastfmWidget widget;
        auto *button = widget.findChild<QToolButton *>();
        // Two answers wait, so that a second question cannot block the test.
        Question first, second;
        // The answering timer deletes itself once it has clicked. QPointer then becomes null, so
        // the delete below does nothing for an answer that was used.
        QPointer<QTimer> firstAnswer = answerNextQuestion(QMessageBox::No, &first);
        QPointer<QTimer> secondAnswer = answerNextQuestion(QMessageBox::No, &second);
        button->click();
        button->click();
        QTRY_VERIFY(first.asked || second.asked);
        // A further second to give a second question the chance to appear if the widget wrongly
        // asked twice.
        QTest::qWait(1000);
        // Withdraws the unused answer so that it cannot click a box in a later test.
        delete firstAnswer;
        delete secondAnswer;
        QCOMPARE(int(first.asked) + int(second.asked), 1);
        QCOMPARE(requestsFor(QStringLiteral("auth.getToken")).size(), 1);
        QCOMPARE(status(), 0);
        QVERIFY(button->isEnabled());
    }

    // Waits the real 10 s between polls, twice, and 10 s more to see that polling has ended.
    void authorisationPollsEveryTenSecondsUntilAKeyArrives()
    {
        server->enqueue(FakeHttpServer::Response::ok("<lfm status=\"ok\"><token>TKN</token></lfm>"));
        int polls = 0;
        // Counts getSession polls. The first poll gets the 403 error with code 14, and every later
        // one gets a session.
        server->setHandler([&polls](const FakeHttpServer::Request &) {
            // The first poll comes before the user has granted access.
            if (++polls == 1)
                return FakeHttpServer::Response::error(403, "<lfm status=\"failed\"><error code=\"14\">"
                                                            "Unauthorized Token</error></lfm>");
            return FakeHttpServer::Response::ok("<lfm status=\"ok\"><session><name>Jörg</name>"
                                                "<key>SESSIONKEY</key><subscriber>0</subscriber></session></lfm>");
        });
        // A key of an earlier authorisation of the same user, whose setting has since been reset:
        // the new key replaces it, or every call would go on using the old one.
        storeSession(QStringLiteral("Jörg"), QStringLiteral("OLDKEY"));
        lastfmWidget widget;
        auto *button = widget.findChild<QToolButton *>();
        Question seen;
        answerNextQuestion(QMessageBox::Yes, &seen);
        button->click();
        QTRY_VERIFY(seen.asked);
        // Timed from the moment Yes was given, which is when the polling is expected to begin.
        QElapsedTimer sinceYes;
        sinceYes.start();

        QCOMPARE(openedPages.size(), 1);
        QCOMPARE(openedPages.at(0).toString(QUrl::FullyEncoded),
                 server->url(QStringLiteral("/api/auth/?api_key=")) + apiKey + QStringLiteral("&token=TKN"));
        // The switch stays disabled, with a waiting tooltip, for as long as authorisation is
        // pending.
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("Please wait..."));

        // Qt's coarse timers may fire up to 5% early.
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("auth.getSession")).size(), 1, 15000);
        const qint64 firstPoll = sinceYes.elapsed();
        // 9500 is the 10 000 ms interval less 5%.
        QVERIFY2(firstPoll >= 9500, qPrintable(QString::number(firstPoll)));
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("auth.getSession")).size(), 2, 15000);
        const qint64 secondPoll = sinceYes.elapsed();
        QVERIFY2(secondPoll - firstPoll >= 9500, qPrintable(QString::number(secondPoll - firstPoll)));

        const FakeHttpServer::Request poll = requestsFor(QStringLiteral("auth.getSession")).at(1);
        QCOMPARE(poll.method, QByteArray("GET"));
        QCOMPARE(poll.queryValue(QStringLiteral("token")), QStringLiteral("TKN"));
        // No session exists yet, so the poll must carry no sk parameter.
        QCOMPARE(poll.queryValue(QStringLiteral("sk")), QString());
        // The expected signature joins each name with its value, in name order (api_key, method,
        // token), with no separators. The fixed trailing string is then appended and the MD5 is
        // taken in lower-case hex. api_sig itself is not part of the source.
        const QByteArray source =
            "api_key" + apiKey.toLatin1() + "methodauth.getSessiontokenTKN" + "c83ce4cce5866625a010c2b3983a9089";
        QCOMPARE(poll.queryValue(QStringLiteral("api_sig")).toLatin1(),
                 QCryptographicHash::hash(source, QCryptographicHash::Md5).toHex());

        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("Click to scrobbling off (Jörg)"));
        QVERIFY(sameIcon(button->icon(), ":images/lastfm.png"));
        QCOMPARE(QSettings().value(settingsKeys::lastfmUser).toString(), QStringLiteral("Jörg"));
        QCOMPARE(status(), 1);
        QCOMPARE(sessionRows(QStringLiteral("Jörg"), QStringLiteral("SESSIONKEY")), 1);
        // The earlier key of the same user is replaced, not kept next to the new one.
        QCOMPARE(sessionRows(QStringLiteral("Jörg"), QStringLiteral("OLDKEY")), 0);

        // 11 s is longer than one poll interval, so a third poll would have shown up.
        QTest::qWait(11000);
        QCOMPARE(requestsFor(QStringLiteral("auth.getSession")).size(), 2);
        // Three requests: one getToken and two getSession.
        QCOMPARE(server->requests().size(), 3);
    }
};

QTEST_MAIN(TestLastfmWidget)
#include "test_lastfmwidget.moc"
