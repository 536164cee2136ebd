// Internal: per-pixel blend rules shared by the plain, run-table and stretched blits.
//
// Each rule is a template on the operation and the factors in force (blend
// image weight t, source alpha a, bright colour), so that every loop that
// instantiates it holds only the arithmetic of one variant.
#pragma once

#include <cstdint>

#include "softraster/memimg/blit_common.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/vector_forms/packed_add_sub.h"

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------

// Operations: the blend modes plus the special whole-word forms some loops use.
enum BlitOp : int {
    // Values 0-4, 10 and 11 equal the drawn blend modes, so RunTableBlit passes the draw state's
    // mode straight through as an op.
    BLIT_OP_COPY = 0,
    BLIT_OP_ALPHA = 1,
    BLIT_OP_ADD = 2,
    BLIT_OP_SUBTRACT = 3,
    BLIT_OP_MULTIPLY = 4,
    BLIT_OP_INVERT = 10,
    BLIT_OP_MULTIPLY_WEIGHTED = 11,
    // Values 20-23 are never a blend mode; callers pick them explicitly, as the stretched blit
    // does with BLIT_OP_SUBTRACT_BYTES.
    BLIT_OP_HALVE = 20,          // p = 128 without modifiers: average of the halves
    BLIT_OP_ADD_NO_LOW = 21,     // packed add without the low-bit term
    BLIT_OP_ADD_BYTES = 22,      // bytewise saturating add, byte 3 included
    BLIT_OP_SUBTRACT_BYTES = 23, // bytewise saturating subtract, byte 3 included
};

// How a 16-bit rule without factors interpolates by the parameter in mode 1.
enum Mode1Form : int {
    MODE1_SIGNED_LERP = 0,   // d + SLerp(p, s - d)
    MODE1_LERP6 = 1,         // Lerp6(p / 4, s, d)
};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// Table rows and values chosen once per call.
struct BlitRuleContext {
    // The blend parameter clamped to 0-255, so it can index every table row.
    int p;
    const int *prodP;            // MemImgProductTable[p]
    // Rule16 indexes this row with a signed difference such as sc - dc, which is negative when the
    // source field is the darker one.
    const int *slerpP;           // MemImgSignedLerpTable[p], from d = 0
    // Entry [b][s][d] is (s * b + d * (63 - b)) / 63. With p = 255, b = 63 and the entry is s;
    // with p = 0 it is d.
    const uint8_t *lerp6;        // MemImgLerp6Table[p / 4], [s * 64 + d]
    // Product rows for the bright colour's channels: rows[x] = channel * x / 255. For example, a
    // red channel of 128 turns a source red of 200 into 100.
    const int *brightB;
    const int *brightG;
    const int *brightR;
    const uint8_t *threshold;    // MemImgBlendThresholdTable
    uint32_t key;                // transparent colour
    const uint8_t *palette;      // source palette block, or null
};

// Fill the per-call table rows from the draw state.
inline BlitRuleContext MakeBlitRuleContext(const MemImgBody *source)
{
    BlitRuleContext c;
    // Clamping keeps every row index in range. A parameter of 300 acts as 255, and -5 acts as 0.
    int p = MemImgState.blendParam;
    if (p < 0)
        p = 0;
    if (p > 255)
        p = 255;
    c.p = p;
    c.prodP = MemImgProductTable[p];
    c.slerpP = MemImgSignedLerpRow(p);
    // The division maps 0-255 onto the 64 rows 0-63; p = 130 uses row 32.
    c.lerp6 = &MemImgLerp6Table[p / 4][0][0];
    const uint32_t bright = MemImgState.brightColor;
    // Byte 0 of the bright colour is blue, byte 1 green and byte 2 red, matching the byte order of
    // 32-bit pixels.
    c.brightB = MemImgProductTable[bright & 0xFF];
    c.brightG = MemImgProductTable[(bright >> 8) & 0xFF];
    c.brightR = MemImgProductTable[(bright >> 16) & 0xFF];
    c.threshold = MemImgBlendThresholdTable;
    c.key = source->transparentColor;
    c.palette = source->paletteBlock;
    return c;
}

