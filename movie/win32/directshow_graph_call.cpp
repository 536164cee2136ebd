// The calls into a movie's filter graph that can wait (run, pause, the loop's
// restart, stop and release), each made as a bounded call on a thread of its
// own (core/threads/win32/bounded_thread_call.h): the platform's graph may
// never return from one (its stop waits for a streaming thread of its parser,
// which may wait for data that never comes), and no call on a movie may hold
// the caller, its deletion or the library's end beyond the bound.
//
// The graph's last references are dropped only on such a thread: a call holds
// references of its own (dropped by the caller, while the movie still holds
// its own, or on the thread once a call given up on returns), and the close
// hands the movie's references to its thread. A call given up on leaves the
// movie without its graph, which the threads release when they end, if they
// ever do.

#include "movie/win32/movie_graph.h"

#include "core/memory/tracked_alloc.h"
#include "core/threads/win32/bounded_thread_call.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
int MovieGraphCallLimitMs = 5000;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// One call: the interfaces it uses, held by its own references (the close:
// the movie's, handed over), and what it found.
struct MovieGraphCall {
    LONG givenUp;
    LONG ran; // 1 once the thread has made the call
    MovieGraphCommand command;
    MovieGraph graph;
    HRESULT result;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

template <typename T>
static T *Referenced(void *field)
{
    T *object = static_cast<T *>(field);
    if (object != nullptr) {
        object->AddRef();
    }
    return object;
}

template <typename T>
static void ReleaseHeld(T *&object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// What the thread runs
static void RunMovieGraphCall(void *data)
{
    MovieGraphCall *call = static_cast<MovieGraphCall *>(data);
    InterlockedExchange(&call->ran, 1);
    switch (call->command) {
    case MovieGraphCommand::Run:
        call->result = call->graph.control->Run();
        break;
    case MovieGraphCommand::Pause:
        call->result = call->graph.control->Pause();
        break;
    case MovieGraphCommand::Restart: {
        // Stopped first, the graph seeks with its streams at rest. Seeking a
        // running graph flushes and seeks its parser once for each renderer,
        // after which Wine's parser leaves the sound stream's thread waiting
        // for data that never comes; the graph's next stop (the movie's
        // deletion) waited for that thread for ever.
        LONGLONG start = 0;
        call->graph.control->Stop();
        call->graph.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        call->result = call->graph.control->Run();
        break;
    }
    case MovieGraphCommand::Close:
        call->result = call->graph.control->Stop();
        ReleaseMovieGraph(&call->graph);
        break;
    case MovieGraphCommand::LetGo:
        ReleaseMovieGraph(&call->graph);
        break;
    }
}

// Whether the call takes the movie's own references over
static bool TakesTheGraph(MovieGraphCommand command)
{
    return command == MovieGraphCommand::Close || command == MovieGraphCommand::LetGo;
}

// Free a call given up on (on its thread, once the call has returned) or never
// made. The movie's graph handed to a call never made is left as it stands:
// dropped here, its last references could wait on the caller's thread.
static void ReleaseMovieGraphCall(void *data)
{
    MovieGraphCall *call = static_cast<MovieGraphCall *>(data);
    if (InterlockedCompareExchange(&call->ran, 0, 0) != 0 || !TakesTheGraph(call->command)) {
        ReleaseMovieGraph(&call->graph);
    }
    TrackedFree(call);
}

static const char *CommandName(MovieGraphCommand command)
{
    switch (command) {
    case MovieGraphCommand::Run: return "再生";
    case MovieGraphCommand::Pause: return "一時停止";
    case MovieGraphCommand::Restart: return "先頭からの再生";
    case MovieGraphCommand::Close: return "停止と解放";
    case MovieGraphCommand::LetGo: return "解放";
    }
    return "";
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void ReleaseMovieGraph(MovieGraph *graph)
{
    ReleaseHeld(graph->events);
    ReleaseHeld(graph->audio);
    ReleaseHeld(graph->seeking);
    ReleaseHeld(graph->control);
    ReleaseHeld(graph->builder);
    if (graph->temporaryCopy) {
        // The graph read the copy: it goes once the graph has let it go.
        DeleteFileW(graph->widePath);
        graph->temporaryCopy = 0;
    }
}

void PutMovieGraph(MovieHandleRecord *record, const MovieGraph &graph)
{
    record->graphBuilder = graph.builder;
    record->mediaControl = graph.control;
    record->mediaSeeking = graph.seeking;
    record->basicAudio = graph.audio;
    record->mediaEvent = graph.events;
    record->temporaryCopy = graph.temporaryCopy;
    std::memcpy(record->widePath, graph.widePath, sizeof(record->widePath));
}

void TakeMovieGraph(MovieHandleRecord *record, MovieGraph *graph)
{
    graph->builder = static_cast<IGraphBuilder *>(record->graphBuilder);
    graph->control = static_cast<IMediaControl *>(record->mediaControl);
    graph->seeking = static_cast<IMediaSeeking *>(record->mediaSeeking);
    graph->audio = static_cast<IBasicAudio *>(record->basicAudio);
    graph->events = static_cast<IMediaEvent *>(record->mediaEvent);
    graph->temporaryCopy = record->temporaryCopy;
    std::memcpy(graph->widePath, record->widePath, sizeof(graph->widePath));
    PutMovieGraph(record, MovieGraph{});
    record->renderer = nullptr; // the graph held it
    if (record->pixelsBorrowed) {
        record->frameImage.pixels = nullptr;
        record->pixelsBorrowed = 0;
    }
}

int CallMovieGraph(MovieHandleRecord *record, MovieGraphCommand command)
{
    if (record->mediaControl == nullptr) {
        return -1;
    }
    MovieGraphCall *call = static_cast<MovieGraphCall *>(KORVO_TRACKED_ALLOC_ZEROED(sizeof(MovieGraphCall)));
    if (call == nullptr) {
        return -1;
    }
    call->command = command;
    if (TakesTheGraph(command)) {
        TakeMovieGraph(record, &call->graph);
    } else {
        call->graph.control = Referenced<IMediaControl>(record->mediaControl);
        call->graph.seeking = Referenced<IMediaSeeking>(record->mediaSeeking);
    }
    BoundedCall bounded = {call, RunMovieGraphCall, ReleaseMovieGraphCall, &call->givenUp, nullptr,
                           MovieGraphCallLimitMs, 0, 1};
    switch (RunBoundedThreadCall(bounded)) {
    case BoundedCallEnd::Finished: {
        // Run, pause, restart: the movie holds its own references, so the
        // call's are not the last (a close has dropped the graph's already).
        HRESULT result = call->result;
        ReleaseMovieGraph(&call->graph);
        TrackedFree(call);
        return SUCCEEDED(result) ? 0 : -1;
    }
    case BoundedCallEnd::NoThread:
        return AppendLogLineFormat("ムービーのフィルタグラフの%sに使うスレッドの作成に失敗しました",
                                   CommandName(command));
    case BoundedCallEnd::Stalled:
    case BoundedCallEnd::AppEnded:
        break;
    }
    AppendLogLineFormat("ムービーのフィルタグラフの%sが %d ミリ秒の間終わらなかったため中断しました",
                        CommandName(command), MovieGraphCallLimitMs);
    if (!TakesTheGraph(command)) {
        // The graph is stuck: the movie lets it go and plays no more. Its
        // references are dropped, not stopped first (which would wait as
        // well): the call's own keep the graph while its thread is inside.
        record->stopped = 1;
        record->userPlaying = 0;
        CallMovieGraph(record, MovieGraphCommand::LetGo);
    }
    return -1;
}

} // namespace Korvo
