// Movie handle records: the kind's registration, opening a file with the Ogg
// Theora player (and its soundtrack) or DirectShow, closing, and the entries
// the graph loader calls through its movie hooks.

#include "movie/movie_handle.h"

#include "core/memory/tracked_alloc.h"
#include "graphics/graphs/graph_movie_hooks.h"
#include "movie/startup_entries.h"
#include "sound/handles/sound_handle.h"
#include "sound/sound_system.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------

static int MovieModuleInitialised = 0;
// Set by SuspendAllMovies and cleared by ResumeSuspendedMovies; while set, StartMoviePlayback with
// systemFlag 0 only records the play type and userPlaying. Init and term clear it, so a new
// registration starts unsuspended.
int MoviesSuspended = 0;
static int MovieLoadAlphaRightHalf = 0; // nothing sets it

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int InitMovieHandleRecord(void *)
{
    // The record is left as is; CreateMovieHandleFromFile fills its fields after
    // CreateHandleRecord returns.
    return 0;
}

static int CreateMovieForGraph(const char *path, int movieLoadOption, void *asyncContext)
{
    // The graph loader's option is passed by address as the alpha-right-half value, with no width
    // or height outputs and mode 0.
    return CreateMovieHandleFromFile(&movieLoadOption, path, nullptr, nullptr, 0, asyncContext);
}

static int GetMovieLayoutForGraph(int handle, int *width, int *height, int *alphaRightHalf, int *theora)
{
    // Null for a bad handle, another kind, or a load still pending, so the graph loader gets -1
    // until an asynchronous open has finished.
    MovieHandleRecord *record = GetMovieHandleRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    *width = record->width;
    *height = record->height;
    *alphaRightHalf = record->alphaRightHalf;
    *theora = record->theora;
    return 0;
}

static int StepMovieForGraph(int handle)
{
    // StepMoviePlayback ignores its second argument.
    return StepMoviePlayback(handle, 0);
}

// Aggregate order must match GraphMovieHooks' fields. The table is static, so the pointer handed
// to SetGraphMovieHooks stays valid until TermMovieHandleType clears it.
static const GraphMovieHooks MovieHooksForGraphs = {
    CreateMovieForGraph, GetMovieLayoutForGraph, SetMovieFrameCallback, DeleteMovieHandle, StepMovieForGraph,
    MarkMovieSurfaceLost,
};

