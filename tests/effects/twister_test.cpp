// Tests of the Twister: its palette, a row worked out by hand, and every row against the span
// and outline rule evaluated pixel by pixel.
#include "effects/twister_internal.h"
#include "tests/support/layers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

Layer render_at(double t) {
    return drawn_layer(twister_render, t);
}

// 6-bit DAC components to lane values, as the palette converts them.
PackedPixel dac(uint32_t r, uint32_t g, uint32_t b) {
    return pack_lanes(r * 255 / 63, g * 255 / 63, b * 255 / 63);
}

TEST(Twister, PaletteRampsAndBlackRest) {
    render_at(0.0);                                            // the palette is built by the first render
    EXPECT_EQ(twister_palette_entry(0), dac(15, 5, 2));        // face 0, shade 0: a quarter, truncated
    EXPECT_EQ(twister_palette_entry(31), dac(63, 20, 10));     // face 0, full
    EXPECT_EQ(twister_palette_entry(32 + 10), dac(4, 19, 30)); // k = 0.25 + 0.75 * 10 / 31
    EXPECT_EQ(twister_palette_entry(96 + 31), dac(20, 63, 30));
    EXPECT_EQ(twister_palette_entry(128), 0u);
    EXPECT_EQ(twister_palette_entry(128 + 63), dac(0, 10, 15));
    EXPECT_EQ(twister_palette_entry(128 + 62), dac(0, 10, 15));
    EXPECT_EQ(twister_palette_entry(128 + 23), dac(0, 3, 5));
    for (int32_t e = 192; e < 256; ++e) EXPECT_EQ(twister_palette_entry(e), 0u) << "entry " << e;
}

TEST(Twister, FirstRowAtTimeZero) {
    // theta = 0 and cx = 160: edges 160, 195, 160, 125. Faces 0 (160..195) and 3 (125..160) show,
    // each with shade trunc(35 / 49.7 * 31) = 21, outlined by shade 10 where a pixel is within one
    // pixel of an edge: only the left ends, as the right edges fall on whole pixels.
    const Layer layer = render_at(0.0);
    for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
        int32_t entry = 128;
        if (x == 125) entry = 96 + 10;
        if (x > 125 && x < 160) entry = 96 + 21;
        if (x == 160) entry = 10;
        if (x > 160 && x < 195) entry = 21;
        EXPECT_EQ(layer[x], twister_palette_entry(entry)) << "x " << x;
    }
}

// The rule, pixel by pixel: background, then faces 0..3 over it where visible, outline within one
// pixel of either edge.
Layer reference(double t) {
    Layer layer(SCREEN_PIXELS);
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        PackedPixel *row = layer.data() + y * SCREEN_WIDTH;
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) row[x] = twister_palette_entry(128 + 63 * y / 200);
        const double theta = t + 2.4 * std::sin(0.7 * t + 0.012 * y);
        const double cx = 160 + 32 * std::sin(1.1 * t + 0.02 * y);
        double e[4];
        for (int k = 0; k < 4; ++k) e[k] = cx + 35 * std::sin(theta + k * std::numbers::pi / 2);
        for (int k = 0; k < 4; ++k) {
            const double x1 = e[k], x2 = e[(k + 1) % 4];
            if (!(x2 > x1)) continue;
            const int32_t shade = std::min(31, static_cast<int32_t>(std::trunc((x2 - x1) / 49.7 * 31)));
            const int32_t start = std::max(0, static_cast<int32_t>(std::trunc(x1)));
            const int32_t end = std::min(320, static_cast<int32_t>(std::ceil(x2)));
            for (int32_t x = start; x < end; ++x) {
                const bool edge = x - x1 < 1 || x2 - x < 1;
                row[x] = twister_palette_entry(32 * k + (edge ? shade / 2 : shade));
            }
        }
    }
    return layer;
}

TEST(Twister, RowsFollowTheSpanRule) {
    for (double t : {0.0, 0.37, 1.0, 2.9, 7.25, 12.5, 24.6, 26.1, -3.0}) {
        const Layer layer = render_at(t);
        const Layer expected = reference(t);
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i)
            ASSERT_EQ(layer[i], expected[i])
                << "pixel " << i % SCREEN_WIDTH << "," << i / SCREEN_WIDTH << " t " << t;
        EXPECT_EQ(layer[199 * SCREEN_WIDTH], twister_palette_entry(128 + 62)) << "bottom row background";
    }
}

} // namespace
