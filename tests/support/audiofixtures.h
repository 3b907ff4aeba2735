#pragma once

#include <QString>
#include <QStringList>

// Real audio files made at test time with the command-line tools scripts/deps installs.
namespace audioFixtures {

// A sine tone of the given length, frequency, rate and channel count, encoded by the file's
// suffix (wav, aiff, mp3, ogg, flac, opus, m4a, wv, tta, wma, spx, oga for FLAC in Ogg). Returns
// false and prints the tool's output when a tool fails.
bool makeTone(const QString &path, double seconds, int frequency = 440, int rate = 44100, int channels = 2);

// Runs a program and returns its exit status (-1 when it cannot start).
int run(const QString &program, const QStringList &arguments);

} // namespace audioFixtures
