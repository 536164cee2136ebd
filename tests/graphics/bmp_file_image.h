// A 24-bit bottom-up BMP file image made in memory, for loads of pictures of a
// known size and content.
#pragma once

#include <cstdint>
#include <vector>

namespace GraphTest {

// width x height pixels, pixel(x, y) giving 0x00RRGGBB.
template <typename Pixel>
std::vector<uint8_t> Bmp24FileImage(int width, int height, Pixel pixel)
{
    const int rowBytes = (width * 3 + 3) & ~3;
    std::vector<uint8_t> file = {'B', 'M'};
    auto put = [&file](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    put(static_cast<uint32_t>(54 + rowBytes * height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) {
        put(0, 4);
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = pixel(x, y);
            file.push_back(static_cast<uint8_t>(colour));
            file.push_back(static_cast<uint8_t>(colour >> 8));
            file.push_back(static_cast<uint8_t>(colour >> 16));
        }
        file.resize(file.size() + static_cast<size_t>(rowBytes - width * 3), 0);
    }
    return file;
}

} // namespace GraphTest
