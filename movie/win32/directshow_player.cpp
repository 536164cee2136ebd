// Movies through a DirectShow filter graph ending in the library's own
// renderer (opened in movie/win32/directshow_open.cpp): running, pausing, the
// per-step frame hand-over and closing.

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

template <typename T>
static void ReleaseField(void **field)
{
    if (*field != nullptr) {
        static_cast<T *>(*field)->Release();
        *field = nullptr;
    }
}

static void ReleaseGraphInterfaces(MovieHandleRecord *record)
{
    ReleaseField<IMediaEvent>(&record->mediaEvent);
    ReleaseField<IBasicAudio>(&record->basicAudio);
    ReleaseField<IMediaSeeking>(&record->mediaSeeking);
    ReleaseField<IMediaControl>(&record->mediaControl);
    ReleaseField<IGraphBuilder>(&record->graphBuilder);
    record->renderer = nullptr; // the graph held it
}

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
    if (Control(record) == nullptr) {
        return -1;
    }
    Control(record)->Run();
    return 0;
}

int PauseDirectShowMovie(MovieHandleRecord *record)
{
    if (Control(record) == nullptr) {
        return -1;
    }
    Control(record)->Pause();
    return 0;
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
        if (ended) {
            if ((record->playType & kMoviePlayLoopBit) != 0) {
                LONGLONG start = 0;
                Seeking(record)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                              AM_SEEKING_NoPositioning);
                Control(record)->Run();
                GraphReportedEnd(record); // the pass that ended may still have reported it
            } else {
                Control(record)->Pause();
                record->userPlaying = 0;
                record->stopped = 1;
            }
        }
    }
    return 0;
}

int CloseDirectShowMovie(MovieHandleRecord *record)
{
    if (Control(record) != nullptr) {
        Control(record)->Stop();
    }
    if (record->temporaryCopy) {
        ReleaseGraphInterfaces(record);
        DeleteFileW(record->widePath);
        record->temporaryCopy = 0;
        return 0;
    }
    ReleaseGraphInterfaces(record);
    return 0;
}

} // namespace Korvo
