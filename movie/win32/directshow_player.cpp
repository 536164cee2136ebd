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

// Whether the graph reported the end of its streams (EC_COMPLETE) since the
// last look; its other events are let go.
static bool GraphReportedEnd(MovieHandleRecord *record)
{
    IMediaEvent *events = Events(record);
    bool ended = false;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (events != nullptr && events->GetEvent(&code, &first, &second, 0) == S_OK) {
        ended = ended || code == EC_COMPLETE;
        events->FreeEventParams(code, first, second);
    }
    return ended;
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
    if (renderer != nullptr && renderer->newFrame && renderer->frameBuffer != nullptr) {
        renderer->newFrame = 0;
        if (record->frameCallback != nullptr) {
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
    }
    if (Seeking(record) != nullptr && Control(record) != nullptr && !record->stopped) {
        // The end: the stop position reached, where the graph tells one, or the
        // graph's end of stream (never the start of a stop it cannot tell).
        bool ended = GraphReportedEnd(record);
        LONGLONG position = 0;
        if (!ended && record->stopPosition100ns > 0 && Seeking(record)->GetCurrentPosition(&position) == S_OK &&
            position >= record->stopPosition100ns) {
            ended = true;
        }
        if (ended && (record->playType & kMoviePlayLoopBit) != 0) {
            if (CallMovieGraph(record, MovieGraphCommand::Restart) == 0) {
                GraphReportedEnd(record); // the pass that ended may still have reported it
            }
        } else if (ended) {
            CallMovieGraph(record, MovieGraphCommand::Pause);
            record->userPlaying = 0;
            record->stopped = 1;
        }
    }
    return 0;
}

int CloseDirectShowMovie(MovieHandleRecord *record)
{
    CallMovieGraph(record, MovieGraphCommand::Close);
    return 0;
}

} // namespace Korvo
