#ifndef RUVO_FFMPEGCORE_H
#define RUVO_FFMPEGCORE_H

// What the FFmpeg plug-in finds in its decoding library, "ffmpeg/ruvoffmpegcore.so" beside it.

#include "plugininterface.h"

#define RUVO_FFMPEG_CORE_FILE "ffmpeg/ruvoffmpegcore.so"
#define RUVO_FFMPEG_CORE_ENTRY "ruvoFfmpegDecoder"

typedef const ruvoDecoderTable *(*ruvoFfmpegCoreEntry)(void);

extern "C" RUVO_PLUGIN_EXPORT const ruvoDecoderTable *ruvoFfmpegDecoder(void);

#endif
