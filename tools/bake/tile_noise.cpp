// Seeded gradient noise on a torus for the bakers' tileable textures.
#include "tools/bake/tile_noise.h"
#include "tools/bake/bake.h"
#include <cmath>

namespace {

// A unit gradient, one of 16 spread evenly round the circle, for a lattice corner. The directions
// are written out so that no library's sine can change the baked bytes.
double tile_corner(uint32_t seed, int32_t cx, int32_t cy, double fx, double fy) {
    static const double directions[16][2] = {
        {1.0, 0.0},  {0.92387953, 0.38268343},   {0.70710678, 0.70710678},   {0.38268343, 0.92387953},
        {0.0, 1.0},  {-0.38268343, 0.92387953},  {-0.70710678, 0.70710678},  {-0.92387953, 0.38268343},
        {-1.0, 0.0}, {-0.92387953, -0.38268343}, {-0.70710678, -0.70710678}, {-0.38268343, -0.92387953},
        {0.0, -1.0}, {0.38268343, -0.92387953},  {0.70710678, -0.70710678},  {0.92387953, -0.38268343},
    };
    // The low four bits of the hash pick one of the 16 directions; the corner indices arrive
    // already wrapped, so corners a whole period apart get the same gradient.
    const uint32_t h = tile_hash(seed, static_cast<uint32_t>(cx), static_cast<uint32_t>(cy)) & 15u;
    // This is the dot product of the gradient with the sample's offset from this corner, so each
    // corner's term is zero at the corner itself.
    return directions[h][0] * fx + directions[h][1] * fy;
}

} // namespace

uint32_t tile_hash(uint32_t a, uint32_t b, uint32_t c) {
    // Each word is multiplied by its own constant before the exclusive-or, so swapping b and c
    // generally gives a different hash.
    return bake_mix((a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ (c * 0xC2B2AE3Du) ^ 0x27d4eb2fu);
}

double tile_noise(uint32_t seed, int32_t cells, double x, double y) {
    const double xf = std::floor(x), yf = std::floor(y);
    const int32_t ix = static_cast<int32_t>(xf), iy = static_cast<int32_t>(yf);
    const double fx = x - xf, fy = y - yf;
    // In C++, % keeps the dividend's sign, so -1 % 8 is -1; adding cells and taking % again gives
    // 7. This needs cells to be above 0.
    auto wrap = [cells](int32_t v) { return ((v % cells) + cells) % cells; };
    const int32_t x0 = wrap(ix), x1 = wrap(ix + 1), y0 = wrap(iy), y1 = wrap(iy + 1);
    // The offsets are measured from each corner, so the right-hand corners use fx - 1 and the
    // lower ones use fy - 1.
    const double c00 = tile_corner(seed, x0, y0, fx, fy);
    const double c10 = tile_corner(seed, x1, y0, fx - 1, fy);
    const double c01 = tile_corner(seed, x0, y1, fx, fy - 1);
    const double c11 = tile_corner(seed, x1, y1, fx - 1, fy - 1);
    const double sx = bake_fade(fx), sy = bake_fade(fy);
    // The four corner terms are blended along x with the faded fraction, then the two rows are
    // blended along y.
    const double top = c00 + (c10 - c00) * sx;
    const double bottom = c01 + (c11 - c01) * sx;
    return top + (bottom - top) * sy;
}

double tile_fbm(uint32_t seed, int32_t size, int32_t cells, int32_t octaves, double x, double y) {
    double sum = 0.0, amplitude = 1.0, total = 0.0;
    for (int32_t o = 0; o < octaves; ++o) {
        // This maps texels to lattice units. With size 256 and 8 cells, a cell spans 32 texels;
        // the next octave's 16 cells span 16. Every octave thus repeats at exactly size texels.
        const double scale = static_cast<double>(cells) / size;
        // Offsetting the seed by 101 per octave gives each octave its own independent field.
        sum += amplitude * tile_noise(seed + 101u * static_cast<uint32_t>(o), cells, x * scale, y * scale);
        total += amplitude;
        amplitude *= 0.5;
        cells *= 2;
    }
    // Dividing by the summed weights (1.875 for four octaves) keeps the result near one octave's
    // range.
    return sum / total;
}
