#include "audiolibraries.h"

#include <dlfcn.h>

namespace {

pulseFunctions pulseTable;
mpg123Functions mpg123Table;
vorbisfileFunctions vorbisfileTable;
sndfileFunctions sndfileTable;

// Opens a library by its soname and finds functions in it. The library stays loaded for the life
// of the process: its threads and callbacks may still be running while the program ends.
class runtimeLibrary
{
public:
    explicit runtimeLibrary(const char *soname)
        : handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    {}

    bool isOpen() const { return handle != nullptr; }

    template<typename Function> bool resolve(Function &function, const char *name)
    {
        function = reinterpret_cast<Function>(dlsym(handle, name));
        return function != nullptr;
    }

private:
    void *handle;
};

} // namespace

#define RUVO_RESOLVE(table, name) &&library.resolve(table.name, #name)
#define RUVO_RESOLVE_PULSE(name) RUVO_RESOLVE(pulseTable, name)
#define RUVO_RESOLVE_MPG123(name) RUVO_RESOLVE(mpg123Table, name)
#define RUVO_RESOLVE_VORBISFILE(name) RUVO_RESOLVE(vorbisfileTable, name)
#define RUVO_RESOLVE_SNDFILE(name) RUVO_RESOLVE(sndfileTable, name)

// Each answer is worked out once, by the first caller; the others wait for it.

bool loadPulse()
{
    static const bool loaded = [] {
        runtimeLibrary library("libpulse.so.0");
        return library.isOpen() RUVO_PULSE_FUNCTIONS(RUVO_RESOLVE_PULSE);
    }();
    return loaded;
}

bool loadMpg123()
{
    static const bool loaded = [] {
        runtimeLibrary library("libmpg123.so.0");
        return library.isOpen() RUVO_MPG123_FUNCTIONS(RUVO_RESOLVE_MPG123);
    }();
    return loaded;
}

bool loadVorbisfile()
{
    static const bool loaded = [] {
        runtimeLibrary library("libvorbisfile.so.3");
        return library.isOpen() RUVO_VORBISFILE_FUNCTIONS(RUVO_RESOLVE_VORBISFILE);
    }();
    return loaded;
}

bool loadSndfile()
{
    static const bool loaded = [] {
        runtimeLibrary library("libsndfile.so.1");
        return library.isOpen() RUVO_SNDFILE_FUNCTIONS(RUVO_RESOLVE_SNDFILE);
    }();
    return loaded;
}

const pulseFunctions &pulse = pulseTable;
const mpg123Functions &mpg123 = mpg123Table;
const vorbisfileFunctions &vorbisfile = vorbisfileTable;
const sndfileFunctions &sndfile = sndfileTable;
