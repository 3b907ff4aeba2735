#pragma once

#include <QSettings>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QTimer;
class QToolButton;
class lastfm;
class lastfmReply;

// The scrobbling switch. Switching on the first time runs the desktop authorisation: a request
// token, the Last.fm page in the user's browser, then a poll every 10 s until the user has
// granted access; the session is stored in "lastfm_sessions" and the user in "lastfm/user".
// Scrobbling itself is done by nowPlaying, which reads "lastfm/status" before every call.
class lastfmWidget : public QWidget
{
    Q_OBJECT

public:
    explicit lastfmWidget(QWidget *parent = nullptr);
    ~lastfmWidget() override;

private slots:
    void tryGetSessionKey();
    void parseResult(lastfmReply *reply);
    void turnOn();
    void turnOff();

private:
    void askToOpenAuthorisationPage(const QString &receivedToken);
    void storeSession(const QString &key, const QString &user);
    void requestToken();

    QHBoxLayout *layout = nullptr;
    QToolButton *button = nullptr;
    QTimer *timer = nullptr;
    lastfm *client = nullptr;
    QSettings settings;
    QString token;
    // From the token request until the user says No or a session key arrives. A second click in
    // that time would start a second authorisation beside the first: a second question, a second
    // page, and a poll for whichever token came last.
    bool authorising = false;
};
