#pragma once

#include "decoder.h"

#include <memory>
#include <string>

class pluginLoader;

// Finds the decoder for a file: the built-in decoders by the file's content first, then each
// plug-in in load order.
namespace decoderProbe {

// Returns null and sets error to a BASS error code when nothing can decode the file.
std::unique_ptr<decoder> open(const std::string &path, pluginLoader &plugins, int &error);

} // namespace decoderProbe
