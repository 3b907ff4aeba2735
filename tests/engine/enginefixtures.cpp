/*
 * Test helpers that start external programs with fork and execvp and use them to generate audio
 * fixtures. launch is the one place where a child process is created. childProgram keeps one
 * running child per object and reaps it on stop, while run waits for its child and returns the
 * exit status. makeTone and makeSweep have sox synthesise the sound, then pass formats that sox
 * does not write here to lame, opusenc or ffmpeg through a temporary WAV.
 */
#include "enginefixtures.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace engineFixtures {

namespace {

// Forks and executes the program; the child first sends its output to the file and sets the
// variables. Everything the child needs is prepared before the fork.
pid_t launch(const QString &program, const QStringList &arguments, const QString &output,
             const QList<QPair<QByteArray, QByteArray>> &variables)
{
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    // argv points into the buffers held by words, so words must live until execvp; both last until
    // this function returns.
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray target = QFile::encodeName(output);
    const pid_t child = fork();
    if (child == 0) {
        if (!target.isEmpty()) {
            const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Only the child's standard output is redirected; its standard error stays shared with
            // the test.
            dup2(fd, 1);
        }
        for (const auto &variable : variables)
            setenv(variable.first.constData(), variable.second.constData(), 1);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; 127 is then the exit status that run reports.
        _exit(127);
    }
    return child;
}

} // namespace

bool childProgram::start(const QString &program, const QStringList &arguments, const QString &output,
                         const QList<QPair<QByteArray, QByteArray>> &variables)
{
    // Starting again first ends and reaps the previous child, so one object never leaves an
    // earlier child behind.
    stop();
    pid = launch(program, arguments, output, variables);
    return pid > 0;
}

void childProgram::stop(int signal)
{
    if (pid <= 0)
        return;
    kill(pid, signal);
    // waitpid reaps the child so it does not stay as a zombie; pid -1 then marks that there is no
    // child.
    waitpid(pid, nullptr, 0);
    pid = -1;
}

int run(const QString &program, const QStringList &arguments)
{
    const pid_t child = launch(program, arguments, QString(), {});
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal. Otherwise run returns
    // the real exit code, for example 127 when the program could not be executed.
    if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    if (WEXITSTATUS(status) != 0)
        qWarning() << program << arguments << "exited with" << WEXITSTATUS(status);
    return WEXITSTATUS(status);
}

bool makeTone(const QString &path, double seconds, int frequency, int rate, int channels)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // sox picks its output format from the suffix. The suffix is lowercased first, so "A.FLAC" is
    // written directly too.
    const bool direct = suffix == QLatin1String("wav") || suffix == QLatin1String("aiff") ||
                        suffix == QLatin1String("ogg") || suffix == QLatin1String("flac");
    QTemporaryDir tmp;
    // The temporary WAV lives in tmp, which is removed when the function returns, after the
    // encoder has read it.
    const QString target = direct ? path : tmp.filePath(QStringLiteral("tone.wav"));
    if (run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
             QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), target, QStringLiteral("synth"),
             QString::number(seconds), QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"),
             QStringLiteral("0.5")}) != 0)
        return false;
    if (direct)
        return true;
    if (suffix == QLatin1String("mp3"))
        return lame(target, path, {});
    if (suffix == QLatin1String("opus"))
        return run(QStringLiteral("opusenc"), {QStringLiteral("--quiet"), target, path}) == 0;
    // Any other suffix, such as m4a, becomes AAC through ffmpeg.
    return ffmpeg(target, path, QStringLiteral("aac"));
}

bool makeSweep(const QString &path, double seconds, int rate, int channels)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QTemporaryDir tmp;
    const bool direct =
        suffix == QLatin1String("wav") || suffix == QLatin1String("ogg") || suffix == QLatin1String("flac");
    const QString target = direct ? path : tmp.filePath(QStringLiteral("sweep.wav"));
    const int status = run(QStringLiteral("sox"),
                           {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                            QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), target,
                            QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                            QStringLiteral("100-5000"), QStringLiteral("vol"), QStringLiteral("0.5")});
    if (status != 0)
        return false;
    if (direct)
        return true;
    if (suffix == QLatin1String("mp3"))
        return lame(target, path, {});
    // Only the codec varies with the suffix here; ffmpeg still chooses the container from the
    // output file name.
    const QString codec = suffix == QLatin1String("opus")  ? QStringLiteral("libopus")
                          : suffix == QLatin1String("wv")  ? QStringLiteral("wavpack")
                          : suffix == QLatin1String("wma") ? QStringLiteral("wmav2")
                                                           : QStringLiteral("aac");
    return ffmpeg(target, path, codec);
}

bool lame(const QString &wav, const QString &mp3, const QStringList &options)
{
    return run(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + options + QStringList{wav, mp3}) == 0;
}

bool ffmpeg(const QString &input, const QString &output, const QString &codec)
{
    return run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-i"), input, QStringLiteral("-c:a"), codec, output}) == 0;
}

int openDescriptors()
{
    // Each open descriptor is an entry in /proc/self/fd. System is needed to list the entries
    // pointing at sockets or pipes, which appear as dangling links.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace engineFixtures
