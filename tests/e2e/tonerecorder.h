#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

// Records what the sound server plays into a sink (its monitor source, through parec) and tells
// which of a few known tones sounded when. The songs of the end-to-end tests are pure sine tones
// of distinct frequencies, so each 50 ms block of the recording is either silence, one of them,
// or a mixture at a change of song.
class ToneRecorder
{
public:
    struct Segment
    {
        int frequency; // 0 for silence
        double start;  // seconds from the start of the recording
        double length;
    };

    explicit ToneRecorder(QList<int> frequencies);
    ~ToneRecorder();

    // Records from another sound server than the one in PULSE_SERVER (its address).
    void setServer(const QString &address) { server = address; }
    // Starts recording the monitor of the sink; returns false when parec cannot start.
    bool start(const QString &monitorSource = QStringLiteral("ci_sink.monitor"));
    void stop();
    // Seconds recorded so far.
    double seconds() const;

    // The recording as runs of the same tone (or silence), in order; runs shorter than 150 ms
    // (the moments where one song gives way to the next) are left out.
    QList<Segment> segments() const;
    // The tones heard, in order, without silence and without repeats of the same tone.
    QList<int> toneOrder() const;
    // The mean level of a tone over the recording (root mean square, full scale = 1), or 0.
    double level(int frequency) const;

    static QString describe(const QList<Segment> &segments);

    // The classification of one block of mono samples: the frequency, 0 for silence, -1 when no
    // known tone dominates. Public so that it can be checked against generated samples.
    static int classify(const float *samples, int count, const QList<int> &frequencies, int rate);

private:
    QList<float> monoSamples() const;

    QList<int> tones;
    QProcess recorder;
    QString file;
    QString server;
};
