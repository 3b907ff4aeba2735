/*
 * Stores one error code per thread, starting at 0.
 */
#include "lasterror.h"

namespace lastError {

namespace {
thread_local int code = 0;
}

int get()
{
    return code;
}

void set(int value)
{
    code = value;
}

} // namespace lastError
