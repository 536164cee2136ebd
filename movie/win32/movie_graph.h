// A movie's filter graph as the library holds it: the interfaces it uses and
// the temporary copy of the file that the graph reads, if any. The movie
// record holds one; an opening builds one, and a bounded call may take one
// over (movie/win32/directshow_graph_call.cpp).
#pragma once

#include "movie/movie_handle.h"
#include "sound/win32/dshow_base.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
struct MovieGraph {
    IGraphBuilder *builder;
    IMediaControl *control;
    IMediaSeeking *seeking;
    IBasicAudio *audio;
    IMediaEvent *events;
    int temporaryCopy;
    wchar_t widePath[260];
};

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------
// Release every interface held (each cleared), then delete the temporary copy
void ReleaseMovieGraph(MovieGraph *graph);
// Give the record the graph
void PutMovieGraph(MovieHandleRecord *record, const MovieGraph &graph);
// Take the graph out of the record: its renderer, and a frame that pointed
// into the renderer's buffer, go with it
void TakeMovieGraph(MovieHandleRecord *record, MovieGraph *graph);

} // namespace Korvo
