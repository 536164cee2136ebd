// Benchmark: the main-thread cost of one stream refill pass (every 10 ms) with
// eight stream sounds playing, and loading a 10 MB WAVE as a memory sound against
// reading the same file with fread.
//
// The sound system runs over in-memory stand-ins of the two back-end families:
// buffers whose play cursor the benchmark moves (the refill), and voices that
// keep what they are given (the load).
//
// usage: bench_sound_stream [ticks]   (default 6000, one minute of sound)
#include "bench/support/interleaved_timing.h"
#include "core/memory/handle_manager.h"
#include "sound/handles/sound_handle.h"
#include "sound/sound_system.h"
#include "sound/handles/stream_sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace Korvo;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------
using KorvoBench::Seconds;

// A buffer in memory whose play cursor the benchmark moves.
struct RingBuffer {
    // One block serves as the whole ring. CreateRing sizes it and zero-fills it.
    std::vector<uint8_t> memory;
    // Serves as both play and write position: RingPosition returns it for both, and BenchRefill
    // advances it.
    uint32_t cursor = 0;
    bool playing = false;
};
// Every ring created, so BenchRefill can move their cursors. BenchRefill clears it before it
// creates its sounds.
static std::vector<RingBuffer *> Rings;

static RingBuffer *R(void *object) { return static_cast<RingBuffer *>(object); }
static int CreateRing(const SoundBufferDesc *desc, void **object)
{
    RingBuffer *ring = new RingBuffer();
    ring->memory.assign(desc->bytes, 0);
    Rings.push_back(ring);
    *object = ring;
    return 0;
}
static void ReleaseRing(void *object) { delete R(object); }
static int PlayRing(void *object, int) { R(object)->playing = true; return 0; }
static int StopRing(void *object) { R(object)->playing = false; return 0; }
static int RingStatus(void *object, uint32_t *status) { *status = R(object)->playing ? 1 : 0; return 0; }
static int LockRing(void *object, uint32_t offset, uint32_t bytes, void **p1, uint32_t *n1, void **p2, uint32_t *n2)
{
    RingBuffer *ring = R(object);
    uint32_t size = static_cast<uint32_t>(ring->memory.size());
    // Splits a lock that runs past the end into two parts. With size 1000, offset 900 and 200
    // bytes, p1 gets the last 100 bytes and p2 the first 100. A lock that fits leaves p2 null and
    // n2 at 0.
    uint32_t first = bytes < size - offset ? bytes : size - offset;
    *p1 = ring->memory.data() + offset;
    *n1 = first;
    *p2 = first < bytes ? ring->memory.data() : nullptr;
    *n2 = bytes - first;
    return 0;
}
static int UnlockRing(void *, void *, uint32_t, void *, uint32_t) { return 0; }
static int RingPosition(void *object, uint32_t *play, uint32_t *write) { *play = *write = R(object)->cursor; return 0; }
static int SetRingPosition(void *object, uint32_t position) { R(object)->cursor = position; return 0; }
static int RingLevel(void *, int) { return 0; }
static void NoShutdown() {}

// Entries go in the order of BufferBackendOps. RingLevel fills the last three slots, which all
// take a pointer and an int.
static const BufferBackendOps RingOps = {CreateRing, ReleaseRing, PlayRing, StopRing, RingStatus, LockRing,
                                         UnlockRing, RingPosition, SetRingPosition, RingLevel, RingLevel, RingLevel};
static const SoundBackend RingBackend = {SOUND_BACKEND_BUFFERS, nullptr, &RingOps, NoShutdown};

// Voices that keep nothing: the load only fills the shared PCM block.
static int CreateVoice(PlayBuffer *, const SoundWaveFormat *, void **voice, void **callback)
{
    // The static gives each voice the same stable non-null pointer.
    static int token;
    *voice = &token;
    *callback = nullptr;
    return 0;
}
static void DestroyVoice(void *, void *) {}
static int VoiceCall(void *) { return 0; }
static int VoiceSubmit(void *, const void *, uint32_t, void *) { return 0; }
static int VoiceRatio(void *, float) { return 0; }
static int VoiceVolumes(void *, int, const float *) { return 0; }
// VoiceCall is reused for every slot that takes only the voice.
static const VoiceBackendOps VoiceOps = {CreateVoice, DestroyVoice, VoiceCall, VoiceCall,
                                         VoiceSubmit, VoiceCall, VoiceRatio, VoiceVolumes};
static const SoundBackend VoiceBackend = {SOUND_BACKEND_VOICES, &VoiceOps, nullptr, NoShutdown};

