// The last reader of the chain: MPEG audio converted by the platform's media
// graph. The file's bytes are offered by the library's memory source filter,
// the platform's decoders are connected by the graph, the sample grabber
// collects the PCM and a null renderer ends the chain, and the graph runs
// without a clock until it reports completion. All of it happens on the job's
// own thread (sound/win32/media_graph_job.h), which the caller waits for within
// bounds. The PCM is then served from memory.

#include "sound/decode/sound_decode.h"
#include "sound/win32/graph_build_turn.h"
#include "sound/win32/media_graph_job.h"
#include "sound/win32/mem_source_filter.h"
#include "sound/win32/sample_grabber.h"

#include "core/log/error_log.h"
#include "core/memory/tracked_alloc.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
constexpr int kPcmGrowBytes = 1024 * 1024;
constexpr long kEventErrorAbort = 3; // EC_ERRORABORT
constexpr long kEventComplete = 1;   // EC_COMPLETE
// The toolchain declares no identifier for this interface.
static const GUID MediaEventInterface = {0x56a868b6, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// Everything one conversion holds, released together.
struct MediaGraphParts {
    K_CMemStream *stream = nullptr;
    K_CMemReader *reader = nullptr;
    IBaseFilter *nullRenderer = nullptr;
    IGraphBuilder *graph = nullptr;
    K_CSampleGrabber *grabber = nullptr;
    IMediaFilter *mediaFilter = nullptr;
    IMediaControl *control = nullptr;
    IMediaEvent *events = nullptr;
};

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
std::atomic<int> MediaGraphBuildsUnderWay{0};
std::atomic<int> MediaGraphBuildsAtOnceMost{0};
std::atomic<int> PlatformRenderersBuilt{0};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

template <typename Interface>
static void ReleaseInterface(Interface *&object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Stop the graph, then let go of everything; the stream outlives its reader
static void ReleaseMediaGraphParts(MediaGraphParts *parts)
{
    if (parts->control != nullptr) {
        parts->control->Stop();
    }
    ReleaseInterface(parts->events);
    ReleaseInterface(parts->control);
    ReleaseInterface(parts->mediaFilter);
    ReleaseInterface(parts->graph);
    ReleaseInterface(parts->grabber);
    ReleaseInterface(parts->nullRenderer);
    ReleaseInterface(parts->reader);
    delete parts->stream;
    parts->stream = nullptr;
}

// The first pin of a direction (the caller releases it), or null
IPin *FindPinOfDirection(IBaseFilter *filter, PIN_DIRECTION direction)
{
    IEnumPins *pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) {
        return nullptr;
    }
    IPin *pin = nullptr;
    IPin *found = nullptr;
    while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION pinDirection;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            found = pin;
        } else {
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

// Append a sample's bytes, growing the buffer in 1 MiB steps; the buffer goes
// when growing fails
static HRESULT GrabSampleIntoBuffer(void *user, IMediaSample *sample, REFERENCE_TIME, REFERENCE_TIME, int)
{
    MediaGraphJob *job = static_cast<MediaGraphJob *>(user);
    NoteMediaGraphProgress(job);
    MemoryPcmReaderState &memory = job->pcm;
    if (memory.pcm == nullptr) {
        return 0;
    }
    BYTE *data = nullptr;
    if (FAILED(sample->GetPointer(&data))) {
        return 0;
    }
    int length = sample->GetActualDataLength();
    if (length <= 0) {
        return 0;
    }
    if (static_cast<int64_t>(memory.used) + length > memory.capacity) {
        int64_t capacity = memory.capacity;
        while (capacity < static_cast<int64_t>(memory.used) + length) {
            capacity += kPcmGrowBytes;
        }
        unsigned char *grown =
            capacity <= INT32_MAX ? static_cast<unsigned char *>(KORVO_TRACKED_ALLOC(static_cast<size_t>(capacity)))
                                  : nullptr;
        if (grown == nullptr) {
            TrackedFree(memory.pcm);
            memory.pcm = nullptr;
            return 0;
        }
        std::memcpy(grown, memory.pcm, static_cast<size_t>(memory.used));
        TrackedFree(memory.pcm);
        memory.pcm = grown;
        memory.capacity = static_cast<int>(capacity);
    }
    std::memcpy(memory.pcm + memory.used, data, static_cast<size_t>(length));
    memory.used += length;
    return 0;
}

// Connect the reader's output through the platform's parsers and decoders to
// the grabber, and the grabber to the null renderer. A connection of two pins
// adds the filters between them and never a renderer: the graph builds no
// audio renderer of its own to be swapped out. (The platform's default one
// opens the sound device on the conversion's thread; Wine's shares one device
// among all threads and does not survive several of them making and releasing
// theirs at once, as given-up conversions do at the application's end.)
// null, or the failure's log text
static const char *ConnectThroughGrabberToNull(MediaGraphParts *parts)
{
    IPin *readerOut = FindPinOfDirection(parts->reader, PINDIR_OUTPUT);
    IPin *grabberIn = FindPinOfDirection(parts->grabber, PINDIR_INPUT);
    IPin *grabberOut = FindPinOfDirection(parts->grabber, PINDIR_OUTPUT);
    IPin *nullIn = FindPinOfDirection(parts->nullRenderer, PINDIR_INPUT);
    const char *failure = nullptr;
    if (readerOut == nullptr || grabberIn == nullptr || FAILED(parts->graph->Connect(readerOut, grabberIn))) {
        failure = "グラフの構築に失敗しました";
    } else if (grabberOut == nullptr || nullIn == nullptr || FAILED(parts->graph->Connect(grabberOut, nullIn))) {
        failure = "既存レンダラーをNullレンダラーと交換する処理が失敗しました";
    }
    ReleaseInterface(nullIn);
    ReleaseInterface(grabberOut);
    ReleaseInterface(grabberIn);
    ReleaseInterface(readerOut);
    return failure;
}

// Filters of the graph other than the null renderer that take input and give
// none: renderers the platform built
static int CountPlatformRenderers(IGraphBuilder *graph, IBaseFilter *nullRenderer)
{
    IEnumFilters *filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters))) {
        return 0;
    }
    int renderers = 0;
    IBaseFilter *filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        IPin *output = FindPinOfDirection(filter, PINDIR_OUTPUT);
        IPin *input = FindPinOfDirection(filter, PINDIR_INPUT);
        renderers += filter != nullRenderer && input != nullptr && output == nullptr ? 1 : 0;
        ReleaseInterface(input);
        ReleaseInterface(output);
        filter->Release();
    }
    filters->Release();
    return renderers;
}

