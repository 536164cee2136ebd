// Vector form and streaming size of the pixel loops, from what the processor
// reports through CPUID (read once).
#include "softraster/vector_forms/processor_forms.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/memory/tracked_alloc.h"
#include "softraster/vector_forms/row_copy.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define KORVO_READS_CPUID 1
#else
#define KORVO_READS_CPUID 0
#endif

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// Streaming size when the processor names no cache.
constexpr size_t kStreamingBytesWithoutCacheFacts = 1u << 20;

// Never stream less than this: such a copy leaves most of any cache alone.
constexpr size_t kSmallestStreamingBytes = 1u << 20;

// A last-level cache reported larger than this is no cache one processor's
// copies run from (a whole socket's, or one a virtual machine makes up): the
// streaming size is then found by a trial copy, not from the report.
constexpr size_t kLargestNearCacheBytes = 128u << 20;

// Where the trial finds plain stores faster at a screen's size, streaming
// starts as under a 32 MB cache, the largest one processor commonly shares.
constexpr size_t kStreamingBytesPastTheTrial = 8u << 20;

// The trial: a copy of about a screen's size, timed both ways in turns.
constexpr size_t kTrialBytes = 2u << 20;
constexpr int kTrialRounds = 5;

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

static int VectorFormOverride = -1;
static int StringMoveOverride = -1;
static size_t StreamingBytesOverride = 0;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

namespace {

#if KORVO_READS_CPUID

// The system's enabled state components (XCR0); only read when CPUID reports OSXSAVE.
uint32_t EnabledStateComponents()
{
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    (void)high;
    return low;
}

// The widest vector form the processor runs and the system saves the registers
// of: AVX2 needs the YMM state (XCR0 bits 1-2), AVX-512 the opmask and ZMM
// states besides (bits 5-7). A system that leaves a state out (an older
// Windows, a hypervisor that hides it) keeps the narrower form.
int ProcessorVectorForm()
{
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7)
        return MEMIMG_VECTOR_BASE;
    __cpuid(1, a, b, c, d);
    const bool osSavesState = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    if (!osSavesState || !avx)
        return MEMIMG_VECTOR_BASE;
    const uint32_t states = EnabledStateComponents();
    __cpuid_count(7, 0, a, b, c, d);
    const bool avx2 = (b & (1u << 5)) != 0;
    if (!avx2 || (states & 0x06u) != 0x06u)
        return MEMIMG_VECTOR_BASE;
    const uint32_t avx512Flags = (1u << 16) | (1u << 30) | (1u << 31);   // F, BW, VL
    if ((b & avx512Flags) == avx512Flags && (states & 0xE6u) == 0xE6u)
        return MEMIMG_VECTOR_AVX512;
    return MEMIMG_VECTOR_AVX2;
}

// Enhanced string moves (ERMS): rep movsb moves whole cache lines at a time.
bool ProcessorHasFastStringMoves()
{
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 9)) != 0;
}

// Keep the highest-level (then largest) data or unified cache of a descriptor
// leaf: leaf 4 on most processors, 0x8000001D where the extended one is used.
void ReadCacheDescriptors(unsigned leaf, MemImgCacheFacts *facts)
{
    for (unsigned index = 0; index < 16; ++index) {
        unsigned a, b, c, d;
        __cpuid_count(leaf, index, a, b, c, d);
        const unsigned type = a & 31;
        if (type == 0)
            break;
        if (type != 1 && type != 3)   // instruction caches
            continue;
        const int level = static_cast<int>((a >> 5) & 7);
        const size_t bytes = static_cast<size_t>(((b >> 22) & 1023) + 1) * (((b >> 12) & 1023) + 1) *
                             ((b & 4095) + 1) * (static_cast<size_t>(c) + 1);
        if (level > facts->lastLevel || (level == facts->lastLevel && bytes > facts->lastLevelBytes)) {
            facts->lastLevel = level;
            facts->lastLevelBytes = bytes;
        }
    }
}

MemImgCacheFacts ProcessorCacheFacts()
{
    MemImgCacheFacts facts = {0, 0};
    if (__get_cpuid_max(0, nullptr) >= 4)
        ReadCacheDescriptors(4, &facts);
    const unsigned extended = __get_cpuid_max(0x80000000u, nullptr);
    if (facts.lastLevelBytes == 0 && extended >= 0x8000001Du)
        ReadCacheDescriptors(0x8000001Du, &facts);
    if (facts.lastLevelBytes == 0 && extended >= 0x80000006u) {
        // The older report: the L2 size in KB, the L3 size in 512 KB steps.
        unsigned a, b, c, d;
        __cpuid(0x80000006u, a, b, c, d);
        if ((d >> 18) != 0) {
            facts.lastLevel = 3;
            facts.lastLevelBytes = static_cast<size_t>(d >> 18) * 512 * 1024;
        } else if ((c >> 16) != 0) {
            facts.lastLevel = 2;
            facts.lastLevelBytes = static_cast<size_t>(c >> 16) * 1024;
        }
    }
    return facts;
}

// Time-stamp counts of a copy of the trial blocks, streamed or plain, after
// one copy the same way: a game copies the same way every frame, and a plain
// copy right after a streamed one finds its destination gone from the caches.
// Only compared with each other: the counter's rate does not matter.
uint64_t TimeTrialCopy(uint8_t *destination, const uint8_t *source, bool streaming)
{
    uint64_t start = 0;
    for (int pass = 0; pass < 2; ++pass) {
        start = __rdtsc();
        if (streaming) {
            StreamRowBytes(destination, source, kTrialBytes);
            FinishStreamingStores();
        } else {
            ChooseRowCopy(kTrialBytes)(destination, source, kTrialBytes);
        }
    }
    return __rdtsc() - start;
}

