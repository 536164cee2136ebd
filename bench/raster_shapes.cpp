// Software shape speed: the MEMIMG triangle, rectangle, line and circle routines
// against SDL2's software renderer and pixman on the same work, 800x600 32-bit.
//
// Run from a Release build without sanitizers. Prints one table of
// milliseconds per case; the ratio column is Korvo's time over the fastest
// peer's (below 1 is faster). Peers differ in rounding, so only the work, not
// the pixels, is the same; a dash marks a peer without that operation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>


#include "bench/support/interleaved_timing.h"
#include "softraster/memimg/draw_state.h"
#include "softraster/shapes/shapes.h"

#ifdef KORVO_HAVE_SDL2
#include <SDL2/SDL.h>
#endif
#ifdef KORVO_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace Korvo;

namespace {

// ---------------------------------------------------------------------------
// Defines and types
// ---------------------------------------------------------------------------

constexpr int kWidth = 800;
// kCircleSegments sets how many triangles the peers use to approximate each filled circle.
constexpr int kHeight = 600;
constexpr int kSmallQuads = 10000;
constexpr int kLines = 10000;
constexpr int kCircles = 10000;
constexpr int kCircleSegments = 32;

// One 32-bit image shared by the three libraries.
struct Canvas {
    // Storage that the body, the view and every peer surface point into, so all three libraries
    // draw on the same memory.
    std::vector<uint32_t> pixels;
    MemImgBody body{};
    MEMIMG view{};

