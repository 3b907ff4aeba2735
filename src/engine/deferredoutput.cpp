/*
 * Makes the output on a thread started in the constructor. made() joins that thread once, through
 * call_once, and uses a silent output when the maker returned null. Every method then forwards to
 * the output that was made.
 */
#include "deferredoutput.h"

#include "nulloutput.h"

deferredOutput::deferredOutput(maker make)
    : making([this, make = std::move(make)] { output = make(); })
{}

deferredOutput::~deferredOutput()
{
    // Joining here keeps the making thread from outliving this object and writing to output after
    // it is gone.
    made();
}

audioOutput &deferredOutput::made()
{
    std::call_once(joined, [this] {
        making.join();
        if (!output)
            output = std::make_unique<nullOutput>();
    });
    return *output;
}

void deferredOutput::lock()
{
    made().lock();
}

void deferredOutput::unlock()
{
    made().unlock();
}

int deferredOutput::play(engineStream &stream)
{
    return made().play(stream);
}

void deferredOutput::pause(engineStream &stream)
{
    made().pause(stream);
}

void deferredOutput::resume(engineStream &stream)
{
    made().resume(stream);
}

bool deferredOutput::seek(engineStream &stream, uint64_t frame)
{
    return made().seek(stream, frame);
}

uint64_t deferredOutput::position(engineStream &stream)
{
    return made().position(stream);
}

void deferredOutput::release(engineStream &stream)
{
    made().release(stream);
}
