// Tests of the Leaf tunnel: its texture rules, its coordinate and light maps, the shaded render
// and its chunks.
#include "archive/archive.h"
#include "effects/leaf_tunnel_internal.h"
#include "tests/support/layers.h"
#include "tests/support/fixtures.h"
#include "tests/support/lanes.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

Layer render_at(double t) {
    return drawn_layer(leaf_tunnel_render, t);
}

// Row 0 of the fixture holds texels with chosen brightness n and vein phase p, one per column.
struct TexelCase {
    uint8_t n, p;
    PackedPixel texel;
};
const TexelCase FIXTURE_ROW[] = {
    {255, 0, pack_lanes(124, 140, 50)},  // column 0: sin 0 = 0, a groove of the veins (0.6)
    {255, 0, pack_lanes(180, 200, 50)},  // column 1: sin 0.2 is about 0.2, no groove
    {255, 46, pack_lanes(124, 140, 50)}, // column 2: the phase moves a groove onto it
    {108, 0, pack_lanes(99, 113, 21)},   // a = 0.4235: leaf, truncated levels
    {107, 0, pack_lanes(40, 115, 135)},  // a = 0.4196: the dark bed
    {107, 49, pack_lanes(40, 115, 135)}, // the bed whatever the phase
    {0, 200, pack_lanes(40, 90, 110)},
};

class LeafTunnelFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Bytes n(LEAF_CHUNK_BYTES, 0), v(LEAF_CHUNK_BYTES, 0);
        for (size_t c = 0; c < std::size(FIXTURE_ROW); ++c) {
            n[c] = FIXTURE_ROW[c].n;
            v[c] = FIXTURE_ROW[c].p;
        }
        ASSERT_TRUE(open_test_archive({{"leaf_n", n}, {"leaf_v", v}}));
        leaf_tunnel_precalc();
        archive_close();
    }
};

class LeafTunnelShipped : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        leaf_tunnel_precalc();
        archive_close();
    }
};

TEST_F(LeafTunnelFixture, TextureRules) {
    for (size_t c = 0; c < std::size(FIXTURE_ROW); ++c)
        EXPECT_EQ(leaf_texel(0, static_cast<int32_t>(c)), FIXTURE_ROW[c].texel) << "column " << c;
}

TEST_F(LeafTunnelFixture, CoordinateAndLightMaps) {
    struct Case {
        int32_t x, y;
        uint32_t uv;
        int32_t light;
    };
    const Case cases[] = {
        {160, 100, 0x00000000u, 0}, // R = 0.0001: z = 3500 wraps to 0 in both halves; black
        {170, 100, 0x7E3635A7u, 0}, // R < 0.06
        {160, 120, 0xBF8D5ADAu, 51},  {200, 100, 0xDFE30D6Fu, 179},
        {211, 100, 0xAF9E0A89u, 249}, {212, 100, 0xAC3E0A56u, 255}, // just beyond 52 pixels: full light
        {160, 48, 0xAC3ECA56u, 255},                                // the same depth a quarter turn on
        {0, 0, 0x2F7C999Cu, 255},     {319, 199, 0x2FD5198Fu, 255},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(leaf_uv_at(c.x, c.y), c.uv) << c.x << "," << c.y;
        EXPECT_EQ(leaf_shade_at(c.x, c.y), c.light) << c.x << "," << c.y;
    }
}

TEST_F(LeafTunnelFixture, FrameOffset) {
    EXPECT_EQ(leaf_frame_offset(0.0), 0u);
    EXPECT_EQ(leaf_frame_offset(1.0), 0x4CCD07AEu);
    EXPECT_EQ(leaf_frame_offset(2.5), 0xC0001333u);
    EXPECT_EQ(leaf_frame_offset(-1.0), 0xB333F852u);
}

// The render against a per-lane model on the shipped texture: the shifted coordinates with the
// carry from angle into depth, the wrapped texel, and the light scaled with rounding.
TEST_F(LeafTunnelShipped, PixelsAreShiftedTexelsScaledByTheLight) {
    for (double t : {0.0, 1.0, 2.5, 9.9, 11.4}) {
        const uint32_t offset = leaf_frame_offset(t);
        const Layer layer = render_at(t);
        for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                const uint64_t wide =
                    uint64_t{leaf_uv_at(x, y)} + offset; // the carry out of bit 31 is dropped
                const uint32_t m = static_cast<uint32_t>(wide);
                const PackedPixel texel =
                    leaf_texel(static_cast<int32_t>(m >> 24), static_cast<int32_t>((m >> 8) & 0xFF));
                const uint32_t s = static_cast<uint32_t>(leaf_shade_at(x, y));
                uint32_t expected[3];
                for (int k = 0; k < 3; ++k) expected[k] = (lane(texel, k) * s * 2 + 255) / 510;
                ASSERT_EQ(layer[y * SCREEN_WIDTH + x], pack_lanes(expected[0], expected[1], expected[2]))
                    << "pixel " << x << "," << y << " t " << t;
            }
        EXPECT_EQ(layer[100 * SCREEN_WIDTH + 160], 0u) << "the far end is black";
    }
}

// Writes frames to /tmp for looking at them: --gtest_also_run_disabled_tests.
TEST_F(LeafTunnelShipped, DISABLED_WritePictures) {
    for (double t : {0.0, 1.5, 3.0, 4.5, 6.0, 9.0}) {
        write_layer_ppm("/tmp/leaf_" + std::to_string(static_cast<int>(t * 10)) + ".ppm", render_at(t));
    }
}

} // namespace
