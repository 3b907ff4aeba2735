#pragma once

// The audio engine's C-style interface. The playback controller, the import worker and the tag
// reader call only these functions. Handles are 32-bit values, 0 meaning none; lengths and
// positions are bytes of 16-bit interleaved PCM at the stream's own rate and channel count.
// Every function may be called from any thread; the last error code is kept per calling thread.

#include <cstdint>

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int BOOL;
typedef DWORD HSTREAM;
typedef DWORD HPLUGIN;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define BASS_ATTRIB_VOL 2
#define BASS_POS_BYTE 0

#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_PAUSED 3

// Error codes (0 = the last call succeeded).
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_FILEOPEN 2
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_FORMAT 6
#define BASS_ERROR_POSITION 7
#define BASS_ERROR_INIT 8
#define BASS_ERROR_START 9
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_ILLTYPE 19
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_NOPLAY 24
#define BASS_ERROR_NOTAVAIL 37
#define BASS_ERROR_DECODE 38
#define BASS_ERROR_FILEFORM 41
#define BASS_ERROR_VERSION 43
#define BASS_ERROR_UNKNOWN -1

// One format a plug-in decodes: its display name and its ";"-separated "*.ext" patterns.
typedef struct BASS_PLUGINFORM
{
    const char *name;
    const char *exts;
} BASS_PLUGINFORM;

typedef struct BASS_PLUGININFO
{
    DWORD formatc;
    const BASS_PLUGINFORM *formats;
} BASS_PLUGININFO;

extern "C" {

BOOL BASS_Init(int device, DWORD freq, DWORD flags, void *win, void *clsid);
BOOL BASS_Free(void);
int BASS_ErrorGetCode(void);

HPLUGIN BASS_PluginLoad(const char *file, DWORD flags);
const BASS_PLUGININFO *BASS_PluginGetInfo(HPLUGIN handle);

HSTREAM BASS_StreamCreateFile(BOOL mem, const void *file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float *value);

// Our own addition for the tag reader: the file a stream was created from, as the local 8-bit
// path given to BASS_StreamCreateFile; null for an unknown handle. The text is the calling
// thread's own copy: it stays valid until that thread calls again, even if the stream is freed.
const char *RUVO_StreamGetFile(HSTREAM handle);

} // extern "C"
