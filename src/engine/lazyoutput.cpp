/*
 * Makes the output on the first call to any method rather than at construction. call_once makes
 * concurrent first calls wait for a single run of the maker, and a null result becomes the silent
 * output.
 */
#include "lazyoutput.h"

#include "nulloutput.h"

lazyOutput::lazyOutput(maker make)
    : make(std::move(make))
{}

audioOutput &lazyOutput::made()
{
    std::call_once(making, [this] {
        output = make();
        if (!output)
            output = std::make_unique<nullOutput>();
    });
    return *output;
}

void lazyOutput::lock()
{
    // Even taking the lock makes the output, so the first locked call may connect.
    made().lock();
}

void lazyOutput::unlock()
{
    made().unlock();
}

int lazyOutput::play(engineStream &stream)
{
    return made().play(stream);
}

void lazyOutput::pause(engineStream &stream)
{
    made().pause(stream);
}

void lazyOutput::resume(engineStream &stream)
{
    made().resume(stream);
}

bool lazyOutput::seek(engineStream &stream, uint64_t frame)
{
    return made().seek(stream, frame);
}

uint64_t lazyOutput::position(engineStream &stream)
{
    return made().position(stream);
}

void lazyOutput::release(engineStream &stream)
{
    made().release(stream);
}

void lazyOutput::volumeChanged(engineStream &stream)
{
    made().volumeChanged(stream);
}
