// Tests of the Nebula: its palette and enlarged textures, the sheet blend, the light burst, the
// sheet cycle's seam and hostile chunks.
#include "archive/archive.h"
#include "effects/nebula_internal.h"
#include "tests/support/layers.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

Layer render_at(double t) {
    return drawn_layer(nebula_render, t);
}

// The 2x2 block of grid cell (gx, gy).
PackedPixel cell(const Layer &layer, int32_t gx, int32_t gy) {
    return layer[2 * gy * SCREEN_WIDTH + 2 * gx];
}

// Both chunks filled with one density.
void open_uniform(uint8_t density) {
    Bytes tile(NEBULA_CHUNK_BYTES, density);
    ASSERT_TRUE(open_test_archive({{"neb_a", tile}, {"neb_b", tile}}));
    nebula_precalc();
}

TEST(NebulaTables, PaletteFollowsTheGradient) {
    open_uniform(0);
    EXPECT_EQ(nebula_palette_entry(0), 12u | 10u << 8 | 8u << 16);
    EXPECT_EQ(nebula_palette_entry(128), 143u | 102u << 8 | 58u << 16);
    EXPECT_EQ(nebula_palette_entry(255), 235u | 245u << 8 | 210u << 16);
    archive_close();
}

TEST(NebulaTables, TexturesAreEnlargedWithRoundedMeansAndWrap) {
    // "neb_a" holds x + y (low byte), "neb_b" a checker of 0 and 3.
    Bytes ramp(NEBULA_CHUNK_BYTES), checker(NEBULA_CHUNK_BYTES);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            ramp[y * 256 + x] = static_cast<uint8_t>(x + y);
            checker[y * 256 + x] = (x + y) % 2 ? 3 : 0;
        }
    ASSERT_TRUE(open_test_archive({{"neb_a", ramp}, {"neb_b", checker}}));
    nebula_precalc();
    EXPECT_EQ(nebula_texture_texel(0, 10, 20), 15);    // even: texel (5, 10)
    EXPECT_EQ(nebula_texture_texel(0, 10, 21), 16);    // (15 + 16 + 1) / 2
    EXPECT_EQ(nebula_texture_texel(0, 11, 21), 16);    // (15 + 16 + 16 + 17 + 2) / 4
    EXPECT_EQ(nebula_texture_texel(0, 0, 511), 128);   // (255 + 0 + 1) / 2: the right edge wraps
    EXPECT_EQ(nebula_texture_texel(0, 511, 511), 191); // (254 + 255 + 255 + 0 + 2) / 4
    EXPECT_EQ(nebula_texture_texel(1, 0, 1), 2);       // (0 + 3 + 1) / 2 rounds the half up
    EXPECT_EQ(nebula_texture_texel(1, 1, 1), 2);       // (0 + 3 + 3 + 0 + 2) / 4
    EXPECT_EQ(nebula_texture_texel(1, 1, 0), 2);
    archive_close();
}

TEST(NebulaTables, LightRadiusAndAngleCoverTheirRanges) {
    open_uniform(0);
    EXPECT_EQ(nebula_light_radius_at(0, 0), 1); // the 0.001 offset keeps the centre off 0
    EXPECT_EQ(nebula_light_radius_at(-120, 70), 712);
    EXPECT_EQ(nebula_light_radius_at(104, -60), 615);
    EXPECT_EQ(nebula_light_radius_at(50, 0), 257);
    EXPECT_EQ(nebula_light_angle_at(0, 0), 512);
    EXPECT_EQ(nebula_light_angle_at(1, 0), 512);
    EXPECT_EQ(nebula_light_angle_at(0, 1), 768); // y grows downwards
    EXPECT_EQ(nebula_light_angle_at(0, -1), 256);
    EXPECT_EQ(nebula_light_angle_at(-1, 0), 1023); // the negative x axis, 1024 clamped
    EXPECT_EQ(nebula_light_angle_at(-120, -1), 1);
    archive_close();
}

