#include "tags/tags.h"

#include "tags/tagfile.h"
#include "tags/tagformat.h"

#include <string>

// The import worker calls this on its own thread while the GUI thread plays: the only state is the
// per-thread result buffer, and the engine's handle table is behind its own lock.
extern "C" const char *TAGS_Read(DWORD handle, const char *format)
{
    thread_local std::string result;
    const char *path = RUVO_StreamGetFile(handle);
    if (!path || !format)
        return nullptr;
    const tagFile tags(path);
    result = tagFormat::expand(format,
                               [&tags](std::string_view code, std::string &value) { return tags.value(code, value); });
    return result.c_str();
}
