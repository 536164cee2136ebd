// The media-graph conversion run as a bounded call of its own thread.

#include "sound/win32/media_graph_job.h"

#include "core/log/error_log.h"
#include "core/memory/tracked_alloc.h"
#include "sound/decode/wave_chunks.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// How long a caller that ends the application lets the thread release its
// graph, which it does within one of its own steps (ms).
constexpr DWORD kQuitGraceMs = 2000;

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
const char kMediaGraphFailureLogged[] = "";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Free the job and what it still holds
static void ReleaseMediaGraphJob(void *data)
{
    MediaGraphJob *job = static_cast<MediaGraphJob *>(data);
    TrackedFree(job->input);
    TrackedFree(job->pcm.pcm);
    TrackedFree(job);
}

static void RunMediaGraphJob(void *data)
{
    MediaGraphJob *job = static_cast<MediaGraphJob *>(data);
    job->failure = ConvertJobWithMediaGraph(job);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// The input whole
MediaGraphJob *CreateMediaGraphJob(AudioDecodeState *state)
{
    MediaGraphJob *job = static_cast<MediaGraphJob *>(KORVO_TRACKED_ALLOC_ZEROED(sizeof(MediaGraphJob)));
    if (job == nullptr) {
        return nullptr;
    }
    job->input = ReadWholeDecodeInput(state, &job->inputSize);
    if (job->input == nullptr) {
        TrackedFree(job);
        return nullptr;
    }
    return job;
}

void NoteMediaGraphProgress(MediaGraphJob *job)
{
    InterlockedIncrement(&job->progress);
}

// Run the job on its thread: the application's end and a stall both give it up
const char *RunMediaGraphJobBounded(MediaGraphJob *job, AudioDecodeState *state)
{
    BoundedCall call = {job, RunMediaGraphJob, ReleaseMediaGraphJob, &job->givenUp, &job->progress,
                        MediaGraphStallLimitMs, kQuitGraceMs};
    switch (RunBoundedThreadCall(call)) {
    case BoundedCallEnd::NoThread:
        return "メディアグラフでの音声変換用のスレッドの作成に失敗しました";
    case BoundedCallEnd::AppEnded:
        return "MP3変換の途中でソフトが終了しました";
    case BoundedCallEnd::Stalled:
        AppendLogLineFormat("メディアグラフでの音声変換が %d ミリ秒の間進まなかったため中断しました", MediaGraphStallLimitMs);
        return kMediaGraphFailureLogged;
    case BoundedCallEnd::Finished:
        break;
    }
    const char *failure = job->failure;
    if (failure == nullptr) {
        state->memory = job->pcm;
        state->format = job->format;
        std::memset(&job->pcm, 0, sizeof(job->pcm));
    }
    ReleaseMediaGraphJob(job);
    return failure;
}

} // namespace Korvo
