// The Voxel chunk: the ray's sampling steps with base height and shading, and the wave table of the hills.
#include "tools/bake/bake.h"
#include "effects/voxel_internal.h"
#include <cmath>
#include <numbers>
#include <cstdint>

namespace {

constexpr int32_t VOXEL_RECORDS = 128;
constexpr int32_t VOXEL_NEAR_RECORDS = 64; // records sampled every unit; the rest every two
constexpr int32_t VOXEL_INITIAL_SLOPE = -130 * 2560;
constexpr int32_t VOXEL_WAVE_LOW = -232;
constexpr int32_t VOXEL_WAVE_HIGH = 262;
constexpr int32_t VOXEL_BASE_NEAR = -256;
constexpr int32_t VOXEL_BASE_FAR = -224;
constexpr int32_t VOXEL_SHADE_NEAR = 140;
constexpr int32_t VOXEL_SHADE_FAR = 117;

// A small seeded generator so that the same source always bakes the same bytes.
struct BakeRandom {
    uint32_t state;
    double next() { // uniform in [0, 1)
        state = state * 1664525u + 1013904223u;
        return (state >> 8) * (1.0 / 16777216.0);
    }
};

// The hills: a few sines whose whole periods fit the table, so that it wraps without a seam.
struct WaveTerm {
    int32_t periods;
    double amplitude;
};
constexpr WaveTerm VOXEL_WAVE_TERMS[] = {{1, 1.0}, {2, 0.6}, {3, 0.35}, {5, 0.15}};

} // namespace

Bytes bake_voxel() {
    Bytes b;
    put_i32(b, VOXEL_RECORDS);
    put_i32(b, VOXEL_INITIAL_SLOPE);
    // The far end of the ray: 64 unit steps then 64 steps of two.
    const int32_t far = VOXEL_NEAR_RECORDS + 2 * (VOXEL_RECORDS - VOXEL_NEAR_RECORDS - 1);
    int32_t distance = 0;
    for (int32_t k = 0; k < VOXEL_RECORDS; ++k) {
        int32_t step = k < VOXEL_NEAR_RECORDS ? 1 : 2;
        double s = static_cast<double>(distance) / far;
        // The ground rises gently towards the horizon and darkens with distance.
        int32_t base =
            VOXEL_BASE_NEAR + static_cast<int32_t>(std::lround((VOXEL_BASE_FAR - VOXEL_BASE_NEAR) * s * s));
        int32_t shade =
            VOXEL_SHADE_NEAR + static_cast<int32_t>(std::lround((VOXEL_SHADE_FAR - VOXEL_SHADE_NEAR) * s));
        put_i32(b, distance);
        put_i32(b, step);
        put_i32(b, base);
        put_i32(b, shade);
        distance += step;
    }

    BakeRandom random{0x5CA1D0u};
    double phases[sizeof VOXEL_WAVE_TERMS / sizeof VOXEL_WAVE_TERMS[0]];
    for (double &p : phases) p = random.next() * 2.0 * std::numbers::pi;
    double wave[VOXEL_WAVE_SIZE];
    double low = 0.0, high = 0.0;
    for (int32_t i = 0; i < VOXEL_WAVE_SIZE; ++i) {
        double v = 0.0;
        for (size_t j = 0; j < sizeof VOXEL_WAVE_TERMS / sizeof VOXEL_WAVE_TERMS[0]; ++j)
            v += VOXEL_WAVE_TERMS[j].amplitude *
                 std::sin(2.0 * std::numbers::pi * VOXEL_WAVE_TERMS[j].periods * i / VOXEL_WAVE_SIZE +
                          phases[j]);
        wave[i] = v;
        if (i == 0 || v < low) low = v;
        if (i == 0 || v > high) high = v;
    }
    // Stretch the sum so that its lowest and highest samples land on the ends of the range.
    for (int32_t i = 0; i < VOXEL_WAVE_SIZE; ++i) {
        double scaled = VOXEL_WAVE_LOW + (wave[i] - low) / (high - low) * (VOXEL_WAVE_HIGH - VOXEL_WAVE_LOW);
        put_i16(b, static_cast<int16_t>(std::lround(scaled)));
    }
    return b;
}
BAKE_CHUNK(VOXEL_CHUNK, bake_voxel);