    // Rows are packed: the pitch is width * 4 bytes, with no padding.
    Canvas(int width, int height) : pixels(static_cast<size_t>(width) * height)
    {
        body.width = width;
        body.height = height;
        body.pitch = width * 4;
        body.pixelKind = MEMIMG_KIND_XRGB32;
        body.pixels = reinterpret_cast<uint8_t *>(pixels.data());
        view.validMark = MEMIMG_VALID_MARK;
        view.width = width;
        view.height = height;
        view.pixels = body.pixels;
        view.body = &body;
    }
};

struct Row {
    std::string name;
    // -1 means not measured; PrintTable shows it as a dash and leaves it out of the peer minimum.
    double korvo = -1, sdl = -1, pixman = -1;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Best of five rounds in milliseconds per call; each round repeats op for about 30 ms.
double MillisecondsPerCall(const std::function<void()> &op)
{
    // A single op run through the timing helper; nanoseconds divided by 10^6 give milliseconds.
    return KorvoBench::BestNanosecondsInTurns({op}, 1.0, 5, 0.03)[0] / 1e6;
}

void DrawKorvoQuad(MEMIMG *dst, const MEMIMG *src, int x0, int y0, int x1, int y1, int w, int h)
{
    // Corners in the order top-left, top-right, bottom-left, bottom-right, with texture
    // coordinates running from 0 to w and h.
    const MemImgTriangleVertex c[4] = {{x0, y0, 0, 0}, {x1, y0, w, 0}, {x0, y1, 0, h}, {x1, y1, w, h}};
    // The two triangles start at corner 0 and corner 1 of the array.
    RasterTriangleMemImg(dst, src, &c[0], 0, nullptr, 0);
    RasterTriangleMemImg(dst, src, &c[1], 0, nullptr, 0);
}

void PrintTable(const std::vector<Row> &rows)
{
    auto cell = [](double v) {
        char buffer[32];
        if (v < 0)
            std::snprintf(buffer, sizeof buffer, "%10s", "-");
        else
            std::snprintf(buffer, sizeof buffer, "%10.3f", v);
        return std::string(buffer);
    };
    std::printf("%-34s %10s %10s %10s %8s\n", "case (ms per call)", "korvo", "sdl2", "pixman", "ratio");
    for (const Row &r : rows) {
        // The faster measured peer; 1e30 stands for none.
        double peer = 1e30;
        if (r.sdl >= 0)
            peer = std::min(peer, r.sdl);
        if (r.pixman >= 0)
            peer = std::min(peer, r.pixman);
        char ratio[16] = "       -";
        // The ratio stays a dash when neither peer has a time; e.g. korvo 2.0, sdl 4.0, pixman 1.0
        // gives 2.00.
        if (peer < 1e30)
            std::snprintf(ratio, sizeof ratio, "%8.2f", r.korvo / peer);
        std::printf("%-34s %s %s %s %s\n", r.name.c_str(), cell(r.korvo).c_str(), cell(r.sdl).c_str(),
                    cell(r.pixman).c_str(), ratio);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int main()
{
    // The lookup tables are built before any MemImg draw.
    BuildMemImgLookupTables();
    // A fixed seed, so every run does the same work.
    std::mt19937 rng(42);
    Canvas screen(kWidth, kHeight), texture(kWidth, kHeight), sprite(16, 16);
    // Random colours with alpha forced to 255, so the texture is fully opaque.
    for (uint32_t &p : texture.pixels)
        p = rng() | 0xFF000000u;
    // pixman blends by the source's own (premultiplied) alpha: a half-alpha copy
    // of the texture gives it the same blending work as the alpha-128 cases.
    std::vector<uint32_t> halfAlphaTexture(texture.pixels.size());
    for (size_t i = 0; i < texture.pixels.size(); ++i)
        halfAlphaTexture[i] = 0x80000000u | ((texture.pixels[i] >> 1) & 0x007F7F7Fu);
    for (uint32_t &p : sprite.pixels)
        p = rng() | 0xFF000000u;
    // Clipping, bright colour and blend state are set by calls rather than passed to each draw, so
    // they must be in place before the draws they govern.
    RECT clip{0, 0, kWidth, kHeight};
    SetMemImgClipRect(&clip);
    SetMemImgBrightColor(0xFFFFFF);

    // Random work shared by every library.
    struct QuadWork { int x, y; };
    std::vector<QuadWork> quadAt(kSmallQuads);
    for (auto &q : quadAt)
        q = {static_cast<int>(rng() % (kWidth - 16)), static_cast<int>(rng() % (kHeight - 16))};
    struct LineWork { int x1, y1, x2, y2; };
    std::vector<LineWork> lines(kLines);
    for (auto &l : lines)
        l = {static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight), static_cast<int>(rng() % kWidth),
             static_cast<int>(rng() % kHeight)};
    // From the screen to up to 400 pixels past its edges, so the clip cuts most
    // of them (their own generator: the other work stays as it was).
    std::mt19937 cutRng(43);
    std::vector<LineWork> cutLines(kLines);
    for (auto &l : cutLines)
        l = {static_cast<int>(cutRng() % kWidth), static_cast<int>(cutRng() % kHeight),
             static_cast<int>(cutRng() % (kWidth + 800)) - 400, static_cast<int>(cutRng() % (kHeight + 800)) - 400};
    struct CircleWork { int x, y, r; };
    std::vector<CircleWork> circles(kCircles);
    for (auto &c : circles)
        c = {static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight), 1 + static_cast<int>(rng() % 24)};

    struct ModeCase { const char *name; int mode; int param; };
    // Mode numbers and alpha go straight to SetMemImgBlendState; only modes 0, 1, 2 and 4 are
    // mapped to peer operations below.
    const ModeCase modes[] = {{"copy", 0, 255}, {"alpha 128", 1, 128}, {"add", 2, 255}, {"subtract", 3, 255},
                              {"multiply", 4, 255}, {"toward inverse", 10, 128}, {"weighted multiply", 11, 128}};

#ifdef KORVO_HAVE_SDL2
    // The surfaces wrap the canvas vectors: the screen ignores alpha, the texture and sprite keep
    // theirs.
    SDL_Surface *sdlScreen = SDL_CreateRGBSurfaceWithFormatFrom(screen.pixels.data(), kWidth, kHeight, 32,
                                                                 kWidth * 4, SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface *sdlTexSurface = SDL_CreateRGBSurfaceWithFormatFrom(texture.pixels.data(), kWidth, kHeight, 32,
                                                                     kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface *sdlSpriteSurface = SDL_CreateRGBSurfaceWithFormatFrom(sprite.pixels.data(), 16, 16, 32, 64,
                                                                        SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(sdlScreen);
    SDL_Texture *sdlTexture = SDL_CreateTextureFromSurface(renderer, sdlTexSurface);
    SDL_Texture *sdlSprite = SDL_CreateTextureFromSurface(renderer, sdlSpriteSurface);
    auto sdlQuad = [&](SDL_Texture *tex, float x0, float y0, float x1, float y1) {
        const SDL_Color white{255, 255, 255, 255};
        // SDL texture coordinates are normalised, 0 to 1 across the texture.
        const SDL_Vertex v[4] = {{{x0, y0}, white, {0, 0}}, {{x1, y0}, white, {1, 0}},
                                 {{x0, y1}, white, {0, 1}}, {{x1, y1}, white, {1, 1}}};
        // The same two-triangle split as the Korvo quad: corners 0, 1, 2 and 1, 2, 3.
        const int index[6] = {0, 1, 2, 1, 2, 3};
        SDL_RenderGeometry(renderer, tex, v, 4, index, 6);
    };
    // Modes without an SDL equivalent map to INVALID, so their SDL cell stays empty.
    auto sdlBlend = [](int mode) {
        switch (mode) {
        case 0: return SDL_BLENDMODE_NONE;
        case 1: return SDL_BLENDMODE_BLEND;
        case 2: return SDL_BLENDMODE_ADD;
        case 4: return SDL_BLENDMODE_MOD;
        default: return SDL_BLENDMODE_INVALID;
        }
    };
#endif
#ifdef KORVO_HAVE_PIXMAN
    // The pixman images wrap the same vectors; the screen is x8r8g8b8, the textures a8r8g8b8.
    pixman_image_t *pxScreen = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, screen.pixels.data(),
                                                        kWidth * 4);
    pixman_image_t *pxTexture = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, texture.pixels.data(),
                                                         kWidth * 4);
    pixman_image_t *pxHalfAlphaTexture = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                                  halfAlphaTexture.data(), kWidth * 4);
    pixman_image_t *pxSprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, 16, 16, sprite.pixels.data(), 64);
    // CLEAR marks a mode with no pixman equivalent; every use checks for it before compositing.
    auto pixmanOp = [](int mode) {
        switch (mode) {
        case 0: return PIXMAN_OP_SRC;
        case 1: return PIXMAN_OP_OVER;
        case 2: return PIXMAN_OP_ADD;
        case 4: return PIXMAN_OP_MULTIPLY;
        default: return PIXMAN_OP_CLEAR;
        }
    };
    auto pixmanTriangles = [](int x0, int y0, int x1, int y1) {
        // Integer pixels converted to pixman's fixed-point coordinates.
        auto pt = [](int x, int y) { return pixman_point_fixed_t{pixman_int_to_fixed(x), pixman_int_to_fixed(y)}; };
        std::vector<pixman_triangle_t> t(2);
        t[0] = {pt(x0, y0), pt(x1, y0), pt(x0, y1)};
        t[1] = {pt(x1, y0), pt(x0, y1), pt(x1, y1)};
        return t;
    };
    const std::vector<pixman_triangle_t> fullQuad = pixmanTriangles(0, 0, kWidth, kHeight);
#endif

