#pragma once

#include "audiooutput.h"
#include "handletable.h"
#include "pluginloader.h"

#include <memory>
#include <shared_mutex>

class engineStream;

// The engine's process-wide state behind the C API. Every API call holds the lifecycle lock
// shared; BASS_Init and BASS_Free hold it exclusively, so the output and the plug-ins never go
// away under a call in progress.
class engineCore
{
public:
    static engineCore &instance();

    // With the lifecycle lock held exclusively. Picks the output: device 0 or RUVO_AUDIO=null is
    // the silent real-time clock, RUVO_AUDIO=null:fast the same clock many times faster (for
    // tests), anything else the sound server (connected when a stream first plays), or the silent
    // clock when no server answers.
    void start(int device);
    // With the lifecycle lock held exclusively: frees every stream, the output and the plug-ins.
    void stop();

    // Detaches the stream from the output if it is attached. With the lifecycle lock held.
    void release(engineStream &stream);

    std::shared_mutex lifecycle;
    bool initialised = false;
    std::unique_ptr<audioOutput> output;
    handleTable streams;
    pluginLoader plugins;

    // How much faster than real time the clock of RUVO_AUDIO=null:fast runs.
    static constexpr double fastClockSpeed = 100.0;
};
