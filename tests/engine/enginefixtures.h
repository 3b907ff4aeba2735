#pragma once

#include "engine/engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Audio files for the engine tests, made at test time with sox, lame and ffmpeg.
namespace engineFixtures {

// A sine sweep from 100 Hz to 5 kHz: no two stretches of it look alike, so a seek that lands on
// the wrong frame shows up when the samples are compared.
bool makeSweep(const QString &path, double seconds, int rate = 44100, int channels = 2);

// Encodes a WAV file with lame, adding the given options (e.g. "-V", "2", "-t").
bool lame(const QString &wav, const QString &mp3, const QStringList &options);

// Encodes a file with ffmpeg's encoder of the given name.
bool ffmpeg(const QString &input, const QString &output, const QString &codec);

// The number of open file descriptors of this process.
int openDescriptors();

} // namespace engineFixtures

// Frees a stream at the end of a scope, also when a check fails halfway.
class streamHolder
{
public:
    explicit streamHolder(HSTREAM handle) : handle(handle) {}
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
