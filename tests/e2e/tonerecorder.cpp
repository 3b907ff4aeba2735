/*
 * Turns what parec captures from the sound server into a timeline of known sine tones. start runs
 * parec and sends its raw stereo 16-bit output to a temporary file, and stop ends it; while parec
 * records, seconds measures progress from the file's size. Afterwards segments, toneOrder and
 * level each reread the whole file, fold it to mono and cut it into 50 ms blocks. classify labels
 * each block by its overall level and by a Goertzel measure of every known frequency.
 */
#include "tonerecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <cmath>

namespace {

// Must match the --rate passed to parec; classify asserts that its callers use the same rate.
constexpr int rate = 44100;
constexpr int block = rate / 20; // 50 ms
constexpr double silenceLevel = 0.01;

// The power of one frequency in a block (Goertzel), scaled so that a pure sine of that
// frequency gives about 1 whatever its level.
double purity(const float *samples, int count, double frequency, double energy)
{
    // Goertzel recurrence: each sample updates two state values, and the power at the frequency
    // comes from the last two. Dividing by count·energy/2 makes the result near 1 for any level. A
    // sine of amplitude A gives energy of about count·A²/2 and power of about (count·A/2)², so the
    // ratio is near 1 whether A is 0.1 or 0.5. It falls toward 0 for another frequency or a
    // mixture.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    double previous = 0, beforePrevious = 0;
    for (int i = 0; i < count; ++i) {
        const double current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return power / (count * energy / 2);
}

} // namespace

ToneRecorder::ToneRecorder(QList<int> frequencies)
    : tones(std::move(frequencies))
{
    // The object's address in the name puts recorders that are alive at the same time in one
    // process on separate files.
    file = QDir::temp().filePath(QStringLiteral("ruvo-e2e-%1.raw").arg(reinterpret_cast<quintptr>(this)));
}

ToneRecorder::~ToneRecorder()
{
    stop();
    QFile::remove(file);
}

bool ToneRecorder::start(const QString &monitorSource)
{
    // parec's raw output goes straight into the file, so seconds can read it during recording and
    // segments can read it afterwards.
    recorder.setStandardOutputFile(file);
    if (!server.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), server);
        recorder.setProcessEnvironment(environment);
    }
    recorder.start(QStringLiteral("parec"), {QStringLiteral("-d"), monitorSource, QStringLiteral("--format=s16le"),
                                             QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                                             QStringLiteral("--latency-msec=20")});
    return recorder.waitForStarted(5000);
}

void ToneRecorder::stop()
{
    if (recorder.state() == QProcess::NotRunning)
        return;
    recorder.terminate();
    // SIGTERM comes first; kill is sent only when the process is still there after 5 s.
    if (!recorder.waitForFinished(5000)) {
        recorder.kill();
        recorder.waitForFinished(5000);
    }
}

double ToneRecorder::seconds() const
{
    // Each stereo 16-bit frame takes four bytes, so 176400 bytes are one second.
    return QFileInfo(file).size() / 4.0 / rate;
}

QList<float> ToneRecorder::monoSamples() const
{
    QFile raw(file);
    QList<float> mono;
    if (!raw.open(QIODevice::ReadOnly))
        return mono;
    const QByteArray bytes = raw.readAll();
    const qsizetype frames = bytes.size() / 4;
    mono.reserve(frames);
    const char *data = bytes.constData();
    for (qsizetype i = 0; i < frames; ++i) {
        const qint16 left = qFromLittleEndian<qint16>(data + 4 * i);
        const qint16 right = qFromLittleEndian<qint16>(data + 4 * i + 2);
        // Averages the two channels and scales the result so that full scale is 1: left and right
        // both at 16384 give 0.5.
        mono.append((left + right) / 65536.0f);
    }
    return mono;
}

int ToneRecorder::classify(const float *samples, int count, const QList<int> &frequencies, int sampleRate)
{
    Q_ASSERT(sampleRate == rate);
    double energy = 0;
    for (int i = 0; i < count; ++i)
        energy += samples[i] * samples[i];
    // Silence is judged by root mean square before any tone is tested, so quiet noise under 0.01
    // gives 0, never -1.
    if (std::sqrt(energy / count) < silenceLevel)
        return 0;
    int best = -1;
    double bestPurity = 0.6; // below this, no one tone dominates
    for (int frequency : frequencies) {
        const double p = purity(samples, count, frequency, energy);
        if (p > bestPurity) {
            bestPurity = p;
            best = frequency;
        }
    }
    return best;
}

QList<ToneRecorder::Segment> ToneRecorder::segments() const
{
    const QList<float> mono = monoSamples();
    QList<Segment> runs;
    for (qsizetype at = 0; at + block <= mono.size(); at += block) {
        const int tone = classify(mono.constData() + at, block, tones, rate);
        const double start = double(at) / rate;
        if (!runs.isEmpty() && runs.last().frequency == tone)
            runs.last().length += double(block) / rate;
        else
            runs.append({tone, start, double(block) / rate});
    }
    QList<Segment> kept;
    for (const Segment &run : std::as_const(runs)) {
        // Drops runs shorter than three blocks and mixtures. A tone on both sides of a dropped run
        // becomes one segment that spans the gap: 700 Hz for 1 s, 0.1 s mixed, then 700 Hz for 0.5
        // s gives one 700 Hz segment of 1.6 s.
        if (run.length < 0.15 || run.frequency < 0)
            continue;
        if (!kept.isEmpty() && kept.last().frequency == run.frequency)
            kept.last().length = run.start + run.length - kept.last().start;
        else
            kept.append(run);
    }
    return kept;
}

QList<int> ToneRecorder::toneOrder() const
{
    QList<int> order;
    for (const Segment &segment : segments()) {
        // Silence segments are kept by segments, so 700, silence, 700 is reported here as a single
        // 700.
        if (segment.frequency > 0 && (order.isEmpty() || order.last() != segment.frequency))
            order.append(segment.frequency);
    }
    return order;
}

double ToneRecorder::level(int frequency) const
{
    const QList<float> mono = monoSamples();
    double energy = 0;
    qsizetype count = 0;
    for (qsizetype at = 0; at + block <= mono.size(); at += block) {
        if (classify(mono.constData() + at, block, tones, rate) != frequency)
            continue;
        for (qsizetype i = at; i < at + block; ++i)
            energy += mono[i] * mono[i];
        count += block;
    }
    // Averages only over the blocks classified as this tone; the result is 0 when there were none.
    return count ? std::sqrt(energy / count) : 0;
}

QString ToneRecorder::describe(const QList<Segment> &segments)
{
    QStringList parts;
    for (const Segment &segment : segments)
        parts.append(QStringLiteral("%1 Hz at %2 s for %3 s")
                         .arg(segment.frequency)
                         .arg(segment.start, 0, 'f', 2)
                         .arg(segment.length, 0, 'f', 2));
    return parts.join(QLatin1String("; "));
}
