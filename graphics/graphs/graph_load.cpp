// Loading graphs: from image files, image-file bytes or in-memory images, on
// the caller's thread or as a background job; the retry of an undecodable file
// as a movie; blank graphs.

#include "graphics/graphs/graph_load.h"
#include "core/system/message_pump_hooks.h"

#include "core/public_api.h"
#include "core/log/error_log.h"
#include "core/streams/stream_table.h"
#include "core/system/window_state.h"
#include "core/threads/async_load.h"
#include "graphics/graphs/graph_movie_hooks.h"
#include "graphics/device/graphics_state.h"
#include "image/image_loaders.h"
#include "image/pixel_access.h"
#include "image/raster_image.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

constexpr int kFullPathCapacity = 1024;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Every image and its alpha image converted so that the transparent colour is
// alpha 0 and its neighbours lend it their colour (no dark fringes when filtered).
static int ConvertTransparentToAlpha(const RasterImage *color, uint32_t transparent, RasterImage *out)
{
    // Builds a new ARGB32 image the size of the source in out. The first pass copies every pixel's
    // colour. A pixel whose RGB equals the key gets alpha 0; any other pixel keeps its own alpha
    // when the source format has an alpha mask, and gets 255 when it has none.
    if (AllocArgb32Image(color->width, color->height, out) != 0) {
        return -1;
    }
    RasterImage *source = const_cast<RasterImage *>(color);
    bool hasAlpha = color->format.maskA != 0;
    for (int y = 0; y < color->height; ++y) {
        for (int x = 0; x < color->width; ++x) {
            int r = 0;
            int g = 0;
            int b = 0;
            int a = 0;
            ReadImagePixelRgba(source, x, y, &r, &g, &b, &a);
            // Packed as 0x00RRGGBB, the layout of the key, so r=255, g=0, b=255 compares as
            // 0xFF00FF; alpha never takes part in the match.
            uint32_t rgb = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
            WriteImagePixelRgba(out, x, y, r, g, b, rgb == transparent ? 0 : (hasAlpha ? a : 255));
        }
    }
    // The second pass lends colour to transparent pixels. Each opaque pixel writes its colour,
    // with alpha still 0, into every keyed 4-neighbour. A keyed pixel with several opaque
    // neighbours is written once per neighbour in row-major order: the one above, then left, then
    // right, then below. The last write wins, so the pixel below, when opaque, decides the colour.
    static const int kNeighbours[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (int y = 0; y < color->height; ++y) {
        for (int x = 0; x < color->width; ++x) {
            int r = 0;
            int g = 0;
            int b = 0;
            // Reads the untouched source rather than out, so lent colour spreads exactly one pixel
            // and never chains from a pixel filled earlier in this pass.
            ReadImagePixelRgba(source, x, y, &r, &g, &b, nullptr);
            uint32_t rgb = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
            if (rgb == transparent) {
                continue;
            }
            for (const int *step : kNeighbours) {
                int nx = x + step[0];
                int ny = y + step[1];
                // Neighbours past the image edge are skipped, so border pixels lend to fewer than
                // four.
                if (nx < 0 || ny < 0 || nx >= color->width || ny >= color->height) {
                    continue;
                }
                int nr = 0;
                int ng = 0;
                int nb = 0;
                ReadImagePixelRgba(source, nx, ny, &nr, &ng, &nb, nullptr);
                uint32_t neighbour = (static_cast<uint32_t>(nr) << 16) | (static_cast<uint32_t>(ng) << 8) |
                                     static_cast<uint32_t>(nb);
                if (neighbour == transparent) {
                    WriteImagePixelRgba(out, nx, ny, r, g, b, 0);
                }
            }
        }
    }
    return 0;
}

// Pack a request and its file path and image records into a job for callback; null on failure.
static AsyncLoadJob *PackLoadJob(const GraphLoadRequest *request, const int *extraInts, int extraCount,
                                 AsyncLoadCallback callback)
{
    // The job carries the absolute form of the caller's file name; a request with no file name
    // packs a null string.
    char fullPath[kFullPathCapacity];
    const char *path = nullptr;
    if (request->fileName != nullptr) {
        MakeAbsolutePath(request->fileName, fullPath, nullptr);
        path = fullPath;
    }
    AsyncLoadJob *job = nullptr;
    // Two passes over the same sequence of puts. Pass 0 writes into a null area and only advances
    // offset, which gives the size for AllocAsyncLoadJob. Pass 1 writes the same data into
    // job->params. Both passes must put the same items in the same order, or the sizes disagree.
    for (int pass = 0; pass < 2; ++pass) {
        void *area = pass == 0 ? nullptr : job->params;
        int offset = 0;
        if (PutAsyncParamBytes(area, &offset, request, static_cast<int>(sizeof(*request))) != 0 ||
            PutAsyncParamString(area, &offset, path) != 0) {
            return nullptr;
        }
        PutAsyncParamInt(area, &offset, extraCount);
        for (int i = 0; i < extraCount; ++i) {
            PutAsyncParamInt(area, &offset, extraInts[i]);
        }
        // Each image is a presence int (1 or 0), followed by the record bytes only when present.
        // UnpackLoadJob reads them back in this order: colour first, then alpha.
        const RasterImage *images[2] = {request->colorImage, request->alphaImage};
        for (const RasterImage *image : images) {
            PutAsyncParamInt(area, &offset, image != nullptr ? 1 : 0);
            if (image != nullptr) {
                PutAsyncParamBytes(area, &offset, image, static_cast<int>(sizeof(*image)));
            }
        }
        if (pass == 0) {
            job = AllocAsyncLoadJob(offset);
            if (job == nullptr) {
                return nullptr;
            }
        }
    }
    // The callback is set only after both passes, once the job exists.
    job->callback = callback;
    return job;
}

// The movie module's file retry: the graph becomes a movie's picture; 0 or -1.
static int LoadGraphFileAsMovie(GraphLoadRequest *request, int handle, const char *path, void *asyncContext)
{
    // Without the hook no movie can be made, and the file fails with the same log line as an
    // unreadable picture.
    const GraphMovieHooks *hooks = GetGraphMovieHooks();
    int movie = hooks->createMovieHandleFromFile != nullptr
                    ? hooks->createMovieHandleFromFile(path, request->settings.movieLoadOption, asyncContext) : -1;
    if (movie == -1) {
        return AppendLogLineFormat("右記のグラフィックファイルのロードに失敗しました：%s ", path);
    }
    // These stay 0 when the hooks give no layout, which gives a 0 by 0 graph with no alpha.
    int width = 0;
    int height = 0;
    int alphaRightHalf = 0;
    int theora = 0;
    if (hooks->getMovieLayout != nullptr) {
        hooks->getMovieLayout(movie, &width, &height, &alphaRightHalf, &theora);
    }
    // Works on a copy, so the request's settings stay as captured. The colour bits follow the
    // screen depth, and several options are forced to fixed values.
    GraphCreateSettings settings = request->settings.create;
    settings.colorBits = ScreenDepthForGraphs();
    settings.drawableParam3 = 0;
    settings.plainParam4 = 0;
    settings.managedTexture = 0;
    settings.option17 = 1;
    // A theora movie with no alpha half is made drawable.
    if (theora != 0 && alphaRightHalf == 0) {
        settings.drawable = 1;
    }
    // With alphaRightHalf, the graph is half the frame width, for example a 640-wide frame gives a
    // 320-wide graph. The flag also goes in as alphaFlag, so the graph gets an alpha channel.
    if (alphaRightHalf != 0) {
        width /= 2;
    }
    // SetupGraphImageSet deletes the handle when it fails, so the movie is deleted here as well,
    // leaving nothing that refers to the graph.
    if (SetupGraphImageSet(&settings, handle, width, height, 0, alphaRightHalf, 0, 0, -1, asyncContext) != 0) {
        if (hooks->deleteMovieHandle != nullptr) {
            hooks->deleteMovieHandle(movie);
        }
        AppendLogText("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：");
        return AppendLogLineFormat("%s", path);
    }
    // The graph is linked to the movie, and the frame callback gets the graph handle so each frame
    // can be transferred into it.
    GraphRecord *record = GetGraphRecordInContext(handle, asyncContext);
    record->movieHandle = movie;
    if (hooks->setMovieFrameCallback != nullptr) {
        hooks->setMovieFrameCallback(movie, TransferMovieFrameToGraph, handle);
    }
    return 0;
}

// A request with its settings, target and flags; no source yet.
static void BeginLoadRequest(GraphLoadRequest *request, const GraphLoadSettings *settings, int reload, int handle,
                             int callerFlag, int mirror)
{
    *request = GraphLoadRequest{};
    request->settings = *settings;
    request->reload = reload;
    // The given handle counts only for a reload. A new load starts at -1, and
    // StartGraphLoadRequest fills it in with a fresh handle.
    request->handle = reload != 0 ? handle : -1;
    request->baseHandle = -1;
    request->callerFlag = callerFlag;
    request->mirror = mirror;
}

// The end of a job that loads into one graph. A new graph whose load failed is
// destroyed while the job still counts it (the deletion lets its own job
// through): a deletion or shut-down on the main thread meanwhile waits for the
// job instead of freeing the graph and its image set under it.
static void EndSingleGraphJob(AsyncLoadJob *job, int handle, int reload, int result)
{
    // A checkpoint that does not pass turns even a successful load into a failure.
    if (PassAsyncJobCheckpoint(job, GRAPH_JOB_LOADED) != 0) {
        result = -1;
    }
    // A failed new graph is destroyed from inside the job. Reload targets survive a failure, and
    // they, like successful new graphs, just have their pending job released.
    if (result != 0 && reload == 0) {
        DestroyGraphsFromJob(&handle, 1, job);
    } else {
        ReleasePendingLoadJob(handle);
    }
}

// The unpacked request points its image pointers into the local images array, so it is valid only
// during this call. The job always reports 0, and success or failure is settled by
// EndSingleGraphJob.
static int RunGraphLoadJob(AsyncLoadJob *job)
{
    GraphLoadRequest request;
    RasterImage images[2];
    UnpackLoadJob(job, &request, images, nullptr, 0);
    EndSingleGraphJob(job, request.handle, request.reload, RunGraphLoadRequest(&request, job));
    return 0;
}

// A blank graph set up on a worker: the settings, then handle, width, height, flag, alpha.
static int RunBlankGraphJob(AsyncLoadJob *job)
{
    // Reads back in the order CreateBlankGraphFromSettings put things: the settings bytes, then
    // handle, width, height, flag and blankAlpha.
    int offset = 0;
    GraphCreateSettings settings;
    std::memcpy(&settings, TakeAsyncParamBytes(job->params, &offset), sizeof(settings));
    int values[5];
    for (int &value : values) {
        value = TakeAsyncParamInt(job->params, &offset);
    }
    // values[4], the settings' blankAlpha, is the alphaFlag. The job itself is the async context.
    int result = SetupGraphImageSet(&settings, values[0], values[1], values[2], values[3], values[4], 0, 0, -1, job);
    EndSingleGraphJob(job, values[0], 0, result);
    return 0;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void RecordGraphLoadSource(const GraphLoadRequest *request, int handle, const GraphSourceImages *images,
                           void *asyncContext)
{
    char fullPath[kFullPathCapacity];
    const char *path = nullptr;
    if (request->fileName != nullptr) {
        MakeAbsolutePath(request->fileName, fullPath, nullptr);
        path = fullPath;
    }
    // The no-restore setting goes by pointer. A shareFromHandle of -1 records a fresh source
    // instead of sharing another graph's.
    SetGraphRestoreSource(&request->settings.keepNoRestoreSource, handle, path, request->memoryImage,
                          request->memoryImageSize, request->alphaMemoryImage, request->alphaMemoryImageSize,
                          images->color, images->alpha, request->mirror, -1, asyncContext);
}

void DestroyGraphsFromJob(const int *handles, int count, void *asyncContext)
{
    // Before any deletion, each image set whose every use is within this list has its textures
    // released with the job's context. For example, a set with useCount 3 and two listed graphs
    // counts 2, so it is kept. A handle listed twice counts twice.
    for (int i = 0; i < count; ++i) {
        GraphRecord *record = GetGraphRecord(handles[i], 1);
        if (record == nullptr || record->imageSet == nullptr) {
            continue;
        }
        int going = 0;
        for (int j = 0; j < count; ++j) {
            GraphRecord *other = GetGraphRecord(handles[j], 1);
            going += other != nullptr && other->imageSet == record->imageSet ? 1 : 0;
        }
        if (going >= record->imageSet->useCount) {
            ReleaseGraphImageTextures(record->imageSet, asyncContext);
        }
    }
    // Deletion runs only after all textures are handled, so the counting above still sees every
    // listed record.
    for (int i = 0; i < count; ++i) {
        DestroyGraphHandle(handles[i], 0);
    }
}

AsyncLoadJob *PackGraphLoadJob(const GraphLoadRequest *request, const int *extraInts, int extraCount,
                               AsyncLoadCallback callback)
{
    return PackLoadJob(request, extraInts, extraCount, callback);
}

int UnpackLoadJob(AsyncLoadJob *job, GraphLoadRequest *request, RasterImage images[2], int *extraInts,
                  int extraCapacity)
{
    int offset = 0;
    // The order mirrors PackLoadJob. The fileName pointer copied with the request bytes is
    // replaced by the string stored in the job.
    std::memcpy(request, TakeAsyncParamBytes(job->params, &offset), sizeof(*request));
    request->fileName = TakeAsyncParamString(job->params, &offset);
    int extraCount = TakeAsyncParamInt(job->params, &offset);
    // Extra ints beyond extraCapacity are still read, so the offset stays in step with the layout.
    // The returned count is the packed count and may exceed the capacity, for example with
    // RunGraphLoadJob's null and 0.
    for (int i = 0; i < extraCount; ++i) {
        int value = TakeAsyncParamInt(job->params, &offset);
        if (i < extraCapacity) {
            extraInts[i] = value;
        }
    }
    // The request's image pointers are re-pointed at the caller's images array; pointers never
    // packed come back null.
    const RasterImage **targets[2] = {&request->colorImage, &request->alphaImage};
    for (int i = 0; i < 2; ++i) {
        *targets[i] = nullptr;
        if (TakeAsyncParamInt(job->params, &offset) != 0) {
            std::memcpy(&images[i], TakeAsyncParamBytes(job->params, &offset), sizeof(RasterImage));
            *targets[i] = &images[i];
        }
    }
    return extraCount;
}

int DecodeGraphSourceImages(const GraphLoadRequest *request, GraphSourceImages *out)
{
    *out = GraphSourceImages{};
    int result = -1;
    // A file name takes precedence over memory bytes, and both take precedence over the caller's
    // images. With none of the three the result stays -1.
    if (request->fileName != nullptr || request->memoryImage != nullptr) {
        bool fromFile = request->fileName != nullptr;
        result = LoadImageAndAlphaWithParams(&request->settings.imageParams, request->fileName,
                                             fromFile ? nullptr : request->memoryImage,
                                             fromFile ? 0 : request->memoryImageSize, fromFile ? 0 : 1,
                                             fromFile ? nullptr : request->alphaMemoryImage,
                                             fromFile ? 0 : request->alphaMemoryImageSize, fromFile ? 0 : 1,
                                             &out->colorStore, &out->alphaStore, 0);
        // The result codes are treated this way: below 0 is a failure, 0 is colour plus alpha, and
        // 1 is colour only, in which case the unused alpha store is freed at once.
        out->owned = 1;
        out->color = result >= 0 ? &out->colorStore : nullptr;
        out->alpha = result == 0 ? &out->alphaStore : nullptr;
        if (result == 1) {
            FreeImageRecord(&out->alphaStore);
        }
    } else if (request->colorImage != nullptr) {
        out->color = const_cast<RasterImage *>(request->colorImage);
        out->alpha = const_cast<RasterImage *>(request->alphaImage);
        result = 1;
    }
    if (result < 0) {
        *out = GraphSourceImages{};
        return -1;
    }
    out->mirror = request->mirror;
    // Only mirror value 1 flips the images.
    if (request->mirror == 1) {
        MirrorImageLeftRight(out->color);
        if (out->alpha != nullptr) {
            MirrorImageLeftRight(out->alpha);
        }
    }
    return result;
}

void ReleaseGraphSourceImages(GraphSourceImages *images)
{
    // Owned stores are freed. Borrowed images are flipped a second time when they were mirrored,
    // so they return as they came.
    if (images->owned != 0) {
        FreeImageRecord(&images->colorStore);
        FreeImageRecord(&images->alphaStore);
    } else if (images->mirror == 1) {
        // The caller's images leave as they came.
        if (images->color != nullptr) {
            MirrorImageLeftRight(images->color);
        }
        if (images->alpha != nullptr) {
            MirrorImageLeftRight(images->alpha);
        }
    }
    *images = GraphSourceImages{};
}

int BuildGraphFromImagesCore(const GraphLoadSettings *settings, int reload, int handle, const RasterImage *color,
                             const RasterImage *alpha, int callerFlag, void *asyncContext)
{
    RasterImage converted = {};
    GraphCreateSettings create = settings->create;
    // The conversion runs only for new graphs, and only when colour keying is on. It keys the
    // settings' colour, masked to 24 bits, before any top-left override below.
    if (reload == 0 && settings->transparentToAlpha == 1 && settings->noTransparentColor == 0) {
        if (ConvertTransparentToAlpha(color, static_cast<uint32_t>(create.transparentColor) & 0xFFFFFF,
                                      &converted) != 0) {
            return -1;
        }
        color = &converted;
    }
    // The format fix-up works on local copies of the records, so the callers' format fields are
    // left as they were.
    RasterImage colorCopy = *color;
    UpdateFormatUnusedBits(&colorCopy.format);
    RasterImage alphaCopy = {};
    if (alpha != nullptr) {
        alphaCopy = *alpha;
        UpdateFormatUnusedBits(&alphaCopy.format);
    }
    const RasterImage *alphaUsed = alpha != nullptr ? &alphaCopy : nullptr;
    // The key becomes pixel (0,0) of the image as it is after any conversion.
    if (settings->transparentFromTopLeft == 1) {
        create.transparentColor = static_cast<int>(ReadImagePixelAsArgb(&colorCopy, 0, 0) & 0xFFFFFF);
    }
    int transparentFlag = settings->noTransparentColor == 0 ? 1 : 0;
    int result = 0;
    // A reload needs an existing record of exactly the image's size, and an alpha image of the
    // same size. Any mismatch gives -1 without touching the graph.
    if (reload != 0) {
        GraphRecord *record = GetGraphRecordInContext(handle, asyncContext);
        if (record == nullptr || record->width != colorCopy.width || record->height != colorCopy.height ||
            (alphaUsed != nullptr && (alphaUsed->width != colorCopy.width || alphaUsed->height != colorCopy.height))) {
            result = -1;
        } else {
            if (settings->transparentFromTopLeft == 1 && record->imageSet != nullptr) {
                record->imageSet->transparentColor = static_cast<uint32_t>(create.transparentColor);
            }
            result = UploadImagesToGraph(&colorCopy, alphaUsed, 0, 0, handle, transparentFlag, asyncContext);
        }
    } else {
        // A new graph gets its image set first, and the pixels are uploaded at (0, 0) only once
        // that succeeds.
        result = SetupGraphForImages(&create, handle, &colorCopy, alphaUsed, callerFlag, asyncContext);
        if (result == 0) {
            result = UploadImagesToGraph(&colorCopy, alphaUsed, 0, 0, handle, transparentFlag, asyncContext);
        }
    }
    // Reached on every path past the conversion; converted starts zeroed when no conversion ran.
    FreeImageRecord(&converted);
    return result;
}

int RunGraphLoadRequest(GraphLoadRequest *request, void *asyncContext)
{
    GraphSourceImages images;
    if (DecodeGraphSourceImages(request, &images) < 0) {
        // Only a new graph loaded from a file goes on to the movie retry. Reloads and in-memory
        // sources fail outright.
        if (request->reload == 1 || request->fileName == nullptr) {
            return -1;
        }
        char fullPath[kFullPathCapacity];
        MakeAbsolutePath(request->fileName, fullPath, nullptr);
        // A missing file is logged as such rather than tried as a movie.
        StreamHandle stream = OpenFileStream(fullPath, 0, 1, 0);
        if (stream == 0) {
            return AppendLogLineFormat("画像ファイル %s がありません", fullPath);
        }
        // NOTE: a picture its decoder refused (cut, damaged, or of a kind it does
        // not read) is no movie either; the platform's media parser may never
        // return on such data, so only files of no picture format are tried.
        uint8_t head[kPictureSignatureBytes];
        // A file shorter than the signature gives fewer bytes, and headBytes passes that count on.
        size_t headBytes = ReadFileStream(head, 1, sizeof(head), stream);
        CloseFileStream(stream);
        if (NamesPictureFormat(head, headBytes)) {
            return AppendLogLineFormat("右記のグラフィックファイルのロードに失敗しました：%s ", fullPath);
        }
        // Any non-zero result from the movie path is turned into -1.
        return LoadGraphFileAsMovie(request, request->handle, fullPath, asyncContext) == 0 ? 0 : -1;
    }
    int result = BuildGraphFromImagesCore(&request->settings, request->reload, request->handle, images.color,
                                          images.alpha, request->callerFlag, asyncContext);
    // The restore source is recorded only on success, and before the images are released, while
    // any mirroring is still in place.
    if (result == 0) {
        RecordGraphLoadSource(request, request->handle, &images, asyncContext);
    }
    ReleaseGraphSourceImages(&images);
    return result;
}

int StartGraphLoadRequest(GraphLoadRequest *request, int backgroundFlag, void *asyncContext)
{
    // Only the caller's thread waits for the application to become active; a job never waits here.
    if (asyncContext == nullptr && GetAppActiveState() == 0) {
        WaitWhileAppInactive();
    }
    // A reload is refused while a job is pending on the graph. A new load writes its fresh handle
    // into the request before packing, so the job carries it.
    if (request->reload == 1) {
        if (HasPendingLoadJob(request->handle) != 0) {
            return -1;
        }
    } else {
        request->handle = NewGraphHandle();
        if (request->handle == -1) {
            return -1;
        }
    }
    int result = -1;
    // Background loading is only started from the caller's thread; inside a job the load runs at
    // once. A queued load returns at once, and a failed new graph is later destroyed by
    // EndSingleGraphJob. When packing or queueing fails, result stays -1 and the code falls
    // through to the clean-up.
    if (backgroundFlag != 0 && asyncContext == nullptr) {
        AsyncLoadJob *job = PackLoadJob(request, nullptr, 0, RunGraphLoadJob);
        if (job != nullptr && QueueAsyncLoadJobForHandle(job, request->handle) == 0) {
            return request->reload == 1 ? 0 : request->handle;
        }
    } else {
        result = RunGraphLoadRequest(request, asyncContext);
    }
    if (result == 0) {
        return request->reload == 1 ? 0 : request->handle;
    }
    // Only a handle made by this call is destroyed; a reload target is kept.
    if (request->reload == 0) {
        DestroyGraphHandle(request->handle, 0);
    }
    return -1;
}

int CreateGraphFromImageFile(const char *fileName, int flag)
{
    GraphLoadRequest request = {};
    CaptureGraphLoadSettings(&request.settings);
    request.handle = -1;
    request.baseHandle = -1;
    request.fileName = fileName;
    // The flag is inverted: flag 0 passes callerFlag 1, and any other flag passes 0.
    request.callerFlag = flag == 0 ? 1 : 0;
    // The handle is -1, so this always makes a new graph, and background loading follows the
    // current setting.
    return StartGraphLoadRequest(&request, GetLoadInBackgroundFlag(), nullptr);
}

int CreateGraphFromImageBytes(const GraphLoadSettings *settings, int reload, int handle, const void *image,
                              int imageSize, const void *alphaImage, int alphaImageSize, int callerFlag,
                              int mirror, int backgroundFlag)
{
    GraphLoadRequest request;
    BeginLoadRequest(&request, settings, reload, handle, callerFlag, mirror);
    request.memoryImage = image;
    request.memoryImageSize = imageSize;
    request.alphaMemoryImage = alphaImage;
    request.alphaMemoryImageSize = alphaImageSize;
    return StartGraphLoadRequest(&request, backgroundFlag, nullptr);
}

int BuildGraphFromBaseImagesEx(const GraphLoadSettings *settings, int reload, int handle, const RasterImage *color,
                               const RasterImage *alpha, int callerFlag, int mirror, int backgroundFlag,
                               void *asyncContext)
{
    GraphLoadRequest request;
    BeginLoadRequest(&request, settings, reload, handle, callerFlag, mirror);
    request.colorImage = color;
    request.alphaImage = alpha;
    return StartGraphLoadRequest(&request, backgroundFlag, asyncContext);
}

int BuildGraphFromBaseImages(const RasterImage *color, const RasterImage *alpha, int callerFlag)
{
    GraphLoadSettings settings;
    CaptureGraphLoadSettings(&settings);
    int handle = NewGraphHandle();
    if (handle == -1) {
        return -1;
    }
    // This path runs synchronously and never records a restore source, since the load request
    // functions are bypassed.
    if (BuildGraphFromImagesCore(&settings, 0, handle, color, alpha, callerFlag, nullptr) != 0) {
        DestroyGraphHandle(handle, 0);
        return -1;
    }
    return handle;
}

int CreateBlankGraphFromSettings(const GraphCreateSettings *settings, int width, int height, int flag,
                                 int backgroundFlag, void *asyncContext)
{
    if (asyncContext == nullptr && GetAppActiveState() == 0) {
        WaitWhileAppInactive();
    }
    int handle = NewGraphHandle();
    if (handle == -1) {
        return -1;
    }
    if (backgroundFlag != 0 && asyncContext == nullptr) {
        int offset = 0;
        // The size and the order of the puts below must match what RunBlankGraphJob takes.
        AsyncLoadJob *job = AllocAsyncLoadJob(static_cast<int>(sizeof(*settings)) + 2 + 4 * 5);
        if (job != nullptr) {
            job->callback = RunBlankGraphJob;
            PutAsyncParamBytes(job->params, &offset, settings, static_cast<int>(sizeof(*settings)));
            const int values[5] = {handle, width, height, flag, settings->blankAlpha};
            for (int value : values) {
                PutAsyncParamInt(job->params, &offset, value);
            }
            // When queued, the handle is returned before its image set exists. A failed allocation
            // or a failed queue deletes the handle here.
            if (QueueAsyncLoadJobForHandle(job, handle) == 0) {
                return handle;
            }
        }
        DestroyGraphHandle(handle, 0);
        return -1;
    }
    // SetupGraphImageSet deletes the handle when it fails.
    if (SetupGraphImageSet(settings, handle, width, height, flag, settings->blankAlpha, 0, 0, -1, asyncContext) != 0) {
        return -1;
    }
    return handle;
}

} // namespace Korvo
