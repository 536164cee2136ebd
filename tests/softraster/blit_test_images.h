// Test images for the blit tests: MEMIMGs over caller buffers with a guard band
// around the view, and random contents that exercise keys, alpha and palettes.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "softraster/memimg/memimg.h"

namespace BlitTest {

// Source layouts the blits draw.
enum class Layout { Palette32, Direct32, Alpha32, Palette16, Direct16, Alpha16 };

inline const char *LayoutName(Layout l)
{
    // The order must match the enum's, because the layout's numeric value is the index.
    static const char *names[] = {"Palette32", "Direct32", "Alpha32", "Palette16", "Direct16", "Alpha16"};
    return names[static_cast<int>(l)];
}

// The three 32-bit layouts. Every other layout is treated as 16-bit by KindOf and by the alpha
// byte position in FillRandomSource.
inline bool IsWide(Layout l) { return l == Layout::Palette32 || l == Layout::Direct32 || l == Layout::Alpha32; }

// A MEMIMG whose view sits inside a larger buffer; the rest is a guard band.
class GuardedImage {
public:
    // Three pixels of guard on every side, pre-filled with 0xA5, so a stray write shows as a
    // changed byte.
    static constexpr int kGuard = 3;
    static constexpr uint8_t kFill = 0xA5;

    GuardedImage(int width, int height, Korvo::MemImgPixelKind kind, int palette, int alpha, int extras)
    {
        Korvo::MEMIMG probe{};
        // A 1x1 throwaway image of the same kind is allocated only to learn the bytes per pixel.
        // It is then disposed.
        Korvo::AllocateMemImg(&probe, 1, 1, -1, 0, kind, palette, alpha, 0, nullptr);
        bytes_ = Korvo::MemImgBytesPerPixel(probe.body);
        Korvo::DisposeMemImg(&probe);
        // Guard columns on both sides, plus 4 extra bytes, so the pitch is wider than the row. For
        // example, width 6 XRGB32 gives (6 + 6) * 4 + 4 = 52.
        pitch_ = (width + 2 * kGuard) * bytes_ + 4;
        storage_.assign(static_cast<size_t>(pitch_ * (height + 2 * kGuard)), kFill);
        // The view begins kGuard rows down and kGuard pixels across into the buffer.
        offset_ = kGuard * pitch_ + kGuard * bytes_;
        Korvo::AllocateMemImg(&image, width, height, pitch_, 0, kind, palette, alpha, extras,
                              storage_.data() + offset_);
    }
    ~GuardedImage() { Korvo::DisposeMemImg(&image); }
    GuardedImage(const GuardedImage &) = delete;
    GuardedImage &operator=(const GuardedImage &) = delete;

    // Remember the whole buffer, guard included.
    void Snapshot() { snapshot_ = storage_; }
    // Copies the snapshot over the whole buffer, so view pixels and guard band return together.
    // Snapshot must have been called first.
    void Restore() { storage_ = snapshot_; }

    // True when no byte outside the view differs from the snapshot.
    bool GuardIntact() const
    {
        for (size_t i = 0; i < storage_.size(); ++i) {
            // The offset is measured from the view's first byte, so bytes before it have no row
            // and count as outside.
            const int pos = static_cast<int>(i) - offset_;
            const int row = pos >= 0 ? pos / pitch_ : -1;
            const int col = pos >= 0 ? pos % pitch_ : -1;
            // Pitch padding and guard columns count as outside. For example, with pitch 52 and
            // width 6 at 4 bytes, offsets 24..51 of each row must stay unchanged.
            const bool inside = pos >= 0 && row < image.height && col < image.width * bytes_;
            if (!inside && storage_[i] != snapshot_[i])
                return false;
        }
        return true;
    }

    // Uses pitch_, the pitch the image was allocated with.
    uint8_t *Pixel(int x, int y) { return image.pixels + y * pitch_ + x * bytes_; }
    int BytesPerPixel() const { return bytes_; }