// Whether the PCM delivered falls clearly short of the duration the stream
// reports where it enters the grabber (the pin upstream of it; the graph's own
// seeking asks the renderer, which the grabber does not pass through): a
// conversion that stopped early is no sound of the file. Clearly: under half,
// since a duration estimated from a bit rate may be off by a good deal without
// anything being lost. No duration known: nothing to tell.
static bool StoppedShortOfTheStreamsDuration(const MediaGraphJob *job, K_CSampleGrabber *grabber)
{
    IPin *input = FindPinOfDirection(grabber, PINDIR_INPUT);
    IPin *upstream = nullptr;
    IMediaSeeking *seeking = nullptr;
    LONGLONG duration = 0; // 100 ns units
    if (input != nullptr && SUCCEEDED(input->ConnectedTo(&upstream)) &&
        SUCCEEDED(upstream->QueryInterface(__uuidof(IMediaSeeking), reinterpret_cast<void **>(&seeking))) &&
        FAILED(seeking->GetDuration(&duration))) {
        duration = 0;
    }
    ReleaseInterface(seeking);
    ReleaseInterface(upstream);
    ReleaseInterface(input);
    int64_t delivered = job->pcm.used / job->format.blockAlign;
    int64_t expected = duration / 10000 * static_cast<int64_t>(job->format.samplesPerSec) / 1000;
    return delivered < expected / 2;
}

