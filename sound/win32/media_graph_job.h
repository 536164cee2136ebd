// One media-graph conversion, run on a thread of its own so that a graph the
// platform never finishes building or running cannot hold the caller
// (core/threads/win32/bounded_thread_call.h): the caller pumps messages and
// watches the conversion's progress, and gives up on it once the application
// ends or it makes no progress for a while. A thread given up on keeps the job
// until it ends, if it ever does, and frees it then.
#pragma once

#include "core/threads/win32/bounded_thread_call.h" // MediaGraphStallLimitMs: the longest time without progress
#include "sound/decode/sound_decode.h"
#include "sound/wave_format.h"

#include <windows.h>

#include <atomic>

namespace Korvo {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
struct MediaGraphJob {
    LONG givenUp;          // 1 once the caller stopped waiting: the thread stops
    LONG progress;         // changes with every step and every sample
    unsigned char *input;  // the file's bytes, whole
    int inputSize;
    MemoryPcmReaderState pcm; // the decoded PCM; the caller takes it on success
    SoundWaveFormat format;
    const char *failure;   // null, or the log text of the failure
};

// The conversion the thread runs (graph built, run, released); null, or the failure's log text
const char *ConvertJobWithMediaGraph(MediaGraphJob *job);

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
// Graph builds under way, and the most seen at once: builds take turns.
extern std::atomic<int> MediaGraphBuildsUnderWay;
extern std::atomic<int> MediaGraphBuildsAtOnceMost;
// Renderers of the platform's that conversions' graphs came to hold (the
// library connects its own null renderer, and no other may be built)
extern std::atomic<int> PlatformRenderersBuilt;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// A job over the state's input, read whole; null when it cannot be made
MediaGraphJob *CreateMediaGraphJob(AudioDecodeState *state);
// The failure text of a failure already logged.
extern const char kMediaGraphFailureLogged[];

// Run the job on its thread and wait within the bounds; null on success (the
// PCM and format go to the state), or the failure's log text. The job is the
// thread's alone afterwards
const char *RunMediaGraphJobBounded(MediaGraphJob *job, AudioDecodeState *state);
// Count a step of the conversion
void NoteMediaGraphProgress(MediaGraphJob *job);

} // namespace Korvo
