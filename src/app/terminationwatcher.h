#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP into a Qt signal on the GUI thread (through a socket pair written by
// the signal handler), so that a desktop that ends the session or a "kill" closes the window the
// same way the Close action does and the playlist and window state are saved.
class terminationWatcher : public QObject
{
    Q_OBJECT

public:
    explicit terminationWatcher(QObject *parent = nullptr);
    ~terminationWatcher() override;

signals:
    void terminationRequested();

private:
    static void handleSignal(int signalNumber);
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};
