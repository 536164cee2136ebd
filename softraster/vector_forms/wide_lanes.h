// The wide vector forms as one set of lane operations, so that a row loop is
// written once and compiled for 256-bit (AVX2) and 512-bit (AVX-512 BW) vectors.
//
// Every operation of Lanes256 and Lanes512 carries its instruction set's target
// attribute: only the row loops of a wide form's own file, marked with the same
// attribute (KORVO_TARGET_AVX2, KORVO_TARGET_AVX512), may call them, and those
// run only when CurrentMemImgVectorForm says the processor and the system do.
// Both give the same lanes for the same inputs; only the pixels a step differ.
#pragma once

#include <cstdint>

#include "softraster/vector_forms/processor_forms.h"

#if KORVO_WIDE_VECTOR_FORMS
#include <immintrin.h>

#define KORVO_TARGET_AVX2 __attribute__((target("avx2")))
#define KORVO_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

namespace Korvo {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// Eight 32-bit pixels a vector.
struct Lanes256 {
    using V = __m256i;
    using Mask = __m256i;   // all ones in the chosen 32-bit lanes
    static constexpr int kPixels = 8;
    static constexpr int kBytes = 32;

    KORVO_TARGET_AVX2 static V Load(const uint8_t *p) { return _mm256_loadu_si256(reinterpret_cast<const V *>(p)); }
    KORVO_TARGET_AVX2 static void Store(uint8_t *p, V v) { _mm256_storeu_si256(reinterpret_cast<V *>(p), v); }
    // kPixels bytes, each widened to a 32-bit lane.
    KORVO_TARGET_AVX2 static V LoadBytesAs32(const uint8_t *p)
    {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    }

    KORVO_TARGET_AVX2 static V Zero() { return _mm256_setzero_si256(); }
    KORVO_TARGET_AVX2 static V Words16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    KORVO_TARGET_AVX2 static V Words32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    // A 16-byte pattern in every 128-bit block (ShuffleBytes works within blocks).
    KORVO_TARGET_AVX2 static V Blocks(__m128i pattern) { return _mm256_broadcastsi128_si256(pattern); }

    KORVO_TARGET_AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
    KORVO_TARGET_AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    KORVO_TARGET_AVX2 static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    // ~a & b.
    KORVO_TARGET_AVX2 static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    // (a & b) | c.
    KORVO_TARGET_AVX2 static V AndOr(V a, V b, V c) { return _mm256_or_si256(_mm256_and_si256(a, b), c); }

    KORVO_TARGET_AVX2 static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    KORVO_TARGET_AVX2 static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    KORVO_TARGET_AVX2 static V MulLow16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    KORVO_TARGET_AVX2 static V MulHighUnsigned16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    // Unsigned bytes of a times signed bytes of b, adjacent pairs summed (saturating) into 16-bit lanes.
    KORVO_TARGET_AVX2 static V MulAddBytes(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    KORVO_TARGET_AVX2 static V Abs16(V a) { return _mm256_abs_epi16(a); }
    template <int N>
    KORVO_TARGET_AVX2 static V ShiftLeft16(V a) { return _mm256_slli_epi16(a, N); }
    template <int N>
    KORVO_TARGET_AVX2 static V ShiftRight16(V a) { return _mm256_srli_epi16(a, N); }
    template <int N>
    KORVO_TARGET_AVX2 static V ShiftRightSigned16(V a) { return _mm256_srai_epi16(a, N); }
    // All ones in the 16-bit lanes where a == b, zero elsewhere.
    KORVO_TARGET_AVX2 static V EqualOnes16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }

    // The signed high half of each 16-bit product.
    KORVO_TARGET_AVX2 static V MulHighSigned16(V a, V b) { return _mm256_mulhi_epi16(a, b); }

    KORVO_TARGET_AVX2 static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    KORVO_TARGET_AVX2 static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    template <int N>
    KORVO_TARGET_AVX2 static V ShiftLeft32(V a) { return _mm256_slli_epi32(a, N); }
    template <int N>
    KORVO_TARGET_AVX2 static V ShiftRight32(V a) { return _mm256_srli_epi32(a, N); }
    KORVO_TARGET_AVX2 static V SaturatingAdd8(V a, V b) { return _mm256_adds_epu8(a, b); }

    // The low (high) eight bytes of each 128-bit block of a and b, interleaved a, b.
    KORVO_TARGET_AVX2 static V InterleaveLow8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    KORVO_TARGET_AVX2 static V InterleaveHigh8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    // 16-bit lanes to unsigned-saturated bytes, block by block (undoes the interleaves).
    KORVO_TARGET_AVX2 static V PackUnsigned16(V low, V high) { return _mm256_packus_epi16(low, high); }
    KORVO_TARGET_AVX2 static V ShuffleBytes(V a, V pattern) { return _mm256_shuffle_epi8(a, pattern); }