static void PutLe32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        // Little-endian: 0x12345678 is written as 78 56 34 12.
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A 44.1 kHz stereo 16-bit WAVE file of the given PCM size, written to path.
static void WriteWave(const char *path, uint32_t pcmBytes)
{
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after itself: "WAVE" (4), the fmt chunk (24) and the data
    // header (8) make 36, plus the PCM.
    PutLe32(file, 36 + pcmBytes);
    // A fmt chunk of 16 bytes, format 1 (PCM) and 2 channels.
    const uint8_t header[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
    file.insert(file.end(), header, header + sizeof(header));
    PutLe32(file, 44100);
    // Byte rate = 44100 samples × 2 channels × 2 bytes = 176400. The tail then gives block align 4
    // and 16 bits per sample.
    PutLe32(file, 176400);
    const uint8_t tail[] = {4, 0, 16, 0, 'd', 'a', 't', 'a'};
    file.insert(file.end(), tail, tail + sizeof(tail));
    PutLe32(file, pcmBytes);
    size_t start = file.size();
    file.resize(start + pcmBytes);
    uint32_t x = 1;
    for (size_t i = start; i < file.size(); ++i) {
        // A linear congruential sequence fills the PCM with noise. Each byte is the top byte of
        // the state, which varies more than the low bits.
        x = x * 1103515245u + 12345u;
        file[i] = static_cast<uint8_t>(x >> 24);
    }
    std::FILE *out = std::fopen(path, "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

// Takes a copy so the caller's order is kept. With an even count it picks the upper middle; with 7
// values it is index 3.
static double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Eight stream sounds (kind dataKind) playing; the refill pass timed per tick.
static void BenchRefill(int dataKind, int ticks)
{
    SetSoundBackendOverride(&RingBackend);
    SetSoundProcessorCountOverride(1);
    InitSoundOutputSystem();
    Rings.clear();
    std::vector<int> handles;
    for (int i = 0; i < 8; ++i) {
        std::string path = "bench_stream_" + std::to_string(i) + ".wav";
        // 70 seconds of sound at 176400 bytes per second. That is longer than the default 6000
        // ticks (60 s), and each sound also loops.
        WriteWave(path.c_str(), 176400 * 70);
        SoundCreateSettings settings;
        CopySoundCreateSettings(&settings);
        settings.dataKind = dataKind;
        int handle = LoadSoundFileWithSettings(&settings, path.c_str(), 1, -1, 0, nullptr);
        StartSoundHandlePlayback(handle, PlayLoop, 1);
        handles.push_back(handle);
    }
    std::vector<double> times;
    double total = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        for (RingBuffer *ring : Rings) {
            // 1764 bytes is 10 ms at 176400 bytes per second. The modulo wraps the cursor at the
            // end of each ring.
            ring->cursor = (ring->cursor + 1764) % static_cast<uint32_t>(ring->memory.size());
        }
        // Only the refill pass is timed; moving the cursors above is not.
        double start = Seconds();
        RefillAllStreamSounds();
        double spent = Seconds() - start;
        times.push_back(spent);
        total += spent;
    }
    std::printf("refill pass, 8 streams of kind %d (%s): mean %.2f us, median %.2f us, max %.2f us per 10 ms tick "
                "(%.3f%% of the tick)\n",
                dataKind, dataKind == 2 ? "file image in memory" : "read from the file", total / ticks * 1e6,
                MedianOf(times) * 1e6, *std::max_element(times.begin(), times.end()) * 1e6,
                total / ticks / 0.010 * 100.0);
    TermSoundOutputSystem();
    for (int i = 0; i < 8; ++i) {
        std::remove(("bench_stream_" + std::to_string(i) + ".wav").c_str());
    }
}

// Loading a 10 MB WAVE as a memory sound against fread of the same file.
static void BenchLoad()
{
    const char *path = "bench_load_10mb.wav";
    WriteWave(path, 10u * 1024 * 1024);
    SetSoundBackendOverride(&VoiceBackend);
    SetSoundProcessorCountOverride(1);
    InitSoundOutputSystem();
    std::vector<double> loads;
    std::vector<double> reads;
    // 11 MB is larger than the whole file (10 MB plus a 44-byte header), so one fread reads all of
    // it.
    std::vector<uint8_t> buffer(11u * 1024 * 1024);
    // In each round fread runs before the load, and the handle is deleted before the next round.
    // The median of the 7 rounds is reported.
    for (int round = 0; round < 7; ++round) {
        double start = Seconds();
        std::FILE *file = std::fopen(path, "rb");
        size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        reads.push_back(Seconds() - start);
        if (got == 0) {
            std::printf("fread failed\n");
        }
        start = Seconds();
        int handle = LoadSoundFileAsHandle(path, 3, -1);
        loads.push_back(Seconds() - start);
        DeleteHandleRecord(handle);
    }
    double load = MedianOf(loads);
    double read = MedianOf(reads);
    // MB/s is 10 over seconds, so a 20 ms load prints 500 MB/s. A ratio above 1 means the load is
    // slower than fread.
    std::printf("10 MB WAVE: memory sound load %.2f ms (%.0f MB/s), fread %.2f ms (%.0f MB/s), ratio %.2f\n",
                load * 1e3, 10.0 / load, read * 1e3, 10.0 / read, load / read);
    TermSoundOutputSystem();
    std::remove(path);
}

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------
int main(int argc, char **argv)
{
    // 6000 ticks of 10 ms is one minute of sound.
    int ticks = argc > 1 ? std::atoi(argv[1]) : 6000;
    // The same refill benchmark runs twice, once for each stream source kind, and then the load
    // benchmark runs.
    BenchRefill(STREAM_SOURCE_IMAGE, ticks);
    BenchRefill(STREAM_SOURCE_STREAM, ticks);
    BenchLoad();
    return 0;
}
