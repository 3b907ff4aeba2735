/*
 * Holds the one engine instance, created on first use. start and stop switch the output and the
 * plug-ins on and off. release detaches a stream, checking once before and once after taking the
 * output's lock.
 */
#include "enginecore.h"

#include "enginestream.h"
#include "lazyoutput.h"
#include "nulloutput.h"
#include "pulseoutput.h"

#include <cstdlib>
#include <cstring>

engineCore &engineCore::instance()
{
    static engineCore core;
    return core;
}

void engineCore::start(int device)
{
    const char *mode = std::getenv("RUVO_AUDIO");
    // The environment setting comes before the device: null:fast and null both pick the silent
    // clock even for a non-zero device.
    if (mode && std::strcmp(mode, "null:fast") == 0)
        output = std::make_unique<nullOutput>(fastClockSpeed);
    else if (device == 0 || (mode && std::strcmp(mode, "null") == 0))
        output = std::make_unique<nullOutput>();
    else
        output = std::make_unique<lazyOutput>(&pulseOutput::connect);
    initialised = true;
}

void engineCore::stop()
{
    // Every stream is detached before the output is destroyed, and the plug-ins are unloaded last.
    for (const auto &stream : streams.takeAll())
        release(*stream);
    output.reset();
    plugins.unloadAll();
    initialised = false;
}

void engineCore::release(engineStream &stream)
{
    if (!stream.attached.load())
        return;
    outputLocker locked(output.get());
    // Checked again under the lock, because another thread may have detached the stream between
    // the first look and the lock.
    if (stream.attached.load()) {
        output->release(stream);
        stream.attached = false;
    }
}
