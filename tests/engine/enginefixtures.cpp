#include "enginefixtures.h"

#include "audiofixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace engineFixtures {

bool makeSweep(const QString &path, double seconds, int rate, int channels)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QTemporaryDir tmp;
    const bool direct = suffix == QLatin1String("wav") || suffix == QLatin1String("ogg") || suffix == QLatin1String("flac");
    const QString target = direct ? path : tmp.filePath(QStringLiteral("sweep.wav"));
    const int status = audioFixtures::run(
        QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"), QString::number(channels),
         QStringLiteral("-b"), QStringLiteral("16"), target, QStringLiteral("synth"), QString::number(seconds),
         QStringLiteral("sine"), QStringLiteral("100-5000"), QStringLiteral("vol"), QStringLiteral("0.5")});
    if (status != 0)
        return false;
    if (direct)
        return true;
    if (suffix == QLatin1String("mp3"))
        return lame(target, path, {});
    const QString codec = suffix == QLatin1String("opus") ? QStringLiteral("libopus")
                          : suffix == QLatin1String("wv")  ? QStringLiteral("wavpack")
                          : suffix == QLatin1String("wma") ? QStringLiteral("wmav2")
                                                           : QStringLiteral("aac");
    return ffmpeg(target, path, codec);
}

bool lame(const QString &wav, const QString &mp3, const QStringList &options)
{
    return audioFixtures::run(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + options + QStringList{wav, mp3}) == 0;
}

bool ffmpeg(const QString &input, const QString &output, const QString &codec)
{
    return audioFixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                               input, QStringLiteral("-c:a"), codec, output})
           == 0;
}

int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace engineFixtures