// Byte 3 of the bright colour is ignored in the comparison.
inline bool MemImgBrightOn() { return (MemImgState.brightColor & 0xFFFFFF) != MEMIMG_BRIGHT_NONE; }

// ---------------------------------------------------------------------------
// Packed saturating forms
// ---------------------------------------------------------------------------

inline uint32_t PackedAdd32(uint32_t s, uint32_t d)
{
    // The mask clears the low bits of green and red (bits 8 and 16). Each byte's carry then lands
    // in a cleared bit: bits 8, 16 and 24 hold the blue, green and red carries.
    const uint32_t k = (s & 0xFEFEFF) + (d & 0xFEFEFF);
    const uint32_t q = k & 0x1010100;
    // q - (q >> 8) turns each carry into 0xFF over its own byte. Blue 0xF0 + 0x20 = 0x110 sets bit
    // 8 and yields blue 0xFF. The OR term puts back the dropped green and red low bits as their
    // OR, not their sum.
    return (q - (q >> 8)) | ((s | d) & 0x10100) | k;
}

inline uint32_t PackedAddNoLow32(uint32_t s, uint32_t d)
{
    const uint32_t k = (s & 0xFEFEFF) + (d & 0xFEFEFF);
    const uint32_t q = k & 0x1010100;
    // Same saturation as PackedAdd32, but the green and red low bits are not restored.
    return (q - (q >> 8)) | k;
}

// Each colour byte max(d - s, 0); byte 3 becomes 0.
inline uint32_t PackedSubtract32(uint32_t s, uint32_t d)
{
    return PackedSubtractPixel32(d, s);
}

inline uint32_t BytewiseAdd32(uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    // All four bytes are handled, byte 3 included. Each byte clamps at 255, so 200 + 100 gives
    // 255.
    for (int i = 0; i < 32; i += 8) {
        uint32_t v = ((s >> i) & 0xFF) + ((d >> i) & 0xFF);
        r |= (v > 255 ? 255u : v) << i;
    }
    return r;
}

inline uint32_t BytewiseSubtract32(uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; i += 8) {
        // The operand order is destination minus source, clamped at 0 per byte.
        const int v = static_cast<int>((d >> i) & 0xFF) - static_cast<int>((s >> i) & 0xFF);
        r |= static_cast<uint32_t>(v < 0 ? 0 : v) << i;
    }
    return r;
}

inline uint32_t PackedAdd16(uint32_t s, uint32_t d)
{
    // Clearing bits 5 and 11 (the low bits of green and red) makes the blue, green and red carries
    // land at bits 5, 11 and 16.
    const uint32_t k = (s & 0xF7DF) + (d & 0xF7DF);
    const uint32_t q = k & 0x10820;
    // The final mask drops the red carry at bit 16 once it has saturated red.
    return ((q - (q >> 5)) | ((s | d) & 0x0820) | k) & 0xFFFF;
}

inline uint32_t PackedAddNoLow16(uint32_t s, uint32_t d)
{
    const uint32_t k = (s & 0xF7DF) + (d & 0xF7DF);
    const uint32_t q = k & 0x10820;
    return ((q - (q >> 5)) | k) & 0xFFFF;
}

// Each field max(d - s, 0).
inline uint32_t PackedSubtract16(uint32_t s, uint32_t d)
{
    return PackedSubtractPixel16(d, s);
}

// Two neighbouring 16-bit pixels in one word (left one low): saturating add.
inline uint32_t PackedAddPair16(uint32_t s, uint32_t d)
{
    // The mask also clears bit 16, the high pixel's lowest blue bit, so the low pixel's red carry
    // lands there. The sum is 64-bit so the high pixel's red carry at bit 32 survives in carry.
    const uint64_t wide = static_cast<uint64_t>(s & 0xF7DEF7DF) + (d & 0xF7DEF7DF);
    const uint32_t k = static_cast<uint32_t>(wide);
    const uint32_t carry = static_cast<uint32_t>(wide >> 32);
    const uint32_t q = k & 0x08210820;
    // Bit 32 does not fit in q. Subtracting carry << 27 borrows modulo 2^32, which sets bits 27-31
    // and saturates the high red field as q - (q >> 5) does for the other fields.
    return (q - ((q >> 5) | (carry << 27))) | k;
}

