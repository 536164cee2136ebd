// The integer midpoint circle walk that both roads' circles share, entered only
// at the steps that can draw inside the clip.
//
// Step x (0, 1, ...) holds y and the decision d; it draws rows cy +- x (a span
// cx - y .. cx + y, or points at columns cx +- y) and rows cy +- y (points at
// columns cx +- x, or, on a step with d >= 0, the last with that y, a span
// cx - x .. cx + x). A circle whose outline crosses the screen would walk its
// whole radius, hundreds of millions of steps; the steps between those that
// reach the clip are skipped by computing y and d at any step directly (y is
// the largest with y^2 + (y - 1)^2 < 2 (r^2 - x^2), d = 2 (x + 1)^2 + y^2 +
// (y - 1)^2 - 2 r^2), so every step taken is the walk's own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Korvo {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// Inclusive clip bounds, 64-bit so that no step's row or column overflows.
struct CircleClip {
    int64_t left, top, right, bottom;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

namespace circle_walk {

// floor(sqrt(n)) for any 64-bit n.
inline uint64_t FloorSqrt(uint64_t n)
{
    uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    s = s > 0xFFFFFFFFu ? 0xFFFFFFFFu : s;
    while (s * s > n)
        --s;
    while (s < 0xFFFFFFFFu && (s + 1) * (s + 1) <= n)
        ++s;
    return s;
}

// The walk's y at step x (2 <= r < 2^31, 0 <= x < r).
inline int64_t YAt(int64_t r, int64_t x)
{
    const uint64_t ur = static_cast<uint64_t>(r), ux = static_cast<uint64_t>(x);
    const int64_t y = static_cast<int64_t>((FloorSqrt(4 * ur * ur - 4 * ux * ux - 2) + 1) / 2);
    return y < r ? y : r;
}

// The last step whose y is at least y (2 <= r < 2^31, 1 <= y <= r).
inline int64_t LastStepAtOrAbove(int64_t r, int64_t y)
{
    const uint64_t ur = static_cast<uint64_t>(r), uy = static_cast<uint64_t>(y);
    return static_cast<int64_t>(FloorSqrt((2 * ur * ur - (2 * uy * uy - 2 * uy + 1) - 1) / 2));
}

// The walk's last step: the last x with y >= x, that is 4x^2 - 2x + 1 < 2r^2.
inline int64_t LastStep(int64_t r)
{
    const uint64_t twiceSquare = 2 * static_cast<uint64_t>(r) * static_cast<uint64_t>(r);
    auto taken = [&](int64_t x) {
        const uint64_t ux = static_cast<uint64_t>(x);
        return 4 * ux * ux - 2 * ux + 1 < twiceSquare;
    };
    int64_t x = static_cast<int64_t>(static_cast<double>(r) * 0.7071067811865476);
    while (x > 0 && !taken(x))
        --x;
    while (taken(x + 1))
        ++x;
    return x;
}

// The decision at step x with y (wrapping in 64 bits: only the small result counts).
inline int64_t DecisionAt(int64_t r, int64_t x, int64_t y)
{
    const uint64_t ur = static_cast<uint64_t>(r), ux = static_cast<uint64_t>(x) + 1, uy = static_cast<uint64_t>(y);
    return static_cast<int64_t>(2 * ux * ux + uy * uy + (uy - 1) * (uy - 1) - 2 * ur * ur);
}

struct StepRange {
    int64_t first, last;
};

// The walk's next step.
inline void Advance(int64_t *x, int64_t *y, int64_t *d)
{
    if (*d < 0) {
        *d += 4 * *x + 6;
    } else {
        *d += 4 * (*x - *y) + 10;
        --*y;
    }
    ++*x;
}

} // namespace circle_walk

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Call step(x, y, d) for each step of the walk of radius r (0 <= r < 2^31) that
// can draw inside the clip, in the walk's order: for the outline those whose
// rows cy +- x or columns cx +- x meet it, for the disc also the last step of
// each y whose rows cy +- y meet it. A walk no longer than the clip's sides
// takes every step.
template <typename Step>
__attribute__((always_inline)) inline void WalkCircleInClip(int64_t cx, int64_t cy, int64_t r, const CircleClip &clip,
                                                            bool filled, Step step)
{
    using namespace circle_walk;
    int64_t x = 0, y = r, d = 3 - 2 * r;
    if (r <= 2 * (clip.right - clip.left + clip.bottom - clip.top) + 64) {
        for (;;) {
            step(x, y, d);
            Advance(&x, &y, &d);
            if (y < x)
                return;
        }
    }
    const int64_t last = LastStep(r);
    // Steps x whose rows cy +- x meet the clip; for the outline also those whose
    // columns cx +- x do.
    const StepRange byX[4] = {{clip.top - cy, clip.bottom - cy},
                              {cy - clip.bottom, cy - clip.top},
                              {filled ? 1 : clip.left - cx, filled ? 0 : clip.right - cx},
                              {filled ? 1 : cx - clip.right, filled ? 0 : cx - clip.left}};
    // Values of y whose rows cy +- y meet the clip: the disc's spans on the last step of each.
    const StepRange byY[2] = {{clip.top - cy, clip.bottom - cy}, {cy - clip.bottom, cy - clip.top}};
    int64_t nextByY = -1;   // the next step drawing rows cy +- y, while at or after x
    auto nextStep = [&]() {
        int64_t next = INT64_MAX;
        for (const StepRange &range : byX) {
            if (range.first <= range.last && range.last >= x) {
                next = std::min(next, std::max(range.first, x));
            }
        }
        if (filled) {
            if (nextByY < x) {
                // The greatest y of the ranges at or below this step's.
                int64_t below = 0;
                for (const StepRange &range : byY) {
                    const int64_t top = std::min(range.last, std::min(y, r));
                    if (top >= 1 && top >= range.first) {
                        below = std::max(below, top);
                    }
                }
                nextByY = below >= 1 ? LastStepAtOrAbove(r, below) : INT64_MAX;
            }
            next = std::min(next, nextByY);
        }
        return next;
    };
    for (;;) {
        const int64_t next = nextStep();
        if (next > last) {
            return;
        }
        if (next != x) {
            x = next;
            y = YAt(r, x);
            d = DecisionAt(r, x, y);
        }
        step(x, y, d);
        Advance(&x, &y, &d);
    }
}

// The circle's spans (filled: span(row, first, last) for rows cy +- x on every
// step and rows cy +- y on the last step of each y) or outline points
// (point(column, row), four on the first step and eight on each other), of the
// steps that can reach the clip, in the walk's order.
template <typename Span, typename Point>
__attribute__((always_inline)) inline void WalkCircleShapeInClip(int64_t cx, int64_t cy, int64_t r,
                                                                 const CircleClip &clip, bool filled, Span span,
                                                                 Point point)
{
    if (filled) {
        WalkCircleInClip(cx, cy, r, clip, true, [&](int64_t x, int64_t y, int64_t d) __attribute__((always_inline)) {
            span(cy + x, cx - y, cx + y);
            span(cy - x, cx - y, cx + y);
            if (d >= 0) {
                span(cy + y, cx - x, cx + x);
                span(cy - y, cx - x, cx + x);
            }
        });
        return;
    }
    WalkCircleInClip(cx, cy, r, clip, false, [&](int64_t x, int64_t y, int64_t) __attribute__((always_inline)) {
        if (x == 0) {
            point(cx - r, cy);
            point(cx + r, cy);
            point(cx, cy + r);
            point(cx, cy - r);
            return;
        }
        point(cx - y, cy + x);
        point(cx + y, cy + x);
        point(cx - y, cy - x);
        point(cx + y, cy - x);
        point(cx - x, cy + y);
        point(cx + x, cy + y);
        point(cx - x, cy - y);
        point(cx + x, cy - y);
    });
}

} // namespace Korvo
