#ifndef RUVO_PLUGININTERFACE_H
#define RUVO_PLUGININTERFACE_H

/*
 * The interface between Ruvo's audio engine and a decoder plug-in: the only header a plug-in
 * includes. A plug-in is a shared library in the program's "ext" directory that exports one C
 * function, ruvoPluginEntry, returning a description that stays valid while the library is loaded:
 * the formats it decodes (display name and ";"-separated "*.ext" patterns, shown to the user as
 * they are) and its decoder table.
 *
 * The engine tries its own decoders first, then each plug-in in load order, calling open() until
 * one accepts the file; open() must refuse quickly (return NULL) for a file it does not decode.
 * Decoded audio is interleaved signed 16-bit native-endian PCM, channels in the WAVE order (front
 * left, front right, centre, LFE, back left, back right, side left, side right). A decoder is used
 * by one thread at a time, but different decoders of one plug-in may run on different threads.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RUVO_PLUGIN_VERSION 1
#define RUVO_PLUGIN_ENTRY "ruvoPluginEntry"

#if defined(__GNUC__)
#define RUVO_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define RUVO_PLUGIN_EXPORT
#endif

typedef struct ruvoPluginFormat
{
    const char *name; /* for example "FLAC" */
    const char *exts; /* for example "*.flac;*.fla" */
} ruvoPluginFormat;

typedef struct ruvoStreamInfo
{
    uint32_t rate;     /* frames per second */
    uint32_t channels; /* 1 or more */
    uint64_t frames;   /* exact length */
} ruvoStreamInfo;

typedef struct ruvoDecoderTable
{
    /* Opens the file (a local 8-bit path); NULL when this plug-in does not decode it. */
    void *(*open)(const char *path);
    /* Fills the stream's format and exact length; 0 on success. */
    int (*info)(void *decoder, ruvoStreamInfo *info);
    /* Reads up to frames frames; returns the number read, 0 at the end, negative on an error. */
    long (*read)(void *decoder, int16_t *buffer, long frames);
    /* Moves so that the next read starts exactly at the frame; 0 on success. */
    int (*seek)(void *decoder, uint64_t frame);
    void (*close)(void *decoder);
} ruvoDecoderTable;

typedef struct ruvoPlugin
{
    uint32_t version; /* RUVO_PLUGIN_VERSION */
    uint32_t formatCount;
    const ruvoPluginFormat *formats;
    const ruvoDecoderTable *decoder;
} ruvoPlugin;

typedef const ruvoPlugin *(*ruvoPluginEntryFunction)(void);

/* What each plug-in defines. */
RUVO_PLUGIN_EXPORT const ruvoPlugin *ruvoPluginEntry(void);

/* Vorbis and Opus streams carry their channels in the Vorbis order (front left, centre, front
 * right, ...); this puts one frame of up to eight channels in the WAVE order in place. */
static inline void ruvoVorbisToWaveOrder(int16_t *frame, uint32_t channels)
{
    static const unsigned char order3[] = {0, 2, 1};
    static const unsigned char order5[] = {0, 2, 1, 3, 4};
    static const unsigned char order6[] = {0, 2, 1, 5, 3, 4};
    static const unsigned char order7[] = {0, 2, 1, 6, 5, 3, 4};
    static const unsigned char order8[] = {0, 2, 1, 7, 5, 6, 3, 4};
    const unsigned char *order = 0;
    int16_t copy[8];
    uint32_t i;
    switch (channels) {
    case 3:
        order = order3;
        break;
    case 5:
        order = order5;
        break;
    case 6:
        order = order6;
        break;
    case 7:
        order = order7;
        break;
    case 8:
        order = order8;
        break;
    default:
        return;
    }
    for (i = 0; i < channels; ++i)
        copy[i] = frame[i];
    for (i = 0; i < channels; ++i)
        frame[i] = copy[order[i]];
}

#ifdef __cplusplus
}
#endif

#endif