    std::vector<Row> rows;
    for (const ModeCase &m : modes) {
        Row row;
        row.name = std::string("textured quad 800x600, ") + m.name;
        SetMemImgBlendState(m.mode, m.param);
        row.korvo = MillisecondsPerCall(
            [&] { DrawKorvoQuad(&screen.view, &texture.view, 0, 0, kWidth, kHeight, kWidth, kHeight); });
#ifdef KORVO_HAVE_SDL2
        if (sdlBlend(m.mode) != SDL_BLENDMODE_INVALID) {
            SDL_SetTextureBlendMode(sdlTexture, sdlBlend(m.mode));
            // The alpha modifier takes the case's alpha, 255 in the copy and add cases.
            SDL_SetTextureAlphaMod(sdlTexture, static_cast<Uint8>(m.param));
            row.sdl = MillisecondsPerCall([&] { sdlQuad(sdlTexture, 0, 0, kWidth, kHeight); });
        }
#endif
#ifdef KORVO_HAVE_PIXMAN
        if (pixmanOp(m.mode) != PIXMAN_OP_CLEAR)
            row.pixman = MillisecondsPerCall([&] {
                // OVER blends by the source's own alpha, so mode 1 reads the half-alpha copy;
                // other modes read the opaque texture.
                pixman_composite_triangles(pixmanOp(m.mode), m.mode == 1 ? pxHalfAlphaTexture : pxTexture,
                                           pxScreen, PIXMAN_a8, 0, 0, 0, 0, 2, fullQuad.data());
            });
#endif
        rows.push_back(row);
    }

