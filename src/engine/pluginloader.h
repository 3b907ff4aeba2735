#pragma once

#include "decoder.h"
#include "engine.h"
#include "plugininterface.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The loaded decoder plug-ins, in load order.
class pluginLoader
{
public:
    ~pluginLoader();

    // Loads the shared library at the path; a relative path is taken from the program's own
    // directory, so "ext/x.so" works whatever the working directory is. Returns 0 and sets the
    // error code when the file is missing, is not a plug-in or is loaded already.
    HPLUGIN load(const char *file, int &error);
    const BASS_PLUGININFO *info(HPLUGIN handle);
    // Offers the file to each plug-in in load order; the first that accepts it decodes it.
    std::unique_ptr<decoder> open(const std::string &path);
    void unloadAll();

    // The directory that holds the running executable.
    static std::string applicationDirectory();

private:
    struct plugin
    {
        HPLUGIN handle = 0;
        void *library = nullptr;
        const ruvoPlugin *description = nullptr;
        std::vector<BASS_PLUGINFORM> forms;
        BASS_PLUGININFO info = {};
    };

    std::mutex mutex;
    std::vector<std::unique_ptr<plugin>> plugins;
    HPLUGIN nextHandle = 1;
};
