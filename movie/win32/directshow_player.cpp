// Movies through a DirectShow filter graph ending in the library's own
// renderer (opened in movie/win32/directshow_open.cpp): running, pausing, the
// per-step frame hand-over and closing (each call that can wait is bounded:
// movie/win32/directshow_graph_call.cpp).

#include "movie/movie_handle.h"

#include "image/color_format.h"
#include "movie/win32/movie_renderer_filter.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static IMediaControl *Control(MovieHandleRecord *r) { return static_cast<IMediaControl *>(r->mediaControl); }
static IMediaSeeking *Seeking(MovieHandleRecord *r) { return static_cast<IMediaSeeking *>(r->mediaSeeking); }
static MovieRendererFilter *Renderer(MovieHandleRecord *r) { return static_cast<MovieRendererFilter *>(r->renderer); }
static IMediaEvent *Events(MovieHandleRecord *r) { return static_cast<IMediaEvent *>(r->mediaEvent); }

// The graph's events are let go: the movie's end is the renderer's to tell.
static void DropGraphEvents(MovieHandleRecord *record)
{
    IMediaEvent *events = Events(record);
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (events != nullptr && events->GetEvent(&code, &first, &second, 0) == S_OK) {
        events->FreeEventParams(code, first, second);
    }
}

// Whether the movie has played to its end: its last frame shown and, where
// the graph tells the stop, the stream's clock there, so that frame is on show
// for its time. The graph's own position decides nothing: under Wine it runs
// some 200 ms ahead of the frames shown (counted from the call to run, while
// the filters' stream starts later), and a movie ended by it lost its last
// frames.
static bool PlayedToItsEnd(MovieHandleRecord *record, MovieRendererFilter *renderer)
{
    const LONGLONG stop = record->stopPosition100ns;
    return renderer->LastFrameShown(stop) && (stop <= 0 || renderer->StreamReached(stop));
}

// The renderer's new frame, if any, to the movie's frame callback
static void HandOverNewFrame(MovieHandleRecord *record, MovieRendererFilter *renderer)
{
    if (renderer == nullptr || !renderer->newFrame || renderer->frameBuffer == nullptr) {
        return;
    }
    renderer->newFrame = 0;
    if (record->frameCallback == nullptr) {
        return;
    }
    RasterImage &image = record->frameImage;
    if (renderer->subtypeIndex == 0) {
        InitRgb24Format(&image.format);
    } else {
        InitXrgb32Format(&image.format);
    }
    image.width = renderer->width;
    image.height = renderer->height;
    image.pitch = renderer->pitch;
    image.pixels = renderer->frameBuffer;
    record->pixelsBorrowed = 1;
    record->currentImage = &image;
    record->frameCallback(record->callbackUserValue, &image, nullptr, record->alphaRightHalf);
    record->frameDelivered = 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int RunDirectShowMovie(MovieHandleRecord *record)
{
    return CallMovieGraph(record, MovieGraphCommand::Run);
}

int PauseDirectShowMovie(MovieHandleRecord *record)
{
    return CallMovieGraph(record, MovieGraphCommand::Pause);
}

int StepDirectShowMovie(MovieHandleRecord *record)
{
    MovieRendererFilter *renderer = Renderer(record);
    const bool playing = renderer != nullptr && Seeking(record) != nullptr && Control(record) != nullptr &&
                         !record->stopped;
    // The end is read before the frame is handed over: the last frame, shown
    // before its end was noted, reaches the graph in this step.
    const bool ended = playing && PlayedToItsEnd(record, renderer);
    DropGraphEvents(record);
    HandOverNewFrame(record, renderer);
    if (ended && (record->playType & kMoviePlayLoopBit) != 0) {
        CallMovieGraph(record, MovieGraphCommand::Restart);
    } else if (ended) {
        CallMovieGraph(record, MovieGraphCommand::Pause);
        record->userPlaying = 0;
        record->stopped = 1;
    }
    return 0;
}

int CloseDirectShowMovie(MovieHandleRecord *record)
{
    CallMovieGraph(record, MovieGraphCommand::Close);
    return 0;
}

} // namespace Korvo
