// Opening a movie's DirectShow filter graph, with the temporary-copy retry for
// paths the graph cannot read. The platform's parser may never return from
// RenderFile on some data, so the whole opening runs as a bounded call on a
// thread of its own (core/threads/win32/bounded_thread_call.h): the caller, on
// the main thread or a load worker, is never held beyond the bound, and a
// graph given up on is released by its thread if that ever ends.

#include "movie/win32/movie_graph.h"

#include "core/memory/tracked_alloc.h"
#include "core/streams/plain_file.h"
#include "core/text/dbcs_string.h"
#include "core/threads/win32/bounded_thread_call.h"
#include "graphics/device/screen_request.h"
#include "movie/win32/movie_renderer_filter.h"

#include <cstdio>
#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

static const int kCopyChunk = 1024 * 1024;
static const LONGLONG kDurationWhenUnknown = 166666;
// IBasicAudio's and IMediaEvent's interface ids (the platform's values; the
// toolchain declares no uuid for them).
static const GUID kIidBasicAudio = {0x56a868b3, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
static const GUID kIidMediaEvent = {0x56a868b6, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// One opening: what the thread makes, handed to the movie record when the
// opening ends in time. The path follows the record in the same block.
struct MovieGraphOpening {
    LONG givenUp;
    UINT codePage;
    MovieGraph graph;
    MovieRendererFilter *renderer; // held by the graph
    LONGLONG duration;
    LONGLONG stop;
    const char *failure; // null, or the log text
    char message[600];
    char path[1];
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void ReleaseOpeningGraph(MovieGraphOpening *opening)
{
    ReleaseMovieGraph(&opening->graph);
    opening->renderer = nullptr; // the graph held it
}

static bool OpeningGivenUp(MovieGraphOpening *opening)
{
    return InterlockedCompareExchange(&opening->givenUp, 0, 0) != 0;
}

// Copy the file (perhaps inside an archive) to a temporary file and render
// that; S_OK or a failure.
static HRESULT RenderTemporaryCopy(MovieGraphOpening *opening)
{
    StreamHandle stream = OpenFileStream(opening->path, 0, 1, 0);
    if (stream == 0) {
        return E_FAIL;
    }
    SeekFileStream(stream, 0, 2);
    int size = TellFileStream(stream);
    SeekFileStream(stream, 0, 0);
    char *buffer = static_cast<char *>(KORVO_TRACKED_ALLOC(kCopyChunk));
    char tempPath[MAX_PATH] = {};
    HANDLE file = buffer != nullptr ? CreateScratchFile(tempPath) : nullptr;
    if (buffer == nullptr || file == nullptr || file == INVALID_HANDLE_VALUE || size < 0) {
        if (file != nullptr && file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileA(tempPath);
        }
        TrackedFree(buffer);
        CloseFileStream(stream);
        return E_FAIL;
    }
    MultiByteToWideChar(932, 0, tempPath, -1, opening->graph.widePath, 260);
    opening->graph.temporaryCopy = 1;
    for (int position = 0; position < size;) {
        int chunk = size - position < kCopyChunk ? size - position : kCopyChunk;
        size_t got = ReadFileStream(buffer, 1, static_cast<size_t>(chunk), stream);
        DWORD written = 0;
        if (got == 0 || !WriteFile(file, buffer, static_cast<DWORD>(got), &written, nullptr) || written != got) {
            break;
        }
        position += static_cast<int>(got);
    }
    CloseFileStream(stream);
    CloseHandle(file);
    TrackedFree(buffer);
    HRESULT result = opening->graph.builder->RenderFile(opening->graph.widePath, nullptr);
    if (FAILED(result)) {
        DeleteFileW(opening->graph.widePath);
        opening->graph.temporaryCopy = 0;
    }
    return result;
}

// The graph with the library's renderer and the interfaces the movie uses; null, or the failure's log text
static const char *BuildMovieGraph(MovieGraphOpening *opening)
{
    HRESULT created = 0;
    MovieGraph &graph = opening->graph;
    graph.builder = static_cast<IGraphBuilder *>(K_CreateComObject(K_CLSID_FilterGraph, __uuidof(IGraphBuilder)));
    if (graph.builder == nullptr) {
        return "CLSID_FilterGraph の作成に失敗しました\n";
    }
    MovieRendererFilter *renderer = CreateMovieRendererFilter(nullptr, &created);
    if (renderer == nullptr || FAILED(graph.builder->AddFilter(renderer, L"MovieRenderer"))) {
        if (renderer != nullptr) {
            renderer->Release();
        }
        return "Could not add renderer filter to graph!\n";
    }
    renderer->Release(); // the graph holds it from here
    opening->renderer = renderer;
    if (FAILED(graph.builder->QueryInterface(kIidBasicAudio, reinterpret_cast<void **>(&graph.audio)))) {
        return "BasicAudio インターフェースの取得に失敗しました\n";
    }
    if (FAILED(graph.builder->QueryInterface(__uuidof(IMediaControl), reinterpret_cast<void **>(&graph.control)))) {
        return "IID_IMediaControlインターフェイスの取得に失敗しました\n";
    }
    if (FAILED(graph.builder->QueryInterface(__uuidof(IMediaSeeking), reinterpret_cast<void **>(&graph.seeking)))) {
        return "IID_IMediaSeekingインターフェイスの取得に失敗しました\n";
    }
    return nullptr;
}

// What the thread runs: build the graph and render the file into it
static void OpenMovieGraph(void *data)
{
    MovieGraphOpening *opening = static_cast<MovieGraphOpening *>(data);
    const char *failure = BuildMovieGraph(opening);
    if (failure == nullptr) {
        MultiByteToWideChar(opening->codePage, 0, opening->path, -1, opening->graph.widePath, 260);
        // The copy is made only for a caller still waiting.
        if (FAILED(opening->graph.builder->RenderFile(opening->graph.widePath, nullptr)) &&
            (OpeningGivenUp(opening) || FAILED(RenderTemporaryCopy(opening)))) {
            failure = opening->message;
        }
    }
    if (failure == nullptr && opening->renderer->mediaTypeSet == 0) {
        failure = opening->message; // the file holds no picture the renderer takes
    }
    if (failure == nullptr) {
        // The graph's events, taken off its queue at each step (a long loop never grows it).
        MovieGraph &graph = opening->graph;
        if (FAILED(graph.builder->QueryInterface(kIidMediaEvent, reinterpret_cast<void **>(&graph.events)))) {
            graph.events = nullptr;
        }
        graph.seeking->GetDuration(&opening->duration);
        graph.seeking->GetStopPosition(&opening->stop);
    } else {
        ReleaseOpeningGraph(opening);
    }
    opening->failure = failure;
}

// Release an opening given up on, with whatever graph it made
static void ReleaseMovieGraphOpening(void *data)
{
    MovieGraphOpening *opening = static_cast<MovieGraphOpening *>(data);
    ReleaseOpeningGraph(opening);
    TrackedFree(opening);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int OpenMovieWithDirectShow(MovieHandleRecord *record, const char *path, int *width, int *height, int mode,
                            void *)
{
    if (mode == 1 || mode == 2) {
        GetScreenBitsPerPixel();
    }
    record->frameImage.pixels = nullptr;
    record->frameDelivered = 0;
    record->frameCallback = nullptr;
    record->callbackUserValue = 0;

    size_t pathBytes = std::strlen(path) + 1;
    MovieGraphOpening *opening =
        static_cast<MovieGraphOpening *>(KORVO_TRACKED_ALLOC_ZEROED(sizeof(MovieGraphOpening) + pathBytes));
    if (opening == nullptr) {
        return AppendLogLineFormat("ファイル:%s が開けませんでした", path);
    }
    std::memcpy(opening->path, path, pathBytes);
    opening->codePage = static_cast<UINT>(GetCharSetCodePage());
    std::snprintf(opening->message, sizeof(opening->message), "ファイル:%s が開けませんでした\n", path);

    BoundedCall call = {opening, OpenMovieGraph, ReleaseMovieGraphOpening, &opening->givenUp, nullptr,
                        MediaGraphStallLimitMs, 0};
    switch (RunBoundedThreadCall(call)) {
    case BoundedCallEnd::NoThread:
        return AppendLogLineFormat("ファイル:%s が開けませんでした", path);
    case BoundedCallEnd::AppEnded:
        return AppendLogLineFormat("ファイル:%s を開いている途中でソフトが終了しました", path);
    case BoundedCallEnd::Stalled:
        AppendLogLineFormat("ファイル:%s のオープンが %d ミリ秒の間終わらなかったため中断しました", path,
                            MediaGraphStallLimitMs);
        return AppendLogLineFormat("ファイル:%s が開けませんでした", path);
    case BoundedCallEnd::Finished:
        break;
    }
    if (opening->failure != nullptr) {
        AppendLogText(opening->failure);
        TrackedFree(opening); // its graph is released
        return -1;
    }
    PutMovieGraph(record, opening->graph);
    record->renderer = opening->renderer;
    record->duration100ns = opening->duration == 0 ? kDurationWhenUnknown : opening->duration;
    record->stopPosition100ns = opening->stop;
    if (width != nullptr) {
        *width = opening->renderer->width;
    }
    if (height != nullptr) {
        *height = opening->renderer->height;
    }
    TrackedFree(opening);
    return 0;
}

} // namespace Korvo
