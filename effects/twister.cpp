// Twister: a square bar seen from the side, turned and swayed from row to row, drawn as shaded spans.
#include "effects/twister_internal.h"
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t TWISTER_FACES = 4;
constexpr int32_t TWISTER_SHADES = 32;
constexpr int32_t TWISTER_BACKGROUND = 128;
constexpr int32_t TWISTER_BACKGROUND_LEVELS = 64;
// Face colours in 6-bit DAC components (red, green, blue).
constexpr int32_t TWISTER_FACE_COLOURS[TWISTER_FACES][3] = {
    {63, 20, 10}, {10, 40, 63}, {63, 55, 10}, {20, 63, 30}};

PackedPixel twister_palette[256];
static_assert(sizeof twister_palette == 256 * 4);
bool twister_palette_built = false;

void twister_build_palette() {
    int32_t dac[256][3] = {};
    for (int32_t f = 0; f < TWISTER_FACES; ++f) {
        for (int32_t s = 0; s < TWISTER_SHADES; ++s) {
            double k = 0.25 + 0.75 * s / 31;
            for (int32_t c = 0; c < 3; ++c)
                dac[TWISTER_SHADES * f + s][c] = static_cast<int32_t>(TWISTER_FACE_COLOURS[f][c] * k);
        }
    }
    for (int32_t i = 0; i < TWISTER_BACKGROUND_LEVELS; ++i) {
        dac[TWISTER_BACKGROUND + i][1] = i / 6;
        dac[TWISTER_BACKGROUND + i][2] = i / 4;
    }
    for (int32_t e = 0; e < 256; ++e)
        twister_palette[e] = pack_lanes(dac_expand(static_cast<uint32_t>(dac[e][0])),
                                        dac_expand(static_cast<uint32_t>(dac[e][1])),
                                        dac_expand(static_cast<uint32_t>(dac[e][2])));
    twister_palette_built = true;
}

// Truncation toward zero through the rounding helpers, so that no input (not even a NaN from an
// absurd time) meets an undefined conversion.
int32_t twister_trunc(double v) {
    return v < 0 ? ceil_to_int(v) : floor_to_int(v);
}

// Fills face k's span of one row between edges x1 < x2: shaded by its width, outlined a step darker
// where a pixel lies within one pixel of either edge.
void twister_draw_face(PackedPixel *row, int32_t k, double x1, double x2) {
    int32_t shade = twister_trunc((x2 - x1) / 49.7 * 31);
    if (shade > 31) shade = 31;
    int32_t start = twister_trunc(x1);
    if (start < 0) start = 0;
    int32_t end = ceil_to_int(x2);
    if (end > SCREEN_WIDTH) end = SCREEN_WIDTH;
    const PackedPixel face = twister_palette[TWISTER_SHADES * k + shade];
    const PackedPixel outline = twister_palette[TWISTER_SHADES * k + shade / 2];
    // Both edge tests are monotonic in x, so the outline is a run at each end of the span.
    int32_t x = start;
    for (; x < end && x - x1 < 1; ++x) row[x] = outline;
    int32_t last = end - 1;
    for (; last >= x && x2 - last < 1; --last) row[last] = outline;
    for (; x <= last; ++x) row[x] = face;
}

} // namespace

void twister_render(double t, PackedPixel *dst) {
    if (!twister_palette_built) twister_build_palette();
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        PackedPixel *row = dst + y * SCREEN_WIDTH;
        const PackedPixel background = twister_palette[TWISTER_BACKGROUND + 63 * y / 200];
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) row[x] = background;
        double theta = t + 2.4 * std::sin(0.7 * t + 0.012 * y);
        double cx = 160 + 32 * std::sin(1.1 * t + 0.02 * y);
        double edge[TWISTER_FACES];
        for (int32_t k = 0; k < TWISTER_FACES; ++k)
            edge[k] = cx + 35 * std::sin(theta + k * std::numbers::pi / 2);
        for (int32_t k = 0; k < TWISTER_FACES; ++k) {
            double x1 = edge[k], x2 = edge[(k + 1) % TWISTER_FACES];
            if (x2 > x1) twister_draw_face(row, k, x1, x2);
        }
    }
}

PackedPixel twister_palette_entry(int32_t index) {
    return twister_palette[index];
}

extern const Effect twister_effect = {
    EffectKind::TWISTER, "twister", nullptr, simple_render<twister_render>, {}, nullptr,
};
