// Where a point-sampled Direct3D quad is placed so that no pixel centre falls
// on a texel edge. There the device's rounding picks either texel, and that
// rounding changes when the same draw is moved or cut by the screen or the
// draw area; a quad placed a little off every centre takes the same texels
// wherever it is drawn.
#pragma once

namespace Korvo {

// A quad's corners lie on pixel centres, as on the software road, so at whole
// corners every pixel samples a texel edge, where the software road reads the
// texel a 64th of a pixel right of and below the pixel's position: the texel
// after the edge along the screen's axes, whichever way the picture runs.
// Moving the quad a 64th of a pixel up and left makes the device take that
// texel too and cover the pixels the software road covers, which depend only
// on the quad's shape (a flipped, mirrored or turned quad covers what the
// upright one covers); a move this small changes few texels of a turned quad.
// (Texture coordinates pulled in at both ends drift over the edges halfway
// across instead, doubling a texel column and row there and dropping the last
// ones; pushed past the far end they would read a neighbouring sub-graph's
// texels.)
constexpr float kTexelEdgeNudge = 1.0f / 64.0f;

// How far to move back (up or left) one axis of a point-sampled stretch whose
// first edge lies at `edge` (its exact place), `span` pixels long (negative:
// mirrored) for `texels` texels. Where the scale is a ratio of small numbers
// texel edges fall on pixel centres every few pixels: the move puts every
// centre halfway between the texel edges around it, each taking the texel it
// takes at its exact place, and on an edge the texel before it or after it as
// asked (the stretch's own edges are texel edges: after keeps the device's
// cover of centres on them). 0 where no centre can meet an edge (corners finer
// than 4096ths of a pixel).
double StretchTexelEdgeMove(double edge, double span, int texels, bool takeBefore);

// The move back (x, y) of a quad of a width x height graph whose corners (top
// left, top right, bottom left, bottom right, x and y each) lie on pixel
// centres: a 64th, as the software road reads. Point-sampled, with corners on
// 64ths of a pixel, each family of texel edges (the lines of one texel
// coordinate) that meets pixel centres along a line, every 16 pixels or fewer
// (an upright quad by a factor that is a ratio of small numbers, one turned by
// 45 degrees), puts its samples halfway between its edges, in the gap of the
// software road's sample (where that sample lies on an edge, the gap a hair
// up and left of it; where the edges run that way, at whole corners toward the
// texel the software road's truncated gradients give most of them, else
// toward the texel before them); a family meeting centres at a lone pixel here and there keeps that
// sample. With other corners, a quad whose side runs along the nudge (turned by
// an odd multiple of 45 degrees) steps a 256th of a pixel across that side's
// texel edges, toward the texel before them.
void QuadTexelEdgeMove(const float corners[8], int width, int height, bool pointSampled, float move[2]);

} // namespace Korvo
