#pragma once

// The engine's last error code, kept per calling thread: the import worker's failures never show
// up in the GUI thread's BASS_ErrorGetCode and the other way round.
namespace lastError {

int get();
void set(int code);

// Sets the code and returns the given failure value, so an API function can end with
// "return lastError::fail(BASS_ERROR_HANDLE, FALSE);".
template<typename T> T fail(int code, T result)
{
    set(code);
    return result;
}

} // namespace lastError
