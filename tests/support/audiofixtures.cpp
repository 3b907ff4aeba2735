/*
 * Makes real audio files for tests by running external command-line tools through QProcess.
 * makeTone picks a tool by the path's lower-cased suffix. sox writes wav, aiff, flac and ogg
 * straight from its sine generator. For any other suffix, sox first writes a WAV file into a
 * temporary directory, and lame, opusenc or ffmpeg then encodes it. Every tool call goes through
 * run, which gives each one the same time limit and the same warnings.
 */
#include "audiofixtures.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace audioFixtures {

int run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A tool that cannot start, or that is still running after 120000 ms (two minutes), gives -1,
    // just as a crash does.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        qWarning() << program << "did not run:" << process.errorString();
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning().noquote() << program << arguments << "failed:" << process.readAll();
    // A non-zero exit code is passed back unchanged, so callers only test for 0, and a crash also
    // counts as a failure.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool makeTone(const QString &path, double seconds, int frequency, int rate, int channels)
{
    // The suffix is lower-cased, so "Tone.WAV" and "tone.wav" both take the direct sox path.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QStringList synth = {QStringLiteral("synth"),    QString::number(seconds), QStringLiteral("sine"),
                               QString::number(frequency), QStringLiteral("vol"),    QStringLiteral("0.5")};
    // sox applies options given before a file name to that file, so rate, channels and 16-bit
    // samples describe the output that follows "-n".
    const QStringList format = {QStringLiteral("-r"),      QString::number(rate), QStringLiteral("-c"),
                                QString::number(channels), QStringLiteral("-b"),  QStringLiteral("16")};

    if (suffix == QLatin1String("wav") || suffix == QLatin1String("aiff") || suffix == QLatin1String("flac") ||
        suffix == QLatin1String("ogg"))
        return run(QStringLiteral("sox"), QStringList{QStringLiteral("-n")} + format + QStringList{path} + synth) == 0;

    // The other formats go through a temporary WAV file.
    QTemporaryDir tmp;
    // The directory and tone.wav are removed when makeTone returns, which is only after run has
    // waited for the encoder to finish.
    const QString wav = tmp.filePath(QStringLiteral("tone.wav"));
    if (run(QStringLiteral("sox"), QStringList{QStringLiteral("-n")} + format + QStringList{wav} + synth) != 0)
        return false;
    if (suffix == QLatin1String("mp3"))
        return run(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, path}) == 0;
    if (suffix == QLatin1String("opus"))
        return run(QStringLiteral("opusenc"), {QStringLiteral("--quiet"), wav, path}) == 0;
    if (suffix == QLatin1String("m4a"))
        return run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                    wav, QStringLiteral("-c:a"), QStringLiteral("aac"), path}) == 0;
    // ffmpeg's own choice of codec for these names: WavPack, TrueAudio, WMA, Speex, FLAC in Ogg.
    static const QStringList byFfmpeg{QStringLiteral("wv"), QStringLiteral("tta"), QStringLiteral("wma"),
                                      QStringLiteral("spx"), QStringLiteral("oga")};
    // No codec is named for these, so ffmpeg uses its default encoder for the output's suffix.
    if (byFfmpeg.contains(suffix))
        return run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                              QStringLiteral("-y"), QStringLiteral("-i"), wav, path}) == 0;
    // An unknown suffix gives false after sox has already written the WAV file, and that file is
    // removed with the temporary directory.
    qWarning() << "no encoder for" << path;
    return false;
}

} // namespace audioFixtures
