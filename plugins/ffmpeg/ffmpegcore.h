#ifndef RUVO_FFMPEGCORE_H
#define RUVO_FFMPEGCORE_H

// What the FFmpeg plug-in finds in its decoding library, "ffmpeg/ruvoffmpegcore.so" beside it.

#include "plugininterface.h"

#define RUVO_FFMPEG_CORE_FILE "ffmpeg/ruvoffmpegcore.so"
#define RUVO_FFMPEG_CORE_ENTRY "ruvoFfmpegDecoder"

typedef const ruvoDecoderTable *(*ruvoFfmpegCoreEntry)(void);

extern "C" RUVO_PLUGIN_EXPORT const ruvoDecoderTable *ruvoFfmpegDecoder(void);

// How many packets the library's decoders have been given so far, for tests that check how much
// an open or a seek decodes.
extern "C" RUVO_PLUGIN_EXPORT uint64_t ruvoFfmpegPacketsDecoded(void);

#endif
