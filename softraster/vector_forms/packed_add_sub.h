// Packed add and subtract: saturating per-channel sums over a whole pixel word.
//
// One integer add or subtract with guard bits between the channels replaces
// three saturating channel operations. The add is an exact saturating sum
// only in blue: the upper channels work on their top bits, and their lowest
// bit carries the operands' low bits and the carry of the channel below
// (at most one level off). The subtract is exact in every channel.
#pragma once

#include <cstdint>

namespace Korvo {

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Packed add of s onto a 32-bit pixel (the fourth byte becomes red's overflow).
inline uint32_t PackedAddPixel32(uint32_t d, uint32_t s)
{
    const uint32_t t = (d & 0x00FEFEFFu) + (s & 0x00FEFEFFu);
    const uint32_t k = t & 0x01010100u;
    return t | (k - (k >> 8)) | ((d | s) & 0x00010100u);
}

// Packed add of s onto an R5G6B5 pixel (both in the low 16 bits).
inline uint32_t PackedAddPixel16(uint32_t d, uint32_t s)
{
    const uint32_t t = (d & 0xF7DEF7DFu) + (s & 0xF7DEF7DFu);
    const uint32_t k = t & 0x08210820u;
    return (t | (k - (k >> 5)) | ((d | s) & 0x0820u)) & 0xFFFFu;
}

// Channel differences d - s, wrapped within each channel, of words whose
// channels have their top bits at `tops` (operands already masked to their
// channels); *borrows gets the top bit of each channel that went below 0. The
// bits under each top bit subtract with that bit set as a guard, so no borrow
// crosses into the next channel; the top bits and the borrows follow from the
// operands' top bits.
inline uint32_t WrappedChannelDifferences(uint32_t d, uint32_t s, uint32_t tops, uint32_t *borrows)
{
    const uint32_t wrapped = ((d | tops) - (s & ~tops)) ^ ((d ^ ~s) & tops);
    *borrows = ((~d & s) | (~(d ^ s) & wrapped)) & tops;
    return wrapped;
}

// Packed subtract of s from a 32-bit pixel: each colour byte max(d - s, 0);
// the fourth byte becomes 0.
inline uint32_t PackedSubtractPixel32(uint32_t d, uint32_t s)
{
    uint32_t borrows;
    const uint32_t wrapped = WrappedChannelDifferences(d & 0x00FFFFFFu, s & 0x00FFFFFFu, 0x00808080u, &borrows);
    // A borrowing byte's top bit b spans the byte as (b << 1) - (b >> 7).
    return wrapped & ~((borrows << 1) - (borrows >> 7));
}

// Packed subtract of s from one R5G6B5 pixel (both in the low 16 bits): each
// field max(d - s, 0).
inline uint32_t PackedSubtractPixel16(uint32_t d, uint32_t s)
{
    uint32_t borrows;
    const uint32_t wrapped = WrappedChannelDifferences(d & 0xFFFFu, s & 0xFFFFu, 0x8410u, &borrows);
    // A borrowing field's top bit b spans the field as (b << 1) - its lowest bit.
    const uint32_t lowest = ((borrows & 0x8010u) >> 4) | ((borrows & 0x0400u) >> 5);
    return wrapped & ~((borrows << 1) - lowest) & 0xFFFFu;
}

// Packed subtract of two neighbouring R5G6B5 pixels in one word (the left one
// low): each field of each pixel max(d - s, 0).
inline uint32_t PackedSubtractPixelPair16(uint32_t d, uint32_t s)
{
    uint32_t borrows;
    const uint32_t wrapped = WrappedChannelDifferences(d, s, 0x84108410u, &borrows);
    const uint32_t lowest = ((borrows & 0x80108010u) >> 4) | ((borrows & 0x04000400u) >> 5);
    return wrapped & ~((borrows << 1) - lowest);
}

// Packed add for a pixel kind (1: 32-bit, else R5G6B5).
inline uint32_t PackedAddPixel(int kind, uint32_t d, uint32_t s)
{
    return kind == 1 ? PackedAddPixel32(d, s) : PackedAddPixel16(d, s);
}

// Packed subtract for a pixel kind (1: 32-bit, else R5G6B5).
inline uint32_t PackedSubtractPixel(int kind, uint32_t d, uint32_t s)
{
    return kind == 1 ? PackedSubtractPixel32(d, s) : PackedSubtractPixel16(d, s);
}

}  // namespace Korvo
