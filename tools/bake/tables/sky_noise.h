// Tileable noise for the sky's textures: octaves of cubic B-spline value noise on lattices that
// divide the 256-texel tile, scaled to a chosen mean and spread and rounded to bytes.
#pragma once
#include "tools/bake/xorshift.h"
#include <cmath>
#include <cstdint>
#include <vector>

namespace sky_noise {

constexpr int32_t TILE = 256;

// One octave: lattice spacing in texels (a divisor of 256; 1 puts a value on every texel) and
// the weight of its lattice values.
struct Octave {
    int32_t spacing;
    double amplitude;
};

// The four cubic B-spline weights of a sample at fraction t between lattice points 0 and 1, for
// the points -1, 0, 1 and 2. B-splines keep the field's slope continuous: no creases at the
// lattice lines, which a linear blend would show as a grid in the clouds.
inline void spline_weights(double t, double w[4]) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = (1 - t) * (1 - t) * (1 - t) / 6;
    w[1] = (3 * t3 - 6 * t2 + 4) / 6;
    w[2] = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
    w[3] = t3 / 6;
}

// Adds one octave of lattice values drawn with bell(): bell-shaped values give bell-shaped
// textures, which is what puts the tails where the sky's cloud threshold expects them.
inline void add_octave(std::vector<double> &field, const Octave &o, XorshiftRandom &random) {
    if (o.spacing == 1) {
        for (double &v : field) v += o.amplitude * random.bell();
        return;
    }
    const int32_t n = TILE / o.spacing;
    std::vector<double> lattice(static_cast<size_t>(n * n));
    for (double &v : lattice) v = random.bell();
    for (int32_t y = 0; y < TILE; ++y) {
        double wy[4];
        spline_weights(static_cast<double>(y % o.spacing) / o.spacing, wy);
        const int32_t gy = y / o.spacing;
        for (int32_t x = 0; x < TILE; ++x) {
            double wx[4];
            spline_weights(static_cast<double>(x % o.spacing) / o.spacing, wx);
            const int32_t gx = x / o.spacing;
            double v = 0.0;
            // Lattice indices wrap, so the texture tiles seamlessly in both directions.
            for (int32_t j = 0; j < 4; ++j) {
                const int32_t ly = (gy + j - 1 + n) % n;
                for (int32_t i = 0; i < 4; ++i) v += wy[j] * wx[i] * lattice[ly * n + (gx + i - 1 + n) % n];
            }
            field[y * TILE + x] += o.amplitude * v;
        }
    }
}

// The octaves summed in order from one seed, then shifted and scaled to the given mean and
// standard deviation, rounded and clamped to 0..255. Only IEEE arithmetic and the square root,
// so the bytes do not depend on the machine's mathematics library.
inline std::vector<uint8_t> make_tile(uint32_t seed, const Octave *octaves, int32_t count, double mean,
                                      double deviation) {
    std::vector<double> field(TILE * TILE, 0.0);
    XorshiftRandom random{seed};
    for (int32_t k = 0; k < count; ++k) add_octave(field, octaves[k], random);
    double sum = 0.0;
    for (double v : field) sum += v;
    const double field_mean = sum / field.size();
    double squares = 0.0;
    for (double v : field) squares += (v - field_mean) * (v - field_mean);
    const double field_deviation = std::sqrt(squares / field.size());
    std::vector<uint8_t> out(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const double level = std::floor(mean + deviation * (field[i] - field_mean) / field_deviation + 0.5);
        out[i] = static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
    }
    return out;
}

} // namespace sky_noise
