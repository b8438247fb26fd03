// Tests of the Fire clouds: colour, map, ripple and star tables, how a pixel finds its texel and
// ripple as the vortex moves, and hostile chunks.
#include "archive/archive.h"
#include "effects/fireclouds_internal.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using Layer = std::vector<PackedPixel>;

// A texture whose every texel differs from its neighbours in both directions.
Bytes scrambled_texture() {
    Bytes tile(FIRE_CHUNK_BYTES);
    for (int32_t i = 0; i < FIRE_CHUNK_BYTES; ++i) tile[i] = static_cast<uint8_t>(fire_hash(i, 77) >> 11);
    return tile;
}

class FirecloudsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(open_test_archive({{"fire", scrambled_texture()}}));
        fireclouds_precalc();
    }
    static void TearDownTestSuite() { archive_close(); }

    static Layer render_at(double t) {
        Layer layer(SCREEN_PIXELS, 0xFFFFFFFFu); // every pixel must be overwritten
        fireclouds_render(t, layer.data());
        return layer;
    }
};

TEST_F(FirecloudsTest, ColourTablesTurnNavyAndLightStarsOnlyInTheDark) {
    EXPECT_EQ(fire_color(0), pack_lanes(0, 0, 30));
    EXPECT_EQ(fire_star_color(0), pack_lanes(200, 200, 230));
    EXPECT_EQ(fire_color(38), pack_lanes(30, 4, 15));
    EXPECT_EQ(fire_star_color(38), pack_lanes(131, 105, 116));
    EXPECT_EQ(fire_star_color(76), pack_lanes(61, 9, 2));
    EXPECT_EQ(fire_color(128), pack_lanes(149, 46, 8));
    EXPECT_EQ(fire_color(255), pack_lanes(255, 255, 240));
    EXPECT_NE(fire_color(76), fire_star_color(76));
    for (int32_t j = 77; j < 256; ++j) EXPECT_EQ(fire_color(j), fire_star_color(j)) << j;
}

TEST_F(FirecloudsTest, MapHoldsSpiralLogRadiusRippleAndWindow) {
    struct Case {
        int32_t row, column;
        uint16_t u, v;
        uint8_t w, level;
    };
    const Case cases[] = {
        {115, 190, 15525, 31559, 207, 0}, // the centre: ln 0.0001 wraps, the window is shut
        {115, 290, 51912, 53118, 2, 63},  // 100 pixels right
        {15, 190, 35528, 53118, 2, 63},   // 100 pixels up: a quarter turn less
        {115, 140, 5520, 40701, 4, 63},   // 50 pixels left (R = 0.2501)
        {165, 215, 52029, 42699, 45, 63}, {0, 0, 40507, 1879, 38, 38}, // the corners: the window closing
        {230, 380, 7739, 1879, 38, 38},
    };
    for (const Case &c : cases) {
        FireMapCell m = fire_map_cell(c.row, c.column);
        EXPECT_EQ(m.u, c.u) << c.row << "," << c.column;
        EXPECT_EQ(m.v, c.v) << c.row << "," << c.column;
        EXPECT_EQ(m.ripple & 255, c.w) << c.row << "," << c.column;
        EXPECT_EQ(m.ripple >> 9, c.level) << c.row << "," << c.column;
    }
}

TEST_F(FirecloudsTest, RippleTableAndStarField) {
    EXPECT_EQ(fire_ripple(63, 0), 197);
    EXPECT_EQ(fire_ripple(63, 64), 255); // 254.72 rounded
    EXPECT_EQ(fire_ripple(63, 128), 197);
    EXPECT_EQ(fire_ripple(63, 192), 140);
    EXPECT_EQ(fire_ripple(1, 64), 4);
    EXPECT_EQ(fire_ripple(32, 17), 112);
    for (int32_t m = 0; m < 256; ++m) EXPECT_EQ(fire_ripple(0, m), 0);

    EXPECT_EQ(fire_hash(0, 0), 0u);
    EXPECT_EQ(fire_hash(1, 0), 0x821471D6u);
    EXPECT_EQ(fire_hash(319, 199), 0x52D137B9u);
    EXPECT_EQ(fire_hash(0xFFFFFFFFu, 0xFFFFFFFFu), 0x2B94BBF1u);
    int32_t stars = 0;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const bool star = fire_hash(x, y) / 4294967296.0 > 0.995;
            ASSERT_EQ(fire_star_at(x, y), star) << x << "," << y;
            stars += star;
        }
    EXPECT_EQ(stars, 312);
}

TEST_F(FirecloudsTest, PixelsFollowTheMovingCentreAndOffsets) {
    // Centre and offsets worked out by hand for each time, then every pixel checked against the
    // tables: column ((u + du) >> 8) & 255, row ((v - dv) & 0xFF00) >> 8, ripple (w - dw) & 255.
    struct Case {
        double t;
        int32_t cx, cy, du, dv, dw;
    };
    const Case cases[] = {
        {0.0, 160, 100, 0, 0, 0},           {0.1, 161, 100, 328, 1024, 12}, // 0.005 turn, 4 rows, 0.3 rad
        {-0.1, 159, 100, -328, -1024, -12}, // remainders keep the sign of the time
        {5.0, 189, 115, 16384, 51200, 99},  // 0.25 turn, 200 rows, 15 rad = 2.387 periods
        {11.5, 133, 97, 37683, 52224, 126}, // 460 rows wrap to 204
    };
    const Bytes texture = scrambled_texture();
    for (const Case &c : cases) {
        Layer layer = render_at(c.t);
        for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                FireMapCell m = fire_map_cell(y - c.cy + 115, x - c.cx + 190);
                uint32_t tu = ((m.u + c.du) >> 8) & 255;
                uint32_t tv = ((m.v - c.dv) & 0xFF00) >> 8;
                uint32_t texel = texture[tv * 256 + tu];
                uint32_t val = (texel * fire_ripple(m.ripple >> 9, ((m.ripple & 255) - c.dw) & 255)) >> 8;
                PackedPixel expected = fire_star_at(x, y) ? fire_star_color(val) : fire_color(val);
                ASSERT_EQ(layer[y * SCREEN_WIDTH + x], expected) << "t " << c.t << " pixel " << x << "," << y;
            }
    }
    // The vortex's heart: the window is shut, so the centre pixel is navy.
    EXPECT_EQ(render_at(0.0)[100 * SCREEN_WIDTH + 160], pack_lanes(0, 0, 30));
}

} // namespace