    KORVO_TARGET_AVX2 static Mask Equal32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    // The 32-bit lanes whose top byte is 0xFF.
    KORVO_TARGET_AVX2 static Mask TopByteFull32(V a)
    {
        const V top = Words32(0xFF000000u);
        return _mm256_cmpeq_epi32(_mm256_and_si256(a, top), top);
    }
    KORVO_TARGET_AVX2 static V MaskOnes32(Mask m) { return m; }
    KORVO_TARGET_AVX2 static V Select32(Mask m, V ifSet, V ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, m); }
};

// Sixteen 32-bit pixels a vector.
struct Lanes512 {
    using V = __m512i;
    using Mask = __mmask16;   // one bit a 32-bit lane
    static constexpr int kPixels = 16;
    static constexpr int kBytes = 64;
    // NOTE: the whole-vector forms of a few operations leave their unused
    // merge source undefined, which GCC 12 reports as maybe uninitialised
    // wherever they are inlined; their zero-masked forms over all lanes are the
    // same instructions without that.
    static constexpr Mask kAllLanes = 0xFFFF;

    KORVO_TARGET_AVX512 static V Load(const uint8_t *p) { return _mm512_loadu_si512(p); }
    KORVO_TARGET_AVX512 static void Store(uint8_t *p, V v) { _mm512_storeu_si512(p, v); }
    KORVO_TARGET_AVX512 static V LoadBytesAs32(const uint8_t *p)
    {
        return _mm512_maskz_cvtepu8_epi32(kAllLanes, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }

    KORVO_TARGET_AVX512 static V Zero() { return _mm512_setzero_si512(); }
    KORVO_TARGET_AVX512 static V Words16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    KORVO_TARGET_AVX512 static V Words32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    KORVO_TARGET_AVX512 static V Blocks(__m128i pattern) { return _mm512_maskz_broadcast_i32x4(kAllLanes, pattern); }

    KORVO_TARGET_AVX512 static V And(V a, V b) { return _mm512_and_si512(a, b); }
    KORVO_TARGET_AVX512 static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    KORVO_TARGET_AVX512 static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    KORVO_TARGET_AVX512 static V AndNot(V a, V b) { return _mm512_maskz_andnot_epi32(kAllLanes, a, b); }
    KORVO_TARGET_AVX512 static V AndOr(V a, V b, V c) { return _mm512_ternarylogic_epi32(a, b, c, 0xEA); }

    KORVO_TARGET_AVX512 static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    KORVO_TARGET_AVX512 static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    KORVO_TARGET_AVX512 static V MulLow16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    KORVO_TARGET_AVX512 static V MulHighUnsigned16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    KORVO_TARGET_AVX512 static V MulAddBytes(V a, V b) { return _mm512_maddubs_epi16(a, b); }
    KORVO_TARGET_AVX512 static V Abs16(V a) { return _mm512_abs_epi16(a); }
    template <int N>
    KORVO_TARGET_AVX512 static V ShiftLeft16(V a) { return _mm512_slli_epi16(a, N); }
    template <int N>
    KORVO_TARGET_AVX512 static V ShiftRight16(V a) { return _mm512_srli_epi16(a, N); }
    template <int N>
    KORVO_TARGET_AVX512 static V ShiftRightSigned16(V a) { return _mm512_srai_epi16(a, N); }
    KORVO_TARGET_AVX512 static V EqualOnes16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }

    KORVO_TARGET_AVX512 static V MulHighSigned16(V a, V b) { return _mm512_mulhi_epi16(a, b); }

    KORVO_TARGET_AVX512 static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
    KORVO_TARGET_AVX512 static V Sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    template <int N>
    KORVO_TARGET_AVX512 static V ShiftLeft32(V a) { return _mm512_maskz_slli_epi32(kAllLanes, a, N); }
    template <int N>
    KORVO_TARGET_AVX512 static V ShiftRight32(V a) { return _mm512_maskz_srli_epi32(kAllLanes, a, N); }
    KORVO_TARGET_AVX512 static V SaturatingAdd8(V a, V b) { return _mm512_adds_epu8(a, b); }

    KORVO_TARGET_AVX512 static V InterleaveLow8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    KORVO_TARGET_AVX512 static V InterleaveHigh8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    KORVO_TARGET_AVX512 static V PackUnsigned16(V low, V high) { return _mm512_packus_epi16(low, high); }
    KORVO_TARGET_AVX512 static V ShuffleBytes(V a, V pattern) { return _mm512_shuffle_epi8(a, pattern); }

    KORVO_TARGET_AVX512 static Mask Equal32(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
    KORVO_TARGET_AVX512 static Mask TopByteFull32(V a) { return _mm512_cmpge_epu32_mask(a, Words32(0xFF000000u)); }
    KORVO_TARGET_AVX512 static V MaskOnes32(Mask m) { return _mm512_maskz_mov_epi32(m, _mm512_set1_epi32(-1)); }
    KORVO_TARGET_AVX512 static V Select32(Mask m, V ifSet, V ifClear) { return _mm512_mask_mov_epi32(ifClear, m, ifSet); }
};

}  // namespace Korvo

#endif  // KORVO_WIDE_VECTOR_FORMS