    Korvo::MEMIMG image{};

private:
    int bytes_ = 0;
    int pitch_ = 0;
    int offset_ = 0;
    std::vector<uint8_t> storage_;
    std::vector<uint8_t> snapshot_;
};

// Source image of a layout with random pixels; a third of them hit the key.
inline void FillRandomSource(GuardedImage &g, Layout layout, std::mt19937 &rng)
{
    Korvo::MemImgBody *body = g.image.body;
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFF);
    const bool palette = layout == Layout::Palette32 || layout == Layout::Palette16;
    // Palette layouts get 256 random entries of 2 or 4 bytes, with index 3 as the key.
    if (palette) {
        for (int i = 0; i < 256; ++i) {
            uint32_t v = any(rng);
            if (layout == Layout::Palette16)
                std::memcpy(body->paletteBlock + 2 * i, &v, 2);
            else
                std::memcpy(body->paletteBlock + 4 * i, &v, 4);
        }
        body->paletteCount = 256;
        body->transparentColor = 3;
    }
    uint32_t key = 0;
    // Direct layouts get a random key, cut to 16 bits for Direct16. Alpha layouts never set
    // transparentColor.
    if (layout == Layout::Direct32)
        key = any(rng);
    if (layout == Layout::Direct16)
        key = any(rng) & 0xFFFF;
    if (!palette && layout != Layout::Alpha32 && layout != Layout::Alpha16)
        body->transparentColor = key;
    for (int y = 0; y < g.image.height; ++y)
        for (int x = 0; x < g.image.width; ++x) {
            uint8_t *p = g.Pixel(x, y);
            const uint32_t r = any(rng);
            const int pick = static_cast<int>(any(rng) % 3);
            switch (layout) {
            case Layout::Palette32:
            // pick 0 (about a third) writes the key index 3. Other pixels use an index in 0..15,
            // which can also be 3.
            case Layout::Palette16: p[0] = static_cast<uint8_t>(pick == 0 ? 3 : r % 16); break;
            case Layout::Direct32: {
                // pick 1 writes a value that differs from the key only in bit 24, a near miss next
                // to exact key hits.
                uint32_t v = pick == 0 ? key : pick == 1 ? (key ^ 0x01000000) : r;
                std::memcpy(p, &v, 4);
                break;
            }
            case Layout::Direct16: {
                uint16_t v = static_cast<uint16_t>(pick == 0 ? key : r);
                std::memcpy(p, &v, 2);
                break;
            }
            case Layout::Alpha32:
            case Layout::Alpha16: {
                std::memcpy(p, &r, 4);
                // pick 0 is fully clear and pick 1 fully opaque. Otherwise the alpha is random and
                // may itself be 0 or 255.
                const uint8_t alpha = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(any(rng));
                p[IsWide(layout) ? 3 : 2] = alpha;
                break;
            }
            }
        }
}

// Random bytes over the whole view.
inline void FillRandomBytes(GuardedImage &g, std::mt19937 &rng)
{
    // Only width * bytes per row are written, so pitch padding and guards keep 0xA5.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < g.image.height; ++y)
        for (int x = 0; x < g.image.width * g.BytesPerPixel(); ++x)
            g.image.pixels[y * g.image.body->pitch + x] = static_cast<uint8_t>(byte(rng));
}

// These three helpers map a layout to the kind, palette and alpha arguments of GuardedImage.
inline Korvo::MemImgPixelKind KindOf(Layout l) { return IsWide(l) ? Korvo::MEMIMG_KIND_XRGB32 : Korvo::MEMIMG_KIND_RGB565; }
inline int PaletteOf(Layout l) { return l == Layout::Palette32 || l == Layout::Palette16; }
inline int AlphaOf(Layout l) { return l == Layout::Alpha32 || l == Layout::Alpha16; }

}  // namespace BlitTest
