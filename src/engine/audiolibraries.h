/*
 * Declares a table of function pointers for each of four libraries (the sound server's client, the
 * MPEG decoder, the Ogg Vorbis file reader and libsndfile), the function that loads it, and a
 * read-only reference to it, all from one list of names per library. Each list macro is expanded
 * twice: here with RUVO_FUNCTION_POINTER to make the struct's fields, and in audiolibraries.cpp
 * with a resolver that looks each name up with dlsym. The library headers are included only so
 * that decltype can copy each function's signature; no symbol from them is linked. Callers run the
 * load function, check its answer, then call through the reference.
 */
#pragma once

#include <mpg123.h>
#include <pulse/pulseaudio.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

// The sound server's client library and the decoders' libraries are opened when the engine first
// needs them instead of being linked: a linked library is loaded, with the dozen codec libraries
// behind libpulse and libsndfile, before the program's first line runs, and holds the window back.
//
// Each table holds the functions the engine calls, under their own names (pulse.pa_stream_write).
// Its load function opens the library once, from any thread, and answers whether every function
// was found; the table is usable only after a load that answered true.

#define RUVO_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;

// Adding a name here both declares its field and resolves it at load time. The name must be the
// library's exported symbol exactly, since the same token becomes the field name, the decltype
// operand and the string handed to dlsym. A name the engine calls but that is missing from the
// list fails at compile time, at the call through the table.
#define RUVO_PULSE_FUNCTIONS(F)                                                                                        \
    F(pa_channel_map_init_extend)                                                                                      \
    F(pa_context_connect)                                                                                              \
    F(pa_context_disconnect)                                                                                           \
    F(pa_context_get_state)                                                                                            \
    F(pa_context_new_with_proplist)                                                                                    \
    F(pa_context_set_state_callback)                                                                                   \
    F(pa_context_unref)                                                                                                \
    F(pa_operation_cancel)                                                                                             \
    F(pa_operation_unref)                                                                                              \
    F(pa_proplist_free)                                                                                                \
    F(pa_proplist_new)                                                                                                 \
    F(pa_proplist_sets)                                                                                                \
    F(pa_sample_spec_valid)                                                                                            \
    F(pa_stream_begin_write)                                                                                           \
    F(pa_stream_cancel_write)                                                                                          \
    F(pa_stream_connect_playback)                                                                                      \
    F(pa_stream_cork)                                                                                                  \
    F(pa_stream_disconnect)                                                                                            \
    F(pa_stream_drain)                                                                                                 \
    F(pa_stream_flush)                                                                                                 \
    F(pa_stream_get_latency)                                                                                           \
    F(pa_stream_get_state)                                                                                             \
    F(pa_stream_new_with_proplist)                                                                                     \
    F(pa_stream_set_state_callback)                                                                                    \
    F(pa_stream_set_write_callback)                                                                                    \
    F(pa_stream_unref)                                                                                                 \
    F(pa_stream_writable_size)                                                                                         \
    F(pa_stream_write)                                                                                                 \
    F(pa_threaded_mainloop_free)                                                                                       \
    F(pa_threaded_mainloop_get_api)                                                                                    \
    F(pa_threaded_mainloop_lock)                                                                                       \
    F(pa_threaded_mainloop_new)                                                                                        \
    F(pa_threaded_mainloop_signal)                                                                                     \
    F(pa_threaded_mainloop_start)                                                                                      \
    F(pa_threaded_mainloop_stop)                                                                                       \
    F(pa_threaded_mainloop_unlock)                                                                                     \
    F(pa_threaded_mainloop_wait)                                                                                       \
    F(pa_timeval_add)                                                                                                  \
    F(pa_usec_to_bytes)

// Resolved from libmpg123.so.0. A single name missing from the installed library makes loadMpg123
// answer false, so a name listed but never called can keep every MPEG file from opening.
#define RUVO_MPG123_FUNCTIONS(F)                                                                                       \
    F(mpg123_close)                                                                                                    \
    F(mpg123_delete)                                                                                                   \
    F(mpg123_format)                                                                                                   \
    F(mpg123_format_none)                                                                                              \
    F(mpg123_getformat)                                                                                                \
    F(mpg123_init)                                                                                                     \
    F(mpg123_length)                                                                                                   \
    F(mpg123_new)                                                                                                      \
    F(mpg123_open)                                                                                                     \
    F(mpg123_param)                                                                                                    \
    F(mpg123_rates)                                                                                                    \
    F(mpg123_read)                                                                                                     \
    F(mpg123_scan)                                                                                                     \
    F(mpg123_seek)

// Resolved from libvorbisfile.so.3. The same rule holds: every listed name must be found, or no
// Ogg file is opened by this decoder.
#define RUVO_VORBISFILE_FUNCTIONS(F)                                                                                   \
    F(ov_clear)                                                                                                        \
    F(ov_fopen)                                                                                                        \
    F(ov_info)                                                                                                         \
    F(ov_pcm_seek)                                                                                                     \
    F(ov_pcm_total)                                                                                                    \
    F(ov_read)                                                                                                         \
    F(ov_seekable)

// Resolved from libsndfile.so.1. sf_readf_short is the reader listed because decoders hand on
// signed 16-bit frames, so no other sample format is needed.
#define RUVO_SNDFILE_FUNCTIONS(F)                                                                                      \
    F(sf_close)                                                                                                        \
    F(sf_open)                                                                                                         \
    F(sf_readf_short)                                                                                                  \
    F(sf_seek)

// Each field starts as nullptr and is filled only by the resolver. The resolvers are chained with
// &&, so resolution stops at the first name not found: fields before it hold addresses and fields
// after it stay null. That is why a false answer makes the whole table unusable, not just one
// function.
struct pulseFunctions
{
    // Expands to one declaration per name; for example F(pa_stream_write) becomes
    // decltype(&::pa_stream_write) pa_stream_write = nullptr;. The field has the header's own
    // signature, so a call through it is type-checked like a direct call.
    RUVO_PULSE_FUNCTIONS(RUVO_FUNCTION_POINTER)
};

struct mpg123Functions
{
    RUVO_MPG123_FUNCTIONS(RUVO_FUNCTION_POINTER)
};

struct vorbisfileFunctions
{
    RUVO_VORBISFILE_FUNCTIONS(RUVO_FUNCTION_POINTER)
};

struct sndfileFunctions
{
    RUVO_SNDFILE_FUNCTIONS(RUVO_FUNCTION_POINTER)
};

// Each function answers from a function-local static that is set by a lambda on the first call. A
// failed load is therefore never tried again: a library that is installed later is not picked up
// while the process runs.
bool loadPulse();
bool loadMpg123();
bool loadVorbisfile();
bool loadSndfile();

// These references are bound to the file-local tables in audiolibraries.cpp. The engine can only
// read the tables; the load functions are the only writers. Reading a field before a load that
// answered true gives nullptr, or a partly filled table after a false one.
extern const pulseFunctions &pulse;
extern const mpg123Functions &mpg123;
extern const vorbisfileFunctions &vorbisfile;
extern const sndfileFunctions &sndfile;
