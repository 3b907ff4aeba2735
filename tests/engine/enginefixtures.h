#pragma once

#include "engine/engine.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Audio files for the engine tests, made at test time with sox, lame and ffmpeg.
//
// The tools are started with a plain fork() rather than QProcess: Qt starts a program through a
// clone that shares the parent's memory until exec, which corrupts ThreadSanitizer's records of
// the parent's threads and file descriptors, and these tests run under ThreadSanitizer in CI.
namespace engineFixtures {

// Runs a program and returns its exit status (-1 when it cannot start).
int run(const QString &program, const QStringList &arguments);

// A sine tone at half of full scale, encoded by the file's suffix (wav, aiff, ogg, flac, mp3,
// opus, m4a), like audioFixtures::makeTone.
bool makeTone(const QString &path, double seconds, int frequency = 440, int rate = 44100, int channels = 2);

// A sine sweep from 100 Hz to 5 kHz: no two stretches of it look alike, so a seek that lands on
// the wrong frame shows up when the samples are compared.
bool makeSweep(const QString &path, double seconds, int rate = 44100, int channels = 2);

// Encodes a WAV file with lame, adding the given options (e.g. "-V", "2", "-t").
bool lame(const QString &wav, const QString &mp3, const QStringList &options);

// Encodes a file with ffmpeg's encoder of the given name.
bool ffmpeg(const QString &input, const QString &output, const QString &codec);

// A program running in the background (started with fork() for the reason above) until it is
// stopped or destroyed.
class childProgram
{
public:
    childProgram() = default;
    ~childProgram() { stop(); }
    childProgram(const childProgram &) = delete;
    childProgram &operator=(const childProgram &) = delete;

    // Standard output goes to the file when one is given; the variables are set for the child.
    bool start(const QString &program, const QStringList &arguments, const QString &output = QString(),
               const QList<QPair<QByteArray, QByteArray>> &variables = {});
    // Sends the signal and waits for the program to end.
    void stop(int signal = 15);

private:
    int pid = -1;
};

// The number of open file descriptors of this process.
int openDescriptors();

} // namespace engineFixtures

// Frees a stream at the end of a scope, also when a check fails halfway.
class streamHolder
{
public:
    explicit streamHolder(HSTREAM handle)
        : handle(handle)
    {}
    ~streamHolder()
    {
        if (handle)
            BASS_StreamFree(handle);
    }
    streamHolder(const streamHolder &) = delete;
    streamHolder &operator=(const streamHolder &) = delete;
    operator HSTREAM() const { return handle; }

private:
    HSTREAM handle;
};