// The soundtrack: the file's Vorbis stream, streamed through the second decoder.
static int LoadMovieSoundtrack(const char *path, void *asyncContext)
{
    // Without the sound system, -1 is stored as the soundtrack, and playback then paces the
    // picture by the clock alone.
    if (!IsSoundSystemUp()) {
        return -1;
    }
    SoundCreateSettings settings;
    // Starts from the current defaults, so only the three fields set below differ from other sound
    // loads.
    CopySoundCreateSettings(&settings);
    settings.dataKind = 3;
    settings.readerDisableMask = -5;
    settings.secondDecoder = 1;
    return LoadSoundFileWithSettings(&settings, path, 1, -1, 0, static_cast<AsyncLoadJob *>(asyncContext));
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int InitMovieHandleType()
{
    // A second init without a term fails instead of registering the kind twice.
    if (MovieModuleInitialised) {
        return -1;
    }
    if (RegisterHandleType(kMovieHandleKind, sizeof(MovieHandleRecord), kMaxMovieHandles, InitMovieHandleRecord,
                           CloseMovieHandleCallback, "ムービー") != 0) {
        return -1;
    }
    // Hooks go in only after registration succeeds, so the graph loader never reaches an
    // unregistered kind.
    SetGraphMovieHooks(&MovieHooksForGraphs);
    MovieModuleInitialised = 1;
    MoviesSuspended = 0;
    return 0;
}

int TermMovieHandleType()
{
    if (!MovieModuleInitialised) {
        return -1;
    }
    UnregisterHandleType(kMovieHandleKind);
    // Clearing the hooks keeps the graph loader from creating movies once the kind is gone.
    SetGraphMovieHooks(nullptr);
    MovieModuleInitialised = 0;
    MoviesSuspended = 0;
    return 0;
}

int CheckMovieModuleAfterReset()
{
    // ForEachMovie relies on this to refuse walking the handle table after termination.
    return MovieModuleInitialised ? 0 : -1;
}

int *InitMovieLoadParam(int *out)
{
    *out = MovieLoadAlphaRightHalf;
    return out;
}

MovieHandleRecord *GetMovieHandleRecord(int handle)
{
    // The handle < 0 test runs before HandleKindOf. Because of HasPendingLoadJob, every public
    // entry returns -1 for a handle whose asynchronous load is still running.
    if (!MovieModuleInitialised || handle < 0 || HandleKindOf(handle) != kMovieHandleKind ||
        HasPendingLoadJob(handle) != 0) {
        return nullptr;
    }
    return static_cast<MovieHandleRecord *>(LookupHandleRecord(handle));
}

int CreateMovieHandleFromFile(const int *alphaRightHalf, const char *path, int *width, int *height, int mode,
                              void *asyncContext)
{
    int handle = CreateHandleRecord(kMovieHandleKind, -1);
    if (handle == -1) {
        return -1;
    }
    MovieHandleRecord *record = static_cast<MovieHandleRecord *>(LookupHandleRecord(handle));
    if (record == nullptr) {
        return -1;
    }
    // -1 means no soundtrack to the playback and close code until the Theora path loads one.
    record->soundtrack = -1;
    record->alphaRightHalf = alphaRightHalf != nullptr ? *alphaRightHalf : 0;

    // The Theora player is tried first; DirectShow opens the path itself if it fails.
    StreamHandle stream = OpenFileStream(path, 0, 1, 0);
    TheoraPlayer *player = nullptr;
    if (stream != 0) {
        player = OpenTheoraPlayer(GetActiveStreamTable(), stream, 10, asyncContext);
        if (player == nullptr) {
            // Closing here keeps the stream from leaking when the file is not one the player
            // opens.
            CloseFileStream(stream);
        }
    }
    if (player != nullptr) {
        record->stream = stream;
        record->player = player;
        // Loaded from the same file; a failure leaves -1, and the movie still opens without sound.
        record->soundtrack = LoadMovieSoundtrack(path, asyncContext);
        TheoraMovieInfo info;
        GetTheoraMovieInfo(player, &info);
        record->width = info.width;
        record->height = info.height;
        record->theora = 1;
        // Theora movies show the player's image, DirectShow ones the record's own frameImage;
        // DeliverTheoraFrame hands currentImage to the frame callback.
        record->currentImage = GetTheoraFrameImage(player);
    } else {
        record->temporaryCopy = 0;
        if (OpenMovieWithDirectShow(record, path, &record->width, &record->height, mode, asyncContext) == -1) {
            // The record is deleted and -1 returned, leaving *width and *height untouched.
            AppendLogText("ムービーファイルオープン処理時にエラーが発生しました\n");
            DeleteHandleRecord(handle);
            return -1;
        }
        record->currentImage = &record->frameImage;
    }
    if (width != nullptr) {
        *width = record->width;
    }
    if (height != nullptr) {
        *height = record->height;
    }
    // A new movie is stopped and not user-playing until StartMoviePlayback clears stopped.
    record->stopped = 1;
    record->playType = 1;
    record->userPlaying = 0;
    return handle;
}

int DeleteMovieHandle(int handle)
{
    // The kind and pending-load checks stop this entry from deleting other kinds' handles.
    if (GetMovieHandleRecord(handle) == nullptr) {
        return -1;
    }
    return DeleteHandleRecord(handle);
}

int SetMovieFrameCallback(int handle, MovieFrameCallback callback, int userValue)
{
    MovieHandleRecord *record = GetMovieHandleRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    record->frameCallback = callback;
    record->callbackUserValue = userValue;
    return 0;
}

int MarkMovieSurfaceLost(int handle)
{
    MovieHandleRecord *record = GetMovieHandleRecord(handle);
    if (record == nullptr) {
        return -1;
    }
    // Only the Theora player has a surface to mark; DirectShow movies just return 0.
    if (record->theora) {
        MarkTheoraSurfaceLost(record->player);
    }
    return 0;
}

int CloseMovieHandleCallback(void *data)
{
    MovieHandleRecord *record = static_cast<MovieHandleRecord *>(data);
    if (record->theora) {
        // The player stops its decode thread, the stream's other reader, first.
        CloseTheoraPlayer(record->player);
        CloseFileStream(record->stream);
        if (record->soundtrack != -1) {
            DeleteHandleRecord(record->soundtrack);
        }
        // Reset so a later close of the same record skips this block.
        record->stream = 0;
        record->player = nullptr;
        record->soundtrack = -1;
        record->theora = 0;
    }
    // Pixels borrowed from the renderer stay the renderer's to free.
    if (record->frameImage.pixels != nullptr && !record->pixelsBorrowed) {
        TrackedFree(record->frameImage.pixels);
    }
    record->frameImage.pixels = nullptr;
    record->pixelsBorrowed = 0;
    CloseDirectShowMovie(record);
    return 0;
}

} // namespace Korvo