// Two neighbouring 16-bit pixels in one word: saturating subtract.
inline uint32_t PackedSubtractPair16(uint32_t s, uint32_t d)
{
    return PackedSubtractPixelPair16(d, s);
}

// ---------------------------------------------------------------------------
// 32-bit rules
// ---------------------------------------------------------------------------

// (d * 256^k + (x - d) * w) >> 8k, computed without loss.
template <int K>
inline uint32_t Lerp8(uint32_t d, uint32_t x, uint32_t w)
{
    // K is the number of 8-bit weight factors multiplied into w, so w is at most 255^K. The sum
    // therefore never goes negative, even when x < d. Example: K = 1, d = 100, x = 200, w = 128
    // gives (25600 + 12800) >> 8 = 150.
    const int64_t sum = (static_cast<int64_t>(d) << (8 * K)) +
                        (static_cast<int64_t>(x) - static_cast<int64_t>(d)) * static_cast<int64_t>(w);
    return static_cast<uint32_t>(sum >> (8 * K)) & 0xFF;
}

// New value of a 32-bit destination pixel d for source colour s (bytes 0-2 blue, green, red).
template <int Op, bool T, bool A, bool Bright>
inline uint32_t Rule32(uint32_t s, uint32_t d, uint32_t t, uint32_t a, const BlitRuleContext &c)
{
    // Halving each byte and masking off the bit shifted in from above means no sum can exceed
    // 0xFE. Byte 3 of the result is 0.
    if constexpr (Op == BLIT_OP_HALVE)
        return ((s >> 1) & 0x7F7F7F) + ((d >> 1) & 0x7F7F7F);
    else if constexpr (Op == BLIT_OP_ADD_NO_LOW)
        return PackedAddNoLow32(s, d);
    else if constexpr (Op == BLIT_OP_ADD_BYTES)
        return BytewiseAdd32(s, d);
    else if constexpr (Op == BLIT_OP_SUBTRACT_BYTES)
        return BytewiseSubtract32(s, d);
    else if constexpr (Op == BLIT_OP_COPY && !T && !A && !Bright)
        return s;
    else {
        constexpr int factors = (T ? 1 : 0) + (A ? 1 : 0);
        // With a blend image and alpha, t = 128 and a = 255 give weight 32640 and factors 2, so
        // Lerp8<2> divides by 65536.
        const uint32_t weight = (T ? t : 1) * (A ? a : 1);
        const int *rows[3] = {c.brightB, c.brightG, c.brightR};
        // Byte 3 of the destination passes through for every op that builds out.
        uint32_t out = d & 0xFF000000;
        uint32_t terms = 0;
        for (int i = 0; i < 3; ++i) {
            const int shift = 8 * i;
            const uint32_t sr = (s >> shift) & 0xFF;
            const uint32_t dc = (d >> shift) & 0xFF;
            const uint32_t sc = Bright ? static_cast<uint32_t>(rows[i][sr]) : sr;
            uint32_t v = 0;
            if constexpr (Op == BLIT_OP_COPY) {
                // Copy ignores p: only the blend-image and alpha weights move the colour toward
                // the source.
                v = factors == 0 ? sc : Lerp8<factors>(dc, sc, weight);
            } else if constexpr (Op == BLIT_OP_ALPHA) {
                // The parameter is one more 8-bit factor, hence factors + 1. With no factors this
                // is d + (s - d) * p / 256.
                v = Lerp8<factors + 1>(dc, sc, weight * static_cast<uint32_t>(c.p));
            } else if constexpr (Op == BLIT_OP_ADD || Op == BLIT_OP_SUBTRACT) {
                // With no factors the product table gives sc * p / 255 (sc 200, p 128 gives 100).
                // Otherwise the division is by 256 per factor. The terms are combined with all of
                // d after the loop, so continue skips writing out.
                if constexpr (factors == 0)
                    v = static_cast<uint32_t>(c.prodP[sc]);
                else
                    v = static_cast<uint32_t>((static_cast<uint64_t>(sc) * static_cast<uint32_t>(c.p) * weight) >>
                                              (8 * (factors + 1)));
                terms |= v << shift;
                continue;
            } else if constexpr (Op == BLIT_OP_MULTIPLY) {
                // No parameter applies here; the product is rescaled by 256 per byte, so 255 * 255
                // gives 254.
                v = static_cast<uint32_t>((static_cast<uint64_t>(sc) * dc * weight) >> (8 * (1 + factors)));
            } else if constexpr (Op == BLIT_OP_INVERT) {
                // The source is inverted before the bright colour scales it.
                const uint32_t x = Bright ? static_cast<uint32_t>(rows[i][255 - sr]) : 255 - sr;
                v = Lerp8<factors + 1>(dc, x, weight * static_cast<uint32_t>(c.p));
            } else if constexpr (Op == BLIT_OP_MULTIPLY_WEIGHTED) {
                // The channel moves toward the product of source and destination by p and the
                // other weights.
                const uint32_t m = ((sc * dc) >> 8) & 0xFF;
                v = Lerp8<factors + 1>(dc, m, weight * static_cast<uint32_t>(c.p));
            }
            out |= (v & 0xFF) << shift;
        }
        // The packed forms saturate each channel: add clamps at 255, and subtract takes d minus
        // the term clamped at 0.
        if constexpr (Op == BLIT_OP_ADD)
            return PackedAdd32(terms, d);
        else if constexpr (Op == BLIT_OP_SUBTRACT)
            return PackedSubtract32(terms, d);
        else
            return out;
    }
}