// Build the graph and read the PCM format; null, or the failure's log text
static const char *BuildMediaGraph(MediaGraphJob *job, MediaGraphParts *parts)
{
    // The library's own objects: a failure is logged like any other, never thrown.
    parts->stream = new (std::nothrow) K_CMemStream(job->input, job->inputSize, -1);
    if (parts->stream == nullptr) {
        return "MP3変換用 K_CMemStream の作成に失敗しました";
    }
    AM_MEDIA_TYPE offered{};
    offered.majortype = K_MEDIATYPE_Stream;
    offered.subtype = K_MEDIASUBTYPE_MPEG1Audio;
    offered.bFixedSizeSamples = TRUE;
    offered.lSampleSize = 1;
    parts->reader = new (std::nothrow) K_CMemReader(parts->stream, &offered);
    if (parts->reader == nullptr) {
        return "MP3変換用 K_CMemReader の作成に失敗しました";
    }
    parts->nullRenderer = static_cast<IBaseFilter *>(K_CreateComObject(K_CLSID_NullRenderer, __uuidof(IBaseFilter)));
    if (parts->nullRenderer == nullptr) {
        return "MP3変換用 NullRender の作成に失敗しました";
    }
    parts->graph = static_cast<IGraphBuilder *>(K_CreateComObject(K_CLSID_FilterGraph, __uuidof(IGraphBuilder)));
    if (parts->graph == nullptr) {
        return "MP3変換用 IGraphBuilder の作成に失敗しました";
    }
    parts->grabber = new (std::nothrow) K_CSampleGrabber();
    if (parts->grabber == nullptr) {
        return "MP3変換用 K_CSampleGrabber の作成に失敗しました";
    }
    AM_MEDIA_TYPE pcm{};
    pcm.majortype = K_MEDIATYPE_Audio;
    pcm.subtype = K_MEDIASUBTYPE_PCM;
    if (FAILED(parts->grabber->ChooseAcceptedType(&pcm))) {
        return "サンプルグラバフィルタのメディアタイプの設定に失敗しました";
    }
    if (FAILED(parts->graph->AddFilter(parts->grabber, L"SampleGrabber"))) {
        return "サンプルグラバフィルタのグラフへの追加に失敗しました";
    }
    if (FAILED(parts->graph->AddFilter(parts->reader, L"MemFile"))) {
        return "メモリファイルフィルタのグラフへの追加に失敗しました";
    }
    if (FAILED(parts->graph->AddFilter(parts->nullRenderer, L"File Renderer"))) {
        return "ヌルレンダラーフィルタのグラフへの追加に失敗しました";
    }
    const char *failure = ConnectThroughGrabberToNull(parts);
    PlatformRenderersBuilt.fetch_add(CountPlatformRenderers(parts->graph, parts->nullRenderer));
    if (failure != nullptr) {
        return failure;
    }
    NoteMediaGraphProgress(job);

    AM_MEDIA_TYPE connected{};
    if (FAILED(parts->grabber->QueryConnectedType(&connected))) {
        return "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。";
    }
    const char *refused = nullptr;
    if (connected.formattype != K_FORMAT_WaveFormatEx || connected.pbFormat == nullptr ||
        connected.cbFormat < sizeof(WAVEFORMATEX) - 2) {
        refused = "サポート外のストリームフォーマットです。";
    } else {
        const WAVEFORMATEX *wave = reinterpret_cast<const WAVEFORMATEX *>(connected.pbFormat);
        if (wave->wFormatTag != WAVE_FORMAT_PCM || wave->nChannels == 0 || wave->nBlockAlign == 0) {
            refused = "サポート外のオーディオフォーマットです。";
        } else {
            job->format = MakePcmWaveFormat(wave->nChannels, static_cast<int>(wave->nSamplesPerSec),
                                            wave->nBlockAlign * 8 / wave->nChannels);
            job->format.blockAlign = wave->nBlockAlign;
            job->format.avgBytesPerSec = wave->nBlockAlign * wave->nSamplesPerSec;
        }
    }
    K_FreeMediaType(&connected);
    return refused;
}

