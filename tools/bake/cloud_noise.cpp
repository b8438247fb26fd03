// Tileable gradient noise and a quantile-matching quantizer, shared by the cloud-like chunks.
#include "tools/bake/cloud_noise.h"
#include "tools/bake/bake.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Scaling seed, column and row by different odd constants keeps equal or swapped coordinates from
// cancelling in the xor, and bake_mix then spreads the result over every bit.
uint32_t cloud_hash(uint32_t seed, uint32_t a, uint32_t b) {
    return bake_mix(seed * 0x27D4EB2Fu ^ a * 0x9E3779B1u ^ b * 0x85EBCA77u);
}

// C++ % keeps the sign of i, so -1 % 8 is -1. Adding n and taking % again gives 7. n must be
// positive.
int32_t cloud_wrap(int32_t i, int32_t n) {
    return ((i % n) + n) % n;
}

} // namespace

double cloud_noise(uint32_t seed, int32_t cells_x, int32_t cells_y, double x, double y) {
    // floor, not truncation, puts a negative coordinate in the cell to its left: x -0.25 gives ix
    // -1 and fx 0.75.
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx0), iy = static_cast<int32_t>(fy0);
    const double fx = x - fx0, fy = y - fy0;
    double corner[2][2];
    for (int32_t dy = 0; dy < 2; ++dy) {
        for (int32_t dx = 0; dx < 2; ++dx) {
            // Wrapping before hashing gives corner cells_x the same gradient as corner 0, so the
            // noise tiles.
            uint32_t h = cloud_hash(seed, static_cast<uint32_t>(cloud_wrap(ix + dx, cells_x)),
                                    static_cast<uint32_t>(cloud_wrap(iy + dy, cells_y)));
            // One of 64 directions round the circle.
            double angle = (h & 63) * (2 * std::numbers::pi / 64.0);
            // This is the dot product of the corner's gradient with the offset from that corner,
            // which is 0 at the corner itself.
            corner[dy][dx] = std::cos(angle) * (fx - dx) + std::sin(angle) * (fy - dy);
        }
    }
    const double sx = bake_fade(fx), sy = bake_fade(fy);
    const double top = corner[0][0] + (corner[0][1] - corner[0][0]) * sx;
    const double bottom = corner[1][0] + (corner[1][1] - corner[1][0]) * sx;
    // Bilinear blend with faded weights, so the slope is continuous across cell edges.
    return top + (bottom - top) * sy;
}

void cloud_quantize(const double *field, int32_t count, const double *quantiles, const double *levels,
                    int32_t points, uint8_t *out) {
    // A sorted copy supplies the quantiles, leaving field's order for the mapping below.
    std::vector<double> sorted(field, field + count);
    std::sort(sorted.begin(), sorted.end());
    // The curve's knots: the field's lowest value, its quantiles, its highest value.
    std::vector<double> from{sorted.front()}, to{0.0};
    for (int32_t k = 0; k < points; ++k) {
        // For count 1000 and quantile 0.35, the index is 0.35 * 999 = 349.65, truncated to 349.
        // Quantiles must lie in 0..1.
        from.push_back(sorted[static_cast<size_t>(quantiles[k] * (count - 1))]);
        to.push_back(levels[k]);
    }
    from.push_back(sorted.back());
    to.push_back(255.0);
    for (int32_t i = 0; i < count; ++i) {
        const double f = field[i];
        size_t s = 1;
        while (s + 1 < from.size() && f > from[s]) ++s;
        const double span = from[s] - from[s - 1];
        // Equal knots give a zero span, and then w 1 takes the upper level.
        const double w = span > 0.0 ? std::clamp((f - from[s - 1]) / span, 0.0, 1.0) : 1.0;
        out[i] =
            static_cast<uint8_t>(std::lround(std::clamp(to[s - 1] + (to[s] - to[s - 1]) * w, 0.0, 255.0)));
    }
}