// ---------------------------------------------------------------------------
// 16-bit rules
// ---------------------------------------------------------------------------

// floor((d * 2^8k + (x - d) * w) / 2^8k) for a 5- or 6-bit field.
template <int K>
inline uint32_t Lerp16Field(uint32_t d, uint32_t x, uint32_t w)
{
    // This has no byte mask; Rule16 masks the result to the field width.
    const int64_t sum = (static_cast<int64_t>(d) << (8 * K)) +
                        (static_cast<int64_t>(x) - static_cast<int64_t>(d)) * static_cast<int64_t>(w);
    return static_cast<uint32_t>(sum >> (8 * K));
}

// New value of a 16-bit R5G6B5 destination pixel d for source colour s.
template <int Op, bool T, bool A, bool Bright, int Form>
inline uint32_t Rule16(uint32_t s, uint32_t d, uint32_t t, uint32_t a, const BlitRuleContext &c)
{
    // The mask 0x7BEF clears the bit shifted into each field's top, so the halves never carry
    // across fields.
    if constexpr (Op == BLIT_OP_HALVE)
        return ((s >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF);
    else if constexpr (Op == BLIT_OP_ADD_NO_LOW)
        return PackedAddNoLow16(s, d);
    else if constexpr (Op == BLIT_OP_COPY && !T && !A && !Bright)
        return s & 0xFFFF;
    else if constexpr (Op == BLIT_OP_ALPHA && !T && !A && !Bright && Form == MODE1_LERP6) {
        const uint8_t *block = c.lerp6;
        const uint32_t r = block[(s >> 11) * 64 + (d >> 11)];
        const uint32_t g = block[((s >> 5) & 63) * 64 + ((d >> 5) & 63)];
        const uint32_t b = block[(s & 31) * 64 + (d & 31)];
        return r << 11 | g << 5 | b;
    } else {
        constexpr int factors = (T ? 1 : 0) + (A ? 1 : 0);
        const uint32_t weight = (T ? t : 1) * (A ? a : 1);
        // The bright rows are read at 5- or 6-bit field values, so the scaled field stays within
        // its width.
        const int *rows[3] = {c.brightB, c.brightG, c.brightR};
        constexpr int shifts[3] = {0, 5, 11};
        constexpr int widths[3] = {5, 6, 5};
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const int shift = shifts[i];
            const int width = widths[i];
            const uint32_t max = (1u << width) - 1;
            const uint32_t sr = (s >> shift) & max;
            const uint32_t dc = (d >> shift) & max;
            const uint32_t sc = Bright ? static_cast<uint32_t>(rows[i][sr]) : sr;
            uint32_t v = 0;
            if constexpr (Op == BLIT_OP_COPY) {
                v = factors == 0 ? sc : Lerp16Field<factors>(dc, sc, weight);
            } else if constexpr (Op == BLIT_OP_ALPHA) {
                // Truncated toward zero. Example: dc 10, sc 30, p 128 gives 10 + 20 * 128 / 255 =
                // 20.
                if constexpr (factors == 0)
                    v = static_cast<uint32_t>(static_cast<int>(dc) + c.slerpP[static_cast<int>(sc) - static_cast<int>(dc)]);
                else
                    v = Lerp16Field<factors + 1>(dc, sc, weight * static_cast<uint32_t>(c.p));
            } else if constexpr (Op == BLIT_OP_ADD || Op == BLIT_OP_SUBTRACT) {
                // Alpha alone scales the raw source field before the bright colour is applied; the
                // other weighted cases scale after it. The parameter then enters through the
                // product table.
                uint32_t base;
                if constexpr (!T && !A)
                    base = sc;
                else if constexpr (A && !T)
                    base = Bright ? static_cast<uint32_t>(rows[i][(sr * a) >> 8]) : (sr * a) >> 8;
                else
                    base = (sc * weight) >> (8 * factors);
                v = static_cast<uint32_t>(c.prodP[base]);
            } else if constexpr (Op == BLIT_OP_MULTIPLY) {
                // Dividing by 2^width keeps the field's scale: 31 * 31 >> 5 = 30 for a 5-bit
                // field.
                v = static_cast<uint32_t>((static_cast<uint64_t>(sc) * dc * weight) >> (width + 8 * factors));
            } else if constexpr (Op == BLIT_OP_INVERT) {
                const uint32_t x = Bright ? static_cast<uint32_t>(rows[i][max - sr]) : max - sr;
                if constexpr (factors == 0)
                    v = static_cast<uint32_t>(static_cast<int>(dc) + c.slerpP[static_cast<int>(x) - static_cast<int>(dc)]);
                else
                    v = Lerp16Field<factors + 1>(dc, x, weight * static_cast<uint32_t>(c.p));
            } else if constexpr (Op == BLIT_OP_MULTIPLY_WEIGHTED) {
                const uint32_t m = (sc * dc) >> width;
                if constexpr (factors == 0) {
                    v = static_cast<uint32_t>(static_cast<int>(dc) + c.slerpP[static_cast<int>(m) - static_cast<int>(dc)]);
                } else if (A && !T && !Bright && i == 1) {
                    // Green keeps five more bits of its product here.
                    const int64_t sum = (static_cast<int64_t>(dc) << 21) +
                                        (static_cast<int64_t>((sc * dc) >> 1) - 32 * static_cast<int64_t>(dc)) *
                                            a * c.p;
                    v = static_cast<uint32_t>(sum >> 21);
                } else {
                    v = Lerp16Field<factors + 1>(dc, m, weight * static_cast<uint32_t>(c.p));
                }
            }
            // Masking cuts any overflow down to the field.
            out |= (v & max) << shift;
        }
        if constexpr (Op == BLIT_OP_ADD)
            return PackedAdd16(out, d);
        else if constexpr (Op == BLIT_OP_SUBTRACT)
            return PackedSubtract16(out, d);
        else
            return out;
    }
}

}  // namespace Korvo