// Run the graph clockless and wait for its end in 100 ms steps until the caller
// gives the job up; null, or the failure's log text
static const char *RunMediaGraph(MediaGraphJob *job, MediaGraphParts *parts)
{
    if (InterlockedCompareExchange(&job->givenUp, 0, 0) != 0) {
        return "MP3変換の途中でソフトが終了しました"; // the build outlasted the caller's wait
    }
    if (FAILED(parts->grabber->InstallSampleCallback(GrabSampleIntoBuffer, job))) {
        return "コールバック関数を設定できません";
    }
    int64_t capacity = static_cast<int64_t>(job->inputSize) * 10;
    job->pcm.capacity = static_cast<int>(capacity < INT32_MAX ? capacity : INT32_MAX);
    job->pcm.pcm = static_cast<unsigned char *>(KORVO_TRACKED_ALLOC(static_cast<size_t>(job->pcm.capacity)));
    if (job->pcm.pcm == nullptr) {
        return "PCMデータを格納するメモリ領域の確保に失敗しました";
    }
    if (FAILED(parts->graph->QueryInterface(__uuidof(IMediaFilter), reinterpret_cast<void **>(&parts->mediaFilter)))) {
        return "IMediaFilter の取得に失敗しました";
    }
    parts->mediaFilter->SetSyncSource(nullptr);
    if (FAILED(parts->graph->QueryInterface(__uuidof(IMediaControl), reinterpret_cast<void **>(&parts->control)))) {
        return "IMediaControl の取得に失敗しました";
    }
    if (FAILED(parts->graph->QueryInterface(MediaEventInterface, reinterpret_cast<void **>(&parts->events)))) {
        return "IMediaEvent の取得に失敗しました";
    }
    if (FAILED(parts->control->Run())) {
        return "MP3変換の途中でエラーが発生しました";
    }
    NoteMediaGraphProgress(job);
    for (;;) {
        if (InterlockedCompareExchange(&job->givenUp, 0, 0) != 0) {
            return "MP3変換の途中でソフトが終了しました";
        }
        long code = 0;
        HRESULT waited = parts->events->WaitForCompletion(100, &code);
        if (waited == E_ABORT) {
            continue;
        }
        if (FAILED(waited) || code == kEventErrorAbort) {
            return "MP3変換の途中でエラーが発生しました";
        }
        if (code == kEventComplete) {
            if (job->pcm.pcm == nullptr) {
                return "PCMデータを格納するメモリ領域の再確保に失敗しました";
            }
            // A graph that ends without a whole frame of sound has none to give.
            if (job->pcm.used < job->format.blockAlign) {
                return "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。";
            }
            return StoppedShortOfTheStreamsDuration(job, parts->grabber) ? "メディアグラフで得られた音声がストリームの長さに足りません"
                                                                          : nullptr;
        }
    }
}

// What the job's thread runs: build, run, release; the input stays the job's
const char *ConvertJobWithMediaGraph(MediaGraphJob *job)
{
    MediaGraphParts parts;
    LONG turn = TakeGraphBuildTurn(&job->givenUp);
    const char *failure = "MP3変換の途中でソフトが終了しました";
    if (turn != 0) {
        int underWay = MediaGraphBuildsUnderWay.fetch_add(1) + 1;
        for (int most = MediaGraphBuildsAtOnceMost.load(); most < underWay;) {
            MediaGraphBuildsAtOnceMost.compare_exchange_weak(most, underWay);
        }
        failure = BuildMediaGraph(job, &parts);
        MediaGraphBuildsUnderWay.fetch_sub(1);
    }
    EndGraphBuildTurn(turn);
    if (failure == nullptr) {
        failure = RunMediaGraph(job, &parts);
    }
    ReleaseMediaGraphParts(&parts);
    return failure;
}

// The whole conversion, on the job's thread; 0, or -1 with the failure logged and nothing kept
static int DecodeMp3WithDirectShow(AudioDecodeState *state)
{
    std::memset(&state->memory, 0, sizeof(state->memory));
    MediaGraphJob *job = CreateMediaGraphJob(state);
    if (job == nullptr) {
        return -1;
    }
    const char *failure = RunMediaGraphJobBounded(job, state);
    if (failure != nullptr) {
        if (failure != kMediaGraphFailureLogged) {
            AppendLogLineFormat("%s", failure);
        }
        EndMemoryPcmReader(state);
        return -1;
    }
    state->blockSize = static_cast<int>(state->format.avgBytesPerSec);
    if (state->blockSize < state->format.blockAlign) {
        state->blockSize = state->format.blockAlign;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
static const AudioReaderOps MediaGraphReaderOps = {
    16, AUDIO_READER_MEMORY_PCM, DecodeMp3WithDirectShow, ReadMemoryPcmBlock, SeekMemoryPcmFrame,
    MemoryPcmLengthBytes, EndMemoryPcmReader,
};
const AudioReaderOps *const MediaGraphReader = &MediaGraphReaderOps;

} // namespace Korvo
