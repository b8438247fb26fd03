// The packed layer pixel, its saturating add, the rounding helpers and the shared render tables.
#pragma once
#include <cstdint>
#include <cstring>
#include "devices/screen.h"

// Three 10-bit lanes: red bits 0-9, green 10-19, blue 20-29. A clean pixel has every lane in
// 0..255, so two clean pixels add as plain integers without carrying into the next lane.
using PackedPixel = uint32_t;
// A 320x200 layer, row-major; routines take it as PackedPixel* to SCREEN_PIXELS words.
using LayerBuffer = PackedPixel[SCREEN_PIXELS];

constexpr uint32_t LANE_VALUE_MASK = 0x0FF3FCFFu;
constexpr uint32_t LANE_CARRY_MASK = 0x10040100u;
constexpr uint32_t LANES_RED_BLUE_MASK = 0x3FF003FFu;
constexpr uint32_t LANE_GREEN_MASK = 0x000FFC00u;

constexpr PackedPixel pack_lanes(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 10) | (b << 20);
}

// Per-lane min(255, a + b) of two clean pixels, without unpacking. The result is clean.
inline PackedPixel saturating_add(PackedPixel a, PackedPixel b) {
    uint32_t p = a + b;
    uint32_t m = p & LANE_CARRY_MASK;
    return (p | (m - (m >> 8))) & LANE_VALUE_MASK;
}

// x rounded to the nearest integer, ties to even, for |x| < 2^31: the low word of x + 1.5*2^52.
// Outside that range the low word is returned as it comes (no undefined behaviour).
inline int32_t round_to_int(double x) {
    double shifted = x + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// The largest integer <= x, for |x| < 2^31.
inline int32_t floor_to_int(double x) {
    int32_t a = round_to_int(x);
    return a <= x ? a : a - 1;
}

// The smallest integer >= x, for |x| < 2^31.
inline int32_t ceil_to_int(double x) {
    int32_t a = round_to_int(x);
    return a >= x ? a : a + 1;
}

// Rounds each level, clamps it to 0..255 and packs red, green, blue into lanes 0, 1, 2.
inline PackedPixel pack_rgb(double red, double green, double blue) {
    auto lane = [](double v) -> uint32_t {
        int32_t i = round_to_int(v);
        return i < 0 ? 0u : i > 255 ? 255u : static_cast<uint32_t>(i);
    };
    return pack_lanes(lane(red), lane(green), lane(blue));
}

// One of 8192 steps round a circle as the effects' angle tables have it: 2 pi / 8192 cut short to
// 0.000766990234375 (the double nearest 2 pi / 8192 is 0.00076699039394282...); their pictures
// rest on the cut value.
constexpr double CIRCLE_STEP_8192 = 0.000766990234375;

// 4096 * exp(-i * 4.8 / 256) rounded, i = 0..256 (12-bit factors).
extern int32_t falloff_table[257];
// atan(j / 1024) in single precision, j = 0..1024.
extern float atan_table[1025];

// Fills falloff_table and atan_table. Runs first in precalculation.
void build_shared_tables();

// Index of the polar band of width step (> 0) holding the angle whose cosine is given.
int32_t band_of_cosine(double cosine, double step);

// atan2(y, x) through atan_table, rounded to a multiple of step (!= 0). Needs the tables.
int32_t band_of_atan2(double y, double x, double step);

// Adds a Gaussian glow centred at (cx, cy) with the given radius (1/e distance), colour and
// intensity into a clean 320x200 layer, saturating each lane. Needs the tables.
void add_glow(PackedPixel *dst, double cx, double cy, double radius, double red, double green, double blue,
              double intensity);

// The same glow on a frame with another row stride and clip rectangle (0..clip_width-1,
// 0..clip_height-1).
void add_glow_clipped(PackedPixel *dst, int32_t stride, int32_t clip_width, int32_t clip_height, double cx,
                      double cy, double radius, double red, double green, double blue, double intensity);

// Builds a 256-entry colour table from gradient stops (position; red, green, blue): for
// v = i / 255 the enclosing segment, f clamped to [0, 1], each channel floor(c + dc * f + 0.5).
struct GradientStop {
    double position, red, green, blue;
};
void build_gradient_table(const GradientStop *stops, int stop_count, uint8_t out[256][3]);

// dst[i] = src[i] and dst[i] = 0 for i < count: whole layers and runs of rows in 16-byte words.
// The library's copy and fill of a quarter megabyte may go byte by byte (a string instruction), and
// an instruction counter, the measure the frame budget is kept in, counts every byte of those.
void copy_pixels(PackedPixel *dst, const PackedPixel *src, int32_t count);
void clear_pixels(PackedPixel *dst, int32_t count);

// dst[i] = src[index[i]] for i < count: the screen lookup that ends several effects' frames,
// unrolled since it streams a whole frame.
template <typename Index>
inline void gather_pixels(PackedPixel *dst, const PackedPixel *src, const Index *index, int32_t count) {
#pragma GCC unroll 8
    for (int32_t i = 0; i < count; ++i) dst[i] = src[index[i]];
}