TEST(NebulaRender, UniformDensityBlendsEveryVisibleSheet) {
    // At t = 0 the back sheet is invisible and the light off; at 4.5 s the light is off again.
    // Expected: acc += (colour - acc) * A >> 8 per channel for each sheet, from (12, 10, 8).
    struct Case {
        uint8_t density;
        uint32_t red, green, blue;
    };
    const Case cases[] = {
        {0, 8, 8, 8},         // clear: the base colour with its low bits cleared
        {120, 8, 8, 8},       // the last clear density
        {121, 16, 8, 8},      // opacity 5 (4 at the back sheet) of palette entry 133
        {150, 168, 136, 80},  // palette entry 165 at opacities 114, 137, 137, 137
        {200, 112, 184, 168}, // opaque teal, entry 220
        {240, 232, 240, 208}, // 1.1 * 240 is past the end: entry 255
    };
    for (const Case &c : cases) {
        open_uniform(c.density);
        for (double t : {0.0, 4.5}) {
            Layer layer = render_at(t);
            const PackedPixel expected = pack_lanes(c.red, c.green, c.blue);
            for (int32_t i = 0; i < SCREEN_PIXELS; ++i)
                ASSERT_EQ(layer[i], expected) << "density " << int{c.density} << " t " << t << " pixel " << i;
        }
        archive_close();
    }
}

TEST(NebulaRender, LightBurstFlaresAtItsCycleCentre) {
    open_uniform(0);
    // Peak strength (p = 1.8): the core saturates at the centre, the rays reach far out.
    struct Case {
        double t;
        int32_t gx, gy;
        uint32_t red, green, blue;
    };
    const Case cases[] = {
        {1.8, 88, 60, 248, 248, 248},   // cycle 0's centre
        {1.8, 93, 45, 80, 96, 96},      // on a ray: + 71 red, + 89 green and blue
        {1.8, 65, 75, 56, 64, 64},      // + 45, + 57
        {1.8, 83, 39, 96, 112, 112},    // + 86, + 107
        {1.8, 0, 0, 8, 8, 8},           // too far for any light
        {10.8, 112, 43, 248, 248, 248}, // cycle 1's centre
        {-7.2, 64, 43, 248, 248, 248},  // cycle -1 (a negative time still cycles)
        {4.0, 88, 60, 8, 8, 8},         // p = 4: dark
        {9.0, 112, 43, 8, 8, 8},        // the start of a cycle: dark
    };
    for (const Case &c : cases) {
        Layer layer = render_at(c.t);
        EXPECT_EQ(cell(layer, c.gx, c.gy), pack_lanes(c.red, c.green, c.blue))
            << "t " << c.t << " cell " << c.gx << "," << c.gy;
    }
    archive_close();
}

TEST(NebulaRender, ShippedCloudsGiveCleanBlocksAndNoSeamBetweenSheetCycles) {
    ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    nebula_precalc();
    for (double t : {0.0, 1.8, 3.3, 7.77, 11.5}) {
        Layer layer = render_at(t);
        for (int32_t y = 0; y < SCREEN_HEIGHT; y += 2)
            for (int32_t x = 0; x < SCREEN_WIDTH; x += 2) {
                const PackedPixel p = layer[y * SCREEN_WIDTH + x];
                ASSERT_EQ(p & ~0x0F83E0F8u, 0u) << "t " << t << " pixel " << x << "," << y;
                for (int32_t lane = 0; lane < 3; ++lane) ASSERT_GE((p >> 10 * lane) & 0xFF, 8u);
                ASSERT_EQ(layer[y * SCREEN_WIDTH + x + 1], p);
                ASSERT_EQ(layer[(y + 1) * SCREEN_WIDTH + x], p);
                ASSERT_EQ(layer[(y + 1) * SCREEN_WIDTH + x + 1], p);
            }
    }
    // Where a new sheet enters at the back, the front one has just faded out: the frames on
    // either side of the step are alike, though every sheet's identity changes index there.
    for (double step : {1.0, 2.0, 3.0}) {
        const double t = step / 0.35;
        Layer before = render_at(t - 1e-6), after = render_at(t + 1e-6);
        int32_t differing = 0;
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i) differing += before[i] != after[i];
        EXPECT_LT(differing, SCREEN_PIXELS / 100) << "step " << step;
    }
    archive_close();
}

} // namespace