    {
        Row row;
        row.name = "10,000 textured 16x16 quads, copy";
        SetMemImgBlendState(0, 255);
        row.korvo = MillisecondsPerCall([&] {
            for (const auto &q : quadAt)
                DrawKorvoQuad(&screen.view, &sprite.view, q.x, q.y, q.x + 16, q.y + 16, 16, 16);
        });
#ifdef KORVO_HAVE_SDL2
        SDL_SetTextureBlendMode(sdlSprite, SDL_BLENDMODE_NONE);
        row.sdl = MillisecondsPerCall([&] {
            for (const auto &q : quadAt)
                sdlQuad(sdlSprite, static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.x + 16),
                        static_cast<float>(q.y + 16));
        });
#endif
#ifdef KORVO_HAVE_PIXMAN
        row.pixman = MillisecondsPerCall([&] {
            for (const auto &q : quadAt) {
                const std::vector<pixman_triangle_t> t = pixmanTriangles(q.x, q.y, q.x + 16, q.y + 16);
                // The source offset of -q.x, -q.y lines the sprite's origin up with the quad's
                // corner.
                pixman_composite_triangles(PIXMAN_OP_SRC, pxSprite, pxScreen, PIXMAN_a8, -q.x, -q.y, 0, 0, 2,
                                           t.data());
            }
        });
#endif
        rows.push_back(row);
    }

    // The same colour for every library; pixman below takes 16-bit channels, 0x33 * 257 = 0x3333.
    const uint32_t fillColor = 0x80336699;
    for (const ModeCase &m : modes) {
        Row row;
        row.name = std::string("fill 800x600, ") + m.name;
        SetMemImgBlendState(m.mode, m.param);
        row.korvo = MillisecondsPerCall([&] { FillBlendRectMemImg(&screen.view, nullptr, static_cast<int32_t>(fillColor)); });
#ifdef KORVO_HAVE_SDL2
        // Copy fills the surface directly; blended modes go through the renderer with the case's
        // alpha.
        if (m.mode == 0) {
            row.sdl = MillisecondsPerCall([&] { SDL_FillRect(sdlScreen, nullptr, fillColor); });
        } else if (sdlBlend(m.mode) != SDL_BLENDMODE_INVALID) {
            SDL_SetRenderDrawBlendMode(renderer, sdlBlend(m.mode));
            SDL_SetRenderDrawColor(renderer, 0x33, 0x66, 0x99, static_cast<Uint8>(m.param));
            row.sdl = MillisecondsPerCall([&] { SDL_RenderFillRect(renderer, nullptr); });
        }
#endif
#ifdef KORVO_HAVE_PIXMAN
        if (pixmanOp(m.mode) != PIXMAN_OP_CLEAR) {
            // The alpha scales by 257 to 16 bits: 128 becomes 0x8080, 255 becomes 0xFFFF.
            const pixman_color_t color{0x3333, 0x6666, 0x9999, static_cast<uint16_t>(m.param * 257)};
            const pixman_rectangle16_t all{0, 0, kWidth, kHeight};
            row.pixman = MillisecondsPerCall(
                [&] { pixman_image_fill_rectangles(pixmanOp(m.mode), pxScreen, &color, 1, &all); });
        }
#endif
        rows.push_back(row);
    }

    // pixman has no line call here, so its column stays a dash for these rows.
    const struct {
        const char *name;
        const std::vector<LineWork> *work;
        int blended;
    } lineRows[] = {{"10,000 lines, copy", &lines, 0},
                    {"10,000 lines, alpha 128", &lines, 1},
                    {"10,000 lines past the edges, copy", &cutLines, 0}};
    for (const auto &lineRow : lineRows) {
        Row row;
        const int blended = lineRow.blended;
        row.name = lineRow.name;
        // The flag doubles as the mode number: 0 copy at 255, 1 alpha at 128.
        SetMemImgBlendState(blended, blended ? 128 : 255);
        row.korvo = MillisecondsPerCall([&] {
            for (const auto &l : *lineRow.work)
                RasterLineMemImg(&screen.view, l.x1, l.y1, l.x2, l.y2, 0x00FF8040);
        });
#ifdef KORVO_HAVE_SDL2
        SDL_SetRenderDrawBlendMode(renderer, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0xFF, 0x80, 0x40, blended ? 128 : 255);
        row.sdl = MillisecondsPerCall([&] {
            for (const auto &l : *lineRow.work)
                SDL_RenderDrawLine(renderer, l.x1, l.y1, l.x2, l.y2);
        });
#endif
        rows.push_back(row);
    }

