/*
 * Keeps the loaded plug-in libraries in load order, each with its handle and a BASS-style copy of
 * its format list. load resolves and checks a library before adding it, and info finds a format
 * list by handle. open tries each plug-in's decoder until one accepts the file, and unloadAll
 * closes every library. A mutex guards the list, but loading a library and the plug-ins' open
 * calls run outside it.
 */
#include "pluginloader.h"

#include "plugindecoder.h"

#include <climits>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

pluginLoader::~pluginLoader()
{
    unloadAll();
}

std::string pluginLoader::applicationDirectory()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the returned size alone marks where the path ends.
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (size <= 0)
        return std::string(".");
    const std::string exe(buffer, static_cast<size_t>(size));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

HPLUGIN pluginLoader::load(const char *file, int &error)
{
    if (!file || !*file) {
        error = BASS_ERROR_FILEOPEN;
        return 0;
    }
    std::string path(file);
    // A relative name is taken from the executable's directory: "ext/a.so" beside /x/bin/app
    // becomes /x/bin/ext/a.so.
    if (path.front() != '/')
        path = applicationDirectory() + '/' + path;
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = BASS_ERROR_FILEOPEN;
        return 0;
    }
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error = BASS_ERROR_FILEFORM;
        return 0;
    }
    auto entry = reinterpret_cast<ruvoPluginEntryFunction>(dlsym(library, RUVO_PLUGIN_ENTRY));
    const ruvoPlugin *description = entry ? entry() : nullptr;
    // A library without the entry function, a description or a decoder table, or one with a
    // non-zero count but no format list, is refused as the wrong format.
    if (!description || (description->formatCount > 0 && !description->formats) || !description->decoder) {
        dlclose(library);
        error = BASS_ERROR_FILEFORM;
        return 0;
    }
    if (description->version != RUVO_PLUGIN_VERSION) {
        dlclose(library);
        error = BASS_ERROR_VERSION;
        return 0;
    }

    // Only now is the list locked; dlopen and the entry call above ran without the mutex.
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto &loaded : plugins) {
        // dlopen hands out the same library again for the same file, under any path to it.
        if (loaded->library == library) {
            dlclose(library);
            error = BASS_ERROR_ALREADY;
            return 0;
        }
    }
    auto added = std::make_unique<plugin>();
    added->handle = nextHandle++;
    // The handle counter wraps past 0, which means no plug-in.
    if (nextHandle == 0)
        nextHandle = 1;
    added->library = library;
    added->description = description;
    for (uint32_t i = 0; i < description->formatCount; ++i)
        added->forms.push_back({description->formats[i].name ? description->formats[i].name : "",
                                description->formats[i].exts ? description->formats[i].exts : ""});
    added->info.formatc = static_cast<DWORD>(added->forms.size());
    // info points into this plugin's own forms. The plugin lives behind a unique_ptr, so growing
    // the list does not move it.
    added->info.formats = added->forms.data();
    const HPLUGIN handle = added->handle;
    plugins.push_back(std::move(added));
    error = BASS_OK;
    return handle;
}

const BASS_PLUGININFO *pluginLoader::info(HPLUGIN handle)
{
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto &loaded : plugins) {
        if (loaded->handle == handle)
            return &loaded->info;
    }
    return nullptr;
}

std::unique_ptr<decoder> pluginLoader::open(const std::string &path)
{
    std::vector<const ruvoDecoderTable *> tables;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto &loaded : plugins)
            tables.push_back(loaded->description->decoder);
    }
    // The plug-ins are tried outside the lock, so slow open calls do not block load or info; the
    // first to accept wins.
    for (const ruvoDecoderTable *table : tables) {
        if (auto opened = pluginDecoder::open(*table, path))
            return opened;
    }
    return nullptr;
}

void pluginLoader::unloadAll()
{
    std::lock_guard<std::mutex> guard(mutex);
    for (const auto &loaded : plugins)
        dlclose(loaded->library);
    plugins.clear();
}
