// The Theora movie graph tests' look at the screen: the movie of a graph, and
// the frame the graph shows once drawn, read back from the draw screen.
#pragma once

#include "graphics/device/graphics_state.h"
#include "graphics/graphs/graph_record.h"
#include "movie/movie_handle.h"
#include "tools/theoramovie/theora_movie_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace TheoraScreen {

// Frame n's colour as a device converts YUV at full range (Wine's conversion;
// drivers use the video range that the player's own tables use).
inline void FullRangeFrameRgb(int n, int *r, int *g, int *b)
{
    int y, u, v;
    Korvo::TheoraMovieFrameColour(n, &y, &u, &v);
    auto clamp = [](double c) { return c < 0 ? 0 : (c > 255 ? 255 : static_cast<int>(c + 0.5)); };
    *r = clamp(y + 1.402 * (v - 128));
    *g = clamp(y - 0.344 * (u - 128) - 0.714 * (v - 128));
    *b = clamp(y + 1.772 * (u - 128));
}

// The screen read back at the centre and a corner of a 64 x 48 graph drawn at
// (0, 0): both within coding loss of the writer's frame n's colour (on the
// Direct3D road, where the device converts the frame, at video or full range).
inline void ExpectScreenShowsFrame(int n)
{
    Korvo::RasterImage image = {};
    const RECT area = {0, 0, 64, 48};
    ASSERT_EQ(Korvo::LockDrawScreenBuffer(&area, &image, -1, 1, 0), 0);
    int expected[2][3];
    Korvo::TheoraMovieFrameRgb(n, &expected[0][0], &expected[0][1], &expected[0][2]);
    FullRangeFrameRgb(n, &expected[1][0], &expected[1][1], &expected[1][2]);
    const int ranges = Korvo::GraphicsState.direct3DModeActive ? 2 : 1;
    for (int at : {0, 24 * 64 + 32}) {
        uint32_t pixel = *reinterpret_cast<const uint32_t *>(static_cast<uint8_t *>(image.pixels) +
                                                           (at / 64) * image.pitch + (at % 64) * 4);
        const int seen[3] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                             static_cast<int>(pixel & 0xFF)};
        bool matches = false;
        for (int range = 0; range < ranges; ++range) {
            const int *rgb = expected[range];
            matches = matches || (std::abs(seen[0] - rgb[0]) <= 3 && std::abs(seen[1] - rgb[1]) <= 3 &&
                                  std::abs(seen[2] - rgb[2]) <= 3);
        }
        EXPECT_TRUE(matches) << "frame " << n << ": " << seen[0] << " " << seen[1] << " " << seen[2] << ", wanted "
                             << expected[0][0] << " " << expected[0][1] << " " << expected[0][2];
    }
    EXPECT_EQ(Korvo::UnlockDrawScreenBuffer(), 0);
}

// The movie a graph plays, and its handle in *movie
inline Korvo::MovieHandleRecord *MovieOfGraph(int graph, int *movie)
{
    Korvo::GraphRecord *record = Korvo::GetGraphRecord(graph, 0);
    *movie = record != nullptr ? record->movieHandle : -1;
    return Korvo::GetMovieHandleRecord(*movie);
}

// Draw the graph, which steps its movie, and check that it shows the frame
// then on show; that frame.
inline int DrawFrameOnShow(int graph, Korvo::MovieHandleRecord *record)
{
    EXPECT_EQ(Korvo::ClearDrawScreen(), 0);
    EXPECT_EQ(Korvo::DrawGraphAtPoint(0, 0, graph, 0), 0);
    const int shown = Korvo::GetTheoraCurrentFrame(record->player);
    ExpectScreenShowsFrame(shown);
    return shown;
}

} // namespace TheoraScreen
