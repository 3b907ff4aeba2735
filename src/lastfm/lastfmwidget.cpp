/*
 * Drives the switch through two Last.fm calls: a click runs turnOn, which switches on when both a
 * user setting and a stored session key exist, and otherwise calls requestToken. The auth.getToken
 * answer reaches parseResult, which asks the user and opens the browser page. The timer then calls
 * tryGetSessionKey until an auth.getSession answer carries a key. The key is stored and turnOn
 * runs again, this time succeeding. The authorising flag and the saved token tie these steps
 * together across the asynchronous answers.
 */
#include "lastfm/lastfmwidget.h"

#include "common/plaintooltip.h"
#include "common/resourceimages.h"
#include "common/serviceaddresses.h"
#include "common/settingskeys.h"
#include "lastfm/lastfm.h"
#include "lastfm/lastfmreply.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

constexpr int startUpDelayMs = 1000;
constexpr int pollIntervalMs = 10000;

} // namespace

lastfmWidget::lastfmWidget(QWidget *parent)
    : QWidget(parent)
{
    button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(resourceIcon(QStringLiteral(":images/lastfm_off.png")));
    button->setToolTip(tr("Turn scrobbling on"));
    connect(button, &QToolButton::clicked, this, &lastfmWidget::turnOn);

    layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    setLayout(layout);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // The client and the poll timer have no parent (they are not part of the widget tree); the
    // destructor releases them.
    client = new lastfm;
    connect(client, &lastfm::finished, this, &lastfmWidget::parseResult);
    timer = new QTimer;
    connect(timer, &QTimer::timeout, this, &lastfmWidget::tryGetSessionKey);

    // Switches on by itself only when a user is stored and the status is 1; a missing status reads
    // as 0.
    if (!settings.value(settingsKeys::lastfmUser).toString().isEmpty() &&
        settings.value(settingsKeys::lastfmStatus, 0).toInt() == 1)
        QTimer::singleShot(startUpDelayMs, this, &lastfmWidget::turnOn);
}

lastfmWidget::~lastfmWidget()
{
    delete timer;
    delete client;
}

void lastfmWidget::tryGetSessionKey()
{
    // Every poll sends the same token, the one saved when the user agreed to open the page.
    client->setParameter(QStringLiteral("token"), token);
    client->callRequest(QStringLiteral("auth.getSession"), true, true, false, false);
}

void lastfmWidget::parseResult(lastfmReply *reply)
{
    const QString method = reply->method();
    if (method == QLatin1String("auth.getToken")) {
        askToOpenAuthorisationPage(reply->value(QStringLiteral("token")));
    } else if (method == QLatin1String("auth.getSession")) {
        const QString key = reply->value(QStringLiteral("key"));
        // An answer without a key (access not granted yet, a network error) keeps us polling.
        if (key.isEmpty())
            return;
        // The timer is only stopped here, so polling goes on every 10 s until an answer brings a
        // key.
        timer->stop();
        authorising = false;
        storeSession(key, reply->value(QStringLiteral("name")));
        // Undoes the disable applied while the page was open; turnOn then replaces the "Please
        // wait..." tooltip.
        button->setEnabled(true);
        // The user setting and the session row now exist, so turnOn switches on instead of
        // requesting a new token.
        turnOn();
    }
}

void lastfmWidget::askToOpenAuthorisationPage(const QString &receivedToken)
{
    QMessageBox question;
    question.setText(tr("Ruvo will try to redirect you to Last.fm website now.\n"
                        "You should permit access for Ruvo, if you want to use Ruvo to send scrobbles."));
    question.setInformativeText(tr("Do you want to open website now?"));
    question.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    question.setDefaultButton(QMessageBox::Yes);
    question.setEscapeButton(QMessageBox::No);
    // Escape counts as No. Clearing authorising lets a later click ask again, and status 0 keeps
    // the next start from switching on automatically.
    if (question.exec() != QMessageBox::Yes) {
        authorising = false;
        settings.setValue(settingsKeys::lastfmStatus, 0);
        return;
    }

    // Saved only after Yes, so the poll uses the token of the page that was actually opened.
    token = receivedToken;
    const QString page = serviceAddresses::lastfmAuthUrl() + QLatin1String("?api_key=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(client->apiKey())) + QLatin1String("&token=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(token));
    QDesktopServices::openUrl(QUrl(page));
    timer->start(pollIntervalMs);
    // Disabled while polling, so a click cannot restart the authorisation.
    button->setEnabled(false);
    button->setToolTip(tr("Please wait..."));
}

void lastfmWidget::storeSession(const QString &key, const QString &user)
{
    // Written before the session row is stored, so turnOn finds a user when it runs next.
    settings.setValue(settingsKeys::lastfmUser, user);
    QSqlQuery query;
    // One session per user: a key left from an earlier authorisation (the user setting was reset
    // since) would be found first by every later call, and it may have been revoked.
    query.prepare(QStringLiteral("DELETE FROM lastfm_sessions WHERE user = ?"));
    query.addBindValue(user);
    query.exec();
    query.prepare(QStringLiteral("INSERT INTO lastfm_sessions (session_key, user) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(user);
    query.exec();
}

void lastfmWidget::turnOn()
{
    const QString user = settings.value(settingsKeys::lastfmUser).toString();
    if (user.isEmpty()) {
        requestToken();
        return;
    }
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT session_key FROM lastfm_sessions WHERE user = ? "));
    query.addBindValue(user);
    // A failed query or no stored row both start a new authorisation.
    if (!query.exec() || !query.next()) {
        requestToken();
        return;
    }

    // A stored status of 1 makes the next start switch on automatically.
    settings.setValue(settingsKeys::lastfmStatus, 1);
    button->setIcon(resourceIcon(QStringLiteral(":images/lastfm.png")));
    button->setToolTip(plainToolTip(tr("Click to scrobbling off (%1)").arg(user)));
    // Removes every connection from the button to this widget, so exactly one of turnOn and
    // turnOff answers a click; otherwise a click would call both.
    button->disconnect(this);
    connect(button, &QToolButton::clicked, this, &lastfmWidget::turnOff);
}

void lastfmWidget::requestToken()
{
    if (authorising)
        return;
    authorising = true;
    client->callRequest(QStringLiteral("auth.getToken"));
}

void lastfmWidget::turnOff()
{
    // The user and session are kept, so the next turnOn switches on without authorising again.
    settings.setValue(settingsKeys::lastfmStatus, 0);
    button->setIcon(resourceIcon(QStringLiteral(":images/lastfm_off.png")));
    button->setToolTip(tr("Click to scrobbling on"));
    button->disconnect(this);
    connect(button, &QToolButton::clicked, this, &lastfmWidget::turnOn);
}