    for (int blended = 0; blended <= 1; ++blended) {
        Row row;
        row.name = blended ? "10,000 filled circles, alpha 128" : "10,000 filled circles, copy";
        SetMemImgBlendState(blended, blended ? 128 : 255);
        row.korvo = MillisecondsPerCall([&] {
            for (const auto &c : circles)
                RasterCircleMemImg(&screen.view, c.x, c.y, c.r, 0x00FF8040, 1);
        });
#ifdef KORVO_HAVE_SDL2
        SDL_SetRenderDrawBlendMode(renderer, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        const SDL_Color color{0xFF, 0x80, 0x40, static_cast<Uint8>(blended ? 128 : 255)};
        row.sdl = MillisecondsPerCall([&] {
            // A triangle fan: vertex 0 is the centre and vertices 1 to 32 lie on the rim.
            SDL_Vertex v[kCircleSegments + 1];
            int index[kCircleSegments * 3];
            for (const auto &c : circles) {
                v[0] = {{static_cast<float>(c.x), static_cast<float>(c.y)}, color, {0, 0}};
                for (int i = 0; i < kCircleSegments; ++i) {
                    const double a = i * 6.283185307179586 / kCircleSegments;
                    v[i + 1] = {{static_cast<float>(c.x + c.r * std::cos(a)), static_cast<float>(c.y + c.r * std::sin(a))},
                                color, {0, 0}};
                    index[3 * i] = 0;
                    index[3 * i + 1] = 1 + i;
                    // The modulo wraps the last triangle back to the first rim vertex: i = 31
                    // gives 0, 32, 1.
                    index[3 * i + 2] = 1 + (i + 1) % kCircleSegments;
                }
                SDL_RenderGeometry(renderer, nullptr, v, kCircleSegments + 1, index, kCircleSegments * 3);
            }
        });
#endif
#ifdef KORVO_HAVE_PIXMAN
        // 16-bit channels; 0x8080 is the half alpha of the blended case.
        const pixman_color_t pc{0xFFFF, 0x8080, 0x4040, static_cast<uint16_t>(blended ? 0x8080 : 0xFFFF)};
        pixman_image_t *solid = pixman_image_create_solid_fill(&pc);
        row.pixman = MillisecondsPerCall([&] {
            pixman_triangle_t t[kCircleSegments];
            for (const auto &c : circles) {
                auto pt = [&](int i) {
                    const double a = i * 6.283185307179586 / kCircleSegments;
                    return pixman_point_fixed_t{pixman_double_to_fixed(c.x + c.r * std::cos(a)),
                                                pixman_double_to_fixed(c.y + c.r * std::sin(a))};
                };
                const pixman_point_fixed_t centre{pixman_int_to_fixed(c.x), pixman_int_to_fixed(c.y)};
                for (int i = 0; i < kCircleSegments; ++i)
                    t[i] = {centre, pt(i), pt(i + 1)};
                pixman_composite_triangles(blended ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, solid, pxScreen, PIXMAN_a8, 0,
                                           0, 0, 0, kCircleSegments, t);
            }
        });
        pixman_image_unref(solid);
#endif
        rows.push_back(row);
    }
    {
        Row row;
        row.name = "10,000 circle outlines, copy";
        SetMemImgBlendState(0, 255);
        // Outlines have no peer counterpart here, so only Korvo is timed.
        row.korvo = MillisecondsPerCall([&] {
            for (const auto &c : circles)
                RasterCircleMemImg(&screen.view, c.x, c.y, c.r, 0x00FF8040, 0);
        });
        rows.push_back(row);
    }
    // One circle far larger than the screen, its outline crossing it upright.
    for (int filled = 0; filled <= 1; ++filled) {
        Row row;
        row.name = filled ? "disc of radius 10^8 crossing the screen" : "outline of radius 10^8 crossing the screen";
        SetMemImgBlendState(0, 255);
        row.korvo = MillisecondsPerCall(
            [&] { RasterCircleMemImg(&screen.view, 600 - 100000000, kHeight / 2, 100000000, 0x00FF8040, filled); });
        rows.push_back(row);
    }

    PrintTable(rows);

#ifdef KORVO_HAVE_SDL2
    // Textures and renderer are destroyed before the surfaces they were made from.
    SDL_DestroyTexture(sdlSprite);
    SDL_DestroyTexture(sdlTexture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(sdlSpriteSurface);
    SDL_FreeSurface(sdlTexSurface);
    SDL_FreeSurface(sdlScreen);
#endif
#ifdef KORVO_HAVE_PIXMAN
    // The pixman images only wrap vectors that are still alive, so they are released before main
    // returns.
    pixman_image_unref(pxSprite);
    pixman_image_unref(pxHalfAlphaTexture);
    pixman_image_unref(pxTexture);
    pixman_image_unref(pxScreen);
#endif
    return 0;
}
