// Tests of the Tunnel: its lining texture, its per-pixel tables, the packed four-tap fog blend,
// the lights and its chunks.
#include "archive/archive.h"
#include "effects/tunnel_internal.h"
#include "tests/support/layers.h"
#include "tests/support/fixtures.h"
#include "tests/support/lanes.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

Layer lining(uint32_t offset) {
    return drawn_layer(tunnel_draw_lining, offset);
}

Layer render_at(double t) {
    return drawn_layer(tunnel_render, t);
}

// A lining of one colour everywhere (a = b = 255 gives 219, 162, 161) except row 0, which holds
// the three telling texels: a = 0; a = 255, b = 0; a = b = 255.
void open_uniform_fixture() {
    Bytes a(TUNNEL_CHUNK_BYTES, 255), b(TUNNEL_CHUNK_BYTES, 255);
    a[0] = 0;
    b[1] = 0;
    ASSERT_TRUE(open_test_archive({{"brown_a", a}, {"brown_b", b}}));
}

class TunnelUniform : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        build_shared_tables();
        open_uniform_fixture();
        tunnel_precalc();
        archive_close();
    }
};

class TunnelShipped : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        build_shared_tables();
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        tunnel_precalc();
        archive_close();
    }
};

TEST_F(TunnelUniform, TextureFromBrightnessAndModulation) {
    EXPECT_EQ(tunnel_texel(0, 0), pack_lanes(10, 8, 18));
    EXPECT_EQ(tunnel_texel(0, 1), pack_lanes(104, 77, 82));
    EXPECT_EQ(tunnel_texel(0, 2), pack_lanes(219, 162, 161));
    EXPECT_EQ(tunnel_texel(255, 255), pack_lanes(219, 162, 161));
}

TEST_F(TunnelUniform, ScreenTables) {
    struct Case {
        int32_t x, y;
        uint32_t map, step;
        int32_t fog;
    };
    const Case cases[] = {
        {160, 100, 0x0000999Au, 0xCCCDC083u, 10}, // r = 0.001, angle 0; column step wrapped
        {0, 0, 0x61963D22u, 0x02ED069Du, 0},
        {319, 199, 0x624E3D1Cu, 0x02F3069Eu, 0},
        {200, 100, 0xCA82495Cu, 0x0DC10858u, 7},
        {100, 50, 0xEB655E47u, 0x07100746u, 3},
        {170, 100, 0x0F0F2121u, 0x36360ED1u, 10}, // r <= 0.1
        // Half a turn apart: one turn spans two texture widths, so both see the same column.
        {160, 120, 0x907A11FFu, 0x1B600A86u, 9},
        {160, 80, 0x907A11FFu, 0x1B600A86u, 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tunnel_map_at(c.x, c.y), c.map) << c.x << "," << c.y;
        EXPECT_EQ(tunnel_step_at(c.x, c.y), c.step) << c.x << "," << c.y;
        EXPECT_EQ(tunnel_fog_at(c.x, c.y), c.fog) << c.x << "," << c.y;
    }
}

TEST_F(TunnelUniform, FrameOffset) {
    EXPECT_EQ(tunnel_frame_offset(0.0), 0u);
    EXPECT_EQ(tunnel_frame_offset(1.0), 0xF5C3561Fu);
    EXPECT_EQ(tunnel_frame_offset(2.5), 0x6666CB9Au);
    EXPECT_EQ(tunnel_frame_offset(-1.0), 0x0A3DA9E1u);
}

TEST_F(TunnelUniform, FogKeepsPartOfTheColourAndAddsTheFogColour) {
    // A uniform lining shows only the fog: level 0 plain; level 7 keeps 9/16 and adds
    // (10, 10, 31), where 24 * 7 / 16 = 10.5 rounds to even; level 10 keeps 6/16 and adds
    // (14, 15, 44).
    Layer layer = lining(0);
    EXPECT_EQ(layer[0], pack_lanes(219, 162, 161));
    EXPECT_EQ(layer[100 * SCREEN_WIDTH + 200], pack_lanes(133, 101, 121));
    EXPECT_EQ(layer[100 * SCREEN_WIDTH + 170], pack_lanes(96, 75, 104));
}

TEST_F(TunnelUniform, LightsAddOnTheLining) {
    // At t = 0 the heads of trails 1 and 2 sit near (89, 123) and (169, 64); trail 0's head is off
    // the screen, and its second light, 0.09 s behind, has wrapped to the far end of the tunnel
    // near (182, 97).
    const Layer base = lining(0);
    const Layer frame = render_at(0.0);
    int32_t unchanged = 0;
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) {
        ASSERT_EQ(frame[i] & ~LANE_VALUE_MASK, 0u) << "pixel " << i;
        for (int k = 0; k < 3; ++k) ASSERT_GE(lane(frame[i], k), lane(base[i], k)) << "pixel " << i;
        unchanged += frame[i] == base[i];
    }
    EXPECT_GT(unchanged, SCREEN_PIXELS * 9 / 10);
    for (auto [x, y] : {std::pair{89, 123}, std::pair{169, 64}, std::pair{182, 97}}) {
        const int32_t i = y * SCREEN_WIDTH + x;
        EXPECT_GT(lane(frame[i], 2), lane(base[i], 2) + 60) << x << "," << y;
        EXPECT_LE(lane(frame[i], 0) - lane(base[i], 0), lane(frame[i], 2) - lane(base[i], 2))
            << "blue lights";
    }
}

// The packed render against a per-lane model on the shipped lining: the four taps along the
// step with 32-bit wrap-around, the floor of their average, and the fog blend.
TEST_F(TunnelShipped, LiningIsTheFoggedAverageOfFourTaps) {
    auto texel = [](uint32_t m) {
        return tunnel_texel(static_cast<int32_t>(m >> 24), static_cast<int32_t>((m >> 8) & 0xFF));
    };
    for (double t : {0.0, 1.0, 4.6, 11.4}) {
        const uint32_t offset = tunnel_frame_offset(t);
        const Layer layer = lining(offset);
        for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                const uint32_t m = tunnel_map_at(x, y) + offset, o = tunnel_step_at(x, y);
                const uint32_t s = static_cast<uint32_t>(tunnel_fog_at(x, y));
                // The fog colour rounds ties to even (24 * 3 / 16 = 4.5 gives 4).
                auto even = [](double v) { return static_cast<uint32_t>(std::nearbyint(v)); };
                const uint32_t fog[3] = {even(22.0 * s / 16), even(24.0 * s / 16), even(70.0 * s / 16)};
                uint32_t expected[3];
                for (int k = 0; k < 3; ++k) {
                    uint32_t sum = 0;
                    for (uint32_t tap = 0; tap < 4; ++tap) sum += lane(texel(m + tap * o), k);
                    expected[k] = sum / 4 * (16 - s) / 16 + (s == 0 ? 0 : fog[k]);
                }
                ASSERT_EQ(layer[y * SCREEN_WIDTH + x], pack_lanes(expected[0], expected[1], expected[2]))
                    << "pixel " << x << "," << y << " t " << t;
            }
    }
}

// Writes frames to /tmp for looking at them: --gtest_also_run_disabled_tests.
TEST_F(TunnelShipped, DISABLED_WritePictures) {
    for (double t : {0.0, 1.5, 3.0, 4.5, 6.0, 9.0}) {
        write_layer_ppm("/tmp/tunnel_" + std::to_string(static_cast<int>(t * 10)) + ".ppm", render_at(t));
    }
}

} // namespace
