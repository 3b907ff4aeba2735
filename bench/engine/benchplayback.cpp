// Plays an MP3 through the engine to the sound server and reports the CPU time this process
// spent per minute of audio; then lets mpg123 play the same file to the same server and reports
// its CPU time the same way. Usage: bench_playback file.mp3 (bench/playback.sh makes the file and
// makes sure a server runs).

#include "engine/engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the engine playing the whole file while another thread asks for the state and
// position every pollMs milliseconds.
bool playThroughEngine(const char *file, int pollMs, double &cpu, double &audio)
{
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr))
        return false;
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, file, 0, 0, 0);
    if (!stream)
        return false;
    audio = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    BASS_ChannelPlay(stream, TRUE);
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    }
    rusage after = {};
    getrusage(RUSAGE_SELF, &after);
    cpu = cpuSeconds(after) - cpuSeconds(before);
    BASS_StreamFree(stream);
    BASS_Free();
    return true;
}

// CPU seconds of `mpg123 -q -o pulse file`, or a negative value when it cannot run.
double playThroughMpg123(const char *file)
{
    const pid_t child = fork();
    if (child == 0) {
        execlp("mpg123", "mpg123", "-q", "-o", "pulse", file, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return cpuSeconds(usage);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s file.mp3\n", argv[0]);
        return 2;
    }
    // The ratio compares the engine's own work: its state is looked at every 100 ms. The player's
    // 10 ms position timer costs its own wake-ups on top, shown on a line of its own.
    double engineCpu = 0.0;
    double polledCpu = 0.0;
    double audio = 0.0;
    if (!playThroughEngine(argv[1], 100, engineCpu, audio) || !playThroughEngine(argv[1], 10, polledCpu, audio)) {
        std::fprintf(stderr, "the engine could not play %s (error %d)\n", argv[1], BASS_ErrorGetCode());
        return 1;
    }
    const double minutes = audio / 60.0;
    std::printf("ruvo engine: %.3f CPU s per minute of audio (%.1f s played)\n", engineCpu / minutes, audio);
    std::printf("ruvo engine polled every 10 ms: %.3f CPU s per minute of audio\n", polledCpu / minutes);
    const double mpg123Cpu = playThroughMpg123(argv[1]);
    if (mpg123Cpu < 0.0) {
        std::printf("mpg123 -o pulse: could not run (is the mpg123 package installed?)\n");
        return 0;
    }
    std::printf("mpg123 -o pulse: %.3f CPU s per minute of audio\n", mpg123Cpu / minutes);
    std::printf("ratio engine / mpg123: %.2f (goal <= 1.2)\n", engineCpu / mpg123Cpu);
    return 0;
}
