// The Theora movie graph tests' look at the screen: the movie of a graph, and
// the frame the graph shows once drawn, read back from the draw screen.
#pragma once

#include "graphics/graphs/graph_record.h"
#include "movie/movie_handle.h"
#include "tools/theoramovie/theora_movie_writer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace TheoraScreen {

// The screen read back at the centre and a corner of a 64 x 48 graph drawn at
// (0, 0): both within coding loss of the writer's frame n's colour.
inline void ExpectScreenShowsFrame(int n)
{
    Korvo::RasterImage image = {};
    const RECT area = {0, 0, 64, 48};
    ASSERT_EQ(Korvo::LockDrawScreenBuffer(&area, &image, -1, 1, 0), 0);
    int r, g, b;
    Korvo::TheoraMovieFrameRgb(n, &r, &g, &b);
    for (int at : {0, 24 * 64 + 32}) {
        uint32_t pixel = *reinterpret_cast<const uint32_t *>(static_cast<uint8_t *>(image.pixels) +
                                                           (at / 64) * image.pitch + (at % 64) * 4);
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), r, 3) << "frame " << n;
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), g, 3) << "frame " << n;
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), b, 3) << "frame " << n;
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