// Whether streaming stores copy kTrialBytes clearly faster than the plain copy,
// the best time of each way taken over several rounds on blocks of the
// library's own (a busy machine only ever slows a copy down), each round timing
// them in the order plain, streamed, streamed, plain, so that a processor still
// raising its clock favours neither. Where the caches keep such a copy close,
// plain stores win; where they do not (a cache far from this processor or
// shared by many), streaming does.
bool StreamingPaysAtTrialSize()
{
    uint8_t *block = static_cast<uint8_t *>(TrackedAlloc(2 * kTrialBytes + 64, "", 0));
    if (block == nullptr)
        return false;
    uint8_t *source = block + ((64 - (reinterpret_cast<uintptr_t>(block) & 63)) & 63);
    uint8_t *destination = source + kTrialBytes;
    std::memset(source, 0x5A, 2 * kTrialBytes);   // every page present before the timing
    uint64_t plain = UINT64_MAX, streamed = UINT64_MAX;
    for (int round = 0; round < kTrialRounds; ++round)
        for (bool streaming : {false, true, true, false}) {
            const uint64_t time = TimeTrialCopy(destination, source, streaming);
            uint64_t &best = streaming ? streamed : plain;
            best = time < best ? time : best;
        }
    TrackedFree(block);
    return streamed * 100 < plain * 97;
}

#else

int ProcessorVectorForm() { return MEMIMG_VECTOR_BASE; }

bool StreamingPaysAtTrialSize() { return false; }

bool ProcessorHasFastStringMoves() { return false; }

MemImgCacheFacts ProcessorCacheFacts() { return MemImgCacheFacts{0, 0}; }

#endif

// The processor's facts, read once.
struct ProcessorFacts {
    int vectorForm;
    bool fastStringMoves;
    MemImgCacheFacts caches;
};

const ProcessorFacts &Processor()
{
    static const ProcessorFacts facts = {KORVO_WIDE_VECTOR_FORMS ? ProcessorVectorForm() : MEMIMG_VECTOR_BASE,
                                         KORVO_STRING_MOVES && ProcessorHasFastStringMoves(), ProcessorCacheFacts()};
    return facts;
}

// The streaming size: from a quarter of the last-level cache (streaming pays
// once a copy would push much of it out), at least 1 MB; for a report beyond
// any cache near one processor, from 1 MB where the trial finds streaming
// faster at a screen's size, else from 8 MB.
size_t ChooseStreamingBytes(size_t lastLevelBytes)
{
    if (lastLevelBytes == 0)
        return kStreamingBytesWithoutCacheFacts;
    if (lastLevelBytes > kLargestNearCacheBytes)
        return StreamingPaysAtTrialSize() ? kSmallestStreamingBytes : kStreamingBytesPastTheTrial;
    return lastLevelBytes / 4 > kSmallestStreamingBytes ? lastLevelBytes / 4 : kSmallestStreamingBytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// 1 when the processor and the system can run a vector form.
int MemImgVectorFormSupported(int form)
{
    return form >= MEMIMG_VECTOR_BASE && form <= Processor().vectorForm ? 1 : 0;
}

// The vector form the loops use.
int CurrentMemImgVectorForm()
{
    if (VectorFormOverride >= 0)
        return VectorFormOverride;
    return Processor().vectorForm;
}

// Force a supported vector form, or follow the processor (-1).
int SetMemImgVectorFormOverride(int form)
{
    if (form < 0) {
        VectorFormOverride = -1;
        return 1;
    }
    if (!MemImgVectorFormSupported(form))
        return 0;
    VectorFormOverride = form;
    return 1;
}

// 1 when long rows are copied with the string move. The wide vector loops,
// their stores aligned, keep up with the caches wherever they run, while string
// moves on some processors with fast ones slow down many times over when source
// and destination sit at different offsets within a cache line.
int MemImgStringMovesEnabled()
{
    if (StringMoveOverride >= 0)
        return StringMoveOverride;
    return Processor().fastStringMoves && Processor().vectorForm == MEMIMG_VECTOR_BASE ? 1 : 0;
}

// Force the string move on or off, or follow the processor (-1).
void SetMemImgStringMoveOverride(int mode)
{
    StringMoveOverride = mode < 0 ? -1 : (mode != 0 && KORVO_STRING_MOVES ? 1 : 0);
}

// The caches the processor reports.
MemImgCacheFacts ReadMemImgCacheFacts()
{
    return Processor().caches;
}

// The streaming size, chosen once (the first time a copy of 1 MB or more asks:
// a trial runs then where the processor reports an outsized cache).
size_t MemImgStreamingBytes()
{
    if (StreamingBytesOverride != 0)
        return StreamingBytesOverride;
    static const size_t chosen = ChooseStreamingBytes(Processor().caches.lastLevelBytes);
    return chosen;
}

// Whether a copy into a destination of this many bytes streams; smaller copies
// than any streaming size never start the trial.
int MemImgCopyStreams(size_t bytes)
{
    if (StreamingBytesOverride == 0 && bytes < kSmallestStreamingBytes)
        return 0;
    return bytes >= MemImgStreamingBytes() ? 1 : 0;
}

// The streaming size chosen for a processor reporting this last-level cache
// (the trial runs on this one).
size_t ChooseMemImgStreamingBytes(size_t lastLevelBytes)
{
    return ChooseStreamingBytes(lastLevelBytes);
}

// Force the streaming size, or follow the processor (0).
void SetMemImgStreamingBytesOverride(size_t bytes)
{
    StreamingBytesOverride = bytes;
}

}  // namespace Korvo
