// What the processor offers the pixel loops, read once through CPUID: the
// widest vector form the loops may use, whether long rows are copied with the
// processor's string move, and the size from which whole-image copies write
// past the caches with streaming stores (timed by a trial copy where the
// processor reports an outsized cache).
//
// Both are choices of speed only: every form gives the same bytes. Tests force
// each form in turn through the overrides.
#pragma once

#include <cstddef>

// The 256- and 512-bit forms are compiled per function (target attributes) on
// x86 builds that have SSE2 as their base, and chosen at run time.
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__) && defined(__SSE2__)
#define KORVO_WIDE_VECTOR_FORMS 1
#else
#define KORVO_WIDE_VECTOR_FORMS 0
#endif

// The string move (rep movsb) is written as inline assembly for x86 builds.
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#define KORVO_STRING_MOVES 1
#else
#define KORVO_STRING_MOVES 0
#endif

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// Vector forms of the pixel loops, narrowest first.
enum MemImgVectorForm {
    MEMIMG_VECTOR_BASE = 0,   // the forms the build targets (SSE2 on x86)
    MEMIMG_VECTOR_AVX2 = 1,   // 256-bit integer vectors, where the processor and the system have them
    MEMIMG_VECTOR_AVX512 = 2, // 512-bit integer vectors with byte and word lanes (AVX-512 F, BW, VL), likewise
};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The caches the processor reports (0 where it reports nothing).
struct MemImgCacheFacts {
    size_t lastLevelBytes;    // the largest data or unified cache
    int lastLevel;            // its level (1..3)
};

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// 1 when the processor and the system can run a vector form.
int MemImgVectorFormSupported(int form);

// The vector form the loops use: the widest supported one unless forced.
int CurrentMemImgVectorForm();

// Force a supported vector form, or follow the processor again (-1); 0 (and
// no change) for a form this processor cannot run.
int SetMemImgVectorFormOverride(int form);

// 1 when long rows are copied with the string move: the processor says its
// string moves are fast (ERMS) and has no 256-bit vectors, unless forced.
int MemImgStringMovesEnabled();

// Force the string move on (1) or off (0), or follow the processor again (-1).
void SetMemImgStringMoveOverride(int mode);

// The caches the processor reports.
MemImgCacheFacts ReadMemImgCacheFacts();

// Copies whose destination holds at least this many bytes use streaming
// stores: from a quarter of the last-level cache (at least 1 MB); where the
// processor reports a cache of more than 128 MB, which no one processor's
// copies run from, from 1 MB when a trial copy of a screen's size (run once, the
// first time this is asked) streams faster than it copies plainly, else from 8 MB.
size_t MemImgStreamingBytes();

// 1 when a copy into a destination of this many bytes uses streaming stores.
int MemImgCopyStreams(size_t bytes);

// The streaming size this processor would choose if it reported a last-level
// cache of this many bytes (0: none), for the benchmark's simulated reports.
size_t ChooseMemImgStreamingBytes(size_t lastLevelBytes);

// Force the streaming size (1 streams everything, SIZE_MAX nothing), or follow the processor again (0).
void SetMemImgStreamingBytesOverride(size_t bytes);

}  // namespace Korvo
