/*
 * FcInit runs on a thread from construction; wait() or destruction joins it.
 */
#include "app/fontwarmup.h"

#include <fontconfig/fontconfig.h>

fontWarmUp::fontWarmUp()
    : reader([] { FcInit(); })
{}

fontWarmUp::~fontWarmUp()
{
    wait();
}

void fontWarmUp::wait()
{
    if (reader.joinable())
        reader.join();
}
