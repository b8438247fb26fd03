// The packed pixel helpers: rounding, packing, the shared tables, the angle bands and the glow.
#include "pipeline/pixels.h"
#include "tests/support/lanes.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks the packed pixel helpers against fixed expectations: rounding to integers, packing and
// saturating lanes, the shared falloff and atan tables, angle bands and the glow. The PixelsTest
// fixture builds the shared tables once for its suite, and only its tests (the TEST_F ones) check
// those tables or draw glows; the plain TEST cases run without that step. GuardedLayer places a
// screen between two zeroed screens, so any glow write outside the layer shows in guards_clear.
// reference_glow restates the glow in the same fixed-point steps, and the pixel-by-pixel test
// requires add_glow to match it exactly on a patterned background.
class PixelsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { build_shared_tables(); }
};

// round_to_int rounds ties to even, so 2.5 gives 2 and -2.5 gives -2. 0.49999999999999994 must
// give 0, although adding 0.5 to it in doubles gives exactly 1.0. The last two cases sit at the
// ends of the int32 range, where any overflow would show.
TEST(Rounding, RoundsTiesToEvenAndFloorsAndCeilsExactly) {
    struct Case {
        double x;
        int32_t round, floor, ceil;
    };
    const Case cases[] = {
        {0.5, 0, 0, 1},
        {1.5, 2, 1, 2},
        {2.5, 2, 2, 3},
        {-0.5, 0, -1, 0},
        {-1.5, -2, -2, -1},
        {-2.5, -2, -3, -2},
        {2.0, 2, 2, 2},
        {2.000001, 2, 2, 3},
        {-2.000001, -2, -3, -2},
        {0.49999999999999994, 0, 0, 1},
        {-0.0, 0, 0, 0},
        {2147483646.5, 2147483646, 2147483646, 2147483647},
        {-2147483647.5, -2147483648, -2147483648, -2147483647},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(round_to_int(c.x), c.round);
        EXPECT_EQ(floor_to_int(c.x), c.floor);
        EXPECT_EQ(ceil_to_int(c.x), c.ceil);
    }
}

// Ties round to even here too (0.5 to 0, 2.5 to 2), values clamp to 0..255, and no bit outside
// LANE_VALUE_MASK may be set.
TEST(Packing, PackRgbRoundsClampsAndStaysClean) {
    struct Case {
        double r, g, b;
        uint32_t lr, lg, lb;
    };
    const Case cases[] = {
        {-3.2, 254.6, 300, 0, 255, 255},
        {0.5, 1.5, 2.5, 0, 2, 2},
        {255.5, -0.5, 127.49, 255, 0, 127},
        {1e9, -1e9, 0, 255, 0, 0},
    };
    for (const Case &c : cases) {
        PackedPixel p = pack_rgb(c.r, c.g, c.b);
        EXPECT_EQ(lane(p, 0), c.lr);
        EXPECT_EQ(lane(p, 1), c.lg);
        EXPECT_EQ(lane(p, 2), c.lb);
        EXPECT_EQ(p & ~LANE_VALUE_MASK, 0u);
    }
}

// In the second case red 255+1 clamps at 255 without carrying into green, which still gets 3+4=7.
TEST(Packing, SaturatingAddClampsEachLaneAlone) {
    EXPECT_EQ(saturating_add(pack_lanes(200, 0, 255), pack_lanes(100, 255, 1)), pack_lanes(255, 255, 255));
    EXPECT_EQ(saturating_add(pack_lanes(255, 3, 0), pack_lanes(1, 4, 255)), pack_lanes(255, 7, 255));
    EXPECT_EQ(saturating_add(pack_lanes(10, 20, 30), pack_lanes(1, 2, 3)), pack_lanes(11, 22, 33));
}

// Entry 0 is 4096, the unit that the glow's >>12 divides out, and entry 256 equals entry 255,
// since the glow reads indices up to 256. The atan entries are compared exactly as floats.
TEST_F(PixelsTest, SharedTablesHoldTheirTellingValues) {
    const int32_t index[] = {0, 1, 2, 3, 32, 64, 128, 192, 255, 256};
    const int32_t value[] = {4096, 4020, 3945, 3872, 2248, 1234, 372, 112, 34, 34};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(falloff_table[index[k]], value[k]) << "entry " << index[k];
    EXPECT_EQ(atan_table[0], 0.0f);
    EXPECT_EQ(atan_table[512], static_cast<float>(std::atan(0.5)));
    EXPECT_EQ(atan_table[1024], static_cast<float>(std::numbers::pi / 4));
}

// The band is the angle over the step, rounded half up. For cos(2.85) with step 0.3 that is 9.5,
// which becomes 10; at -1 it is pi/0.3 = 10.47, which also gives 10. With step 0.45, -1 gives
// 6.98, so 7.
TEST(Bands, CosineBandsRoundTheAngleAndStopBelowPi) {
    struct Case {
        double cosine, step;
        int32_t band;
    };
    const Case cases[] = {
        {1.0, 0.3, 0},
        {1.5, 0.3, 0},              // above 1 behaves as 1
        {std::cos(0.1499), 0.3, 0}, // just below the first boundary
        {std::cos(0.15), 0.3, 1},   // an exact half rounds up
        {std::cos(1.0), 0.3, 3},    // 3.33
        {std::cos(2.85), 0.3, 10},  // the boundary 3.15 lies beyond pi
        {-1.0, 0.3, 10},
        {-7.0, 0.3, 10}, // below -1 behaves as -1
        {-1.0, 0.45, 7},
        {0.0, 0.45, 3}, // (pi / 2) / 0.45 = 3.49
    };
    for (const Case &c : cases)
        EXPECT_EQ(band_of_cosine(c.cosine, c.step), c.band) << c.cosine << " " << c.step;
}

// Both signs of zero for y give 9 when x is -1, since pi/0.35 = 8.98, and the same holds for -pi.
// For (-1,-1) with step 0.6 the band is -3pi/4 / 0.6 = -3.93, so -4.
TEST_F(PixelsTest, Atan2BandsCoverEveryQuadrant) {
    struct Case {
        double y, x, step;
        int32_t band;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.35, 0},   {-0.0, -0.0, 0.35, 0}, {0.0, -1.0, 0.35, 9}, {-0.0, -1.0, 0.35, 9},
        {-1.0, 0.0, 0.35, -4}, {1.0, 0.0, 0.35, 4},   {1.0, 1.0, 0.35, 2},  {-1.0, -1.0, 0.6, -4},
        {0.0, 1.0, 0.6, 0},    {1.0, -1.0, 0.6, 4},
    };
    for (const Case &c : cases) EXPECT_EQ(band_of_atan2(c.y, c.x, c.step), c.band) << c.y << " " << c.x;

    // Away from the half-way points the table agrees with the library's atan2 all round.
    for (int k = 0; k < 720; ++k) {
        // The offset of 0.37 keeps the samples off the grid's own angles, and a radius of 3 keeps
        // x and y away from zero.
        const double angle = -std::numbers::pi + (k + 0.37) * (2 * std::numbers::pi / 720);
        const double y = 3.0 * std::sin(angle), x = 3.0 * std::cos(angle);
        for (double step : {0.35, 0.6}) {
            const double exact = std::atan2(y, x) / step;
            // Within 0.01 of a half band, the table's precision may round either way, so those
            // samples are skipped.
            if (std::fabs(exact - std::floor(exact) - 0.5) < 0.01) continue;
            EXPECT_EQ(band_of_atan2(y, x, step), static_cast<int32_t>(std::lround(exact))) << angle;
        }
    }
}

// A layer with room on both sides, so that writes outside it show.
struct GuardedLayer {
    // Three screens of zeros; the layer is the middle one, and guards_clear checks the first and
    // the last.
    std::vector<PackedPixel> memory = std::vector<PackedPixel>(3 * SCREEN_PIXELS, 0);
    PackedPixel *layer() { return memory.data() + SCREEN_PIXELS; }
    PackedPixel at(int x, int y) { return layer()[y * SCREEN_WIDTH + x]; }
    bool guards_clear() const {
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            if (memory[i] != 0 || memory[2 * SCREEN_PIXELS + i] != 0) return false;
        return true;
    }
};

// With radius 10, the cut-off d > 256 falls at about 2.19 radii, so 21.95 pixels. Pixel 182 lies
// 22 pixels away and stays 0. The mirror check reflects x about 160; for x = 0, 320 - x leaves the
// row, so that pixel compares with itself.
TEST_F(PixelsTest, GlowPeaksAtTheCentreAndEndsNearTwoPointTwoRadii) {
    GuardedLayer g;
    add_glow(g.layer(), 160, 100, 10, 255, 255, 255, 1);
    EXPECT_EQ(g.at(160, 100), pack_lanes(255, 255, 255));
    // Telling levels along a row: distance 5, 10, 15, 21 pixels; 22 is past the cut-off.
    EXPECT_EQ(g.at(165, 100), pack_lanes(199, 199, 199));
    EXPECT_EQ(g.at(170, 100), pack_lanes(94, 94, 94));
    EXPECT_EQ(g.at(145, 100), pack_lanes(26, 26, 26));
    EXPECT_EQ(g.at(160, 121), pack_lanes(3, 3, 3));
    EXPECT_EQ(g.at(182, 100), 0u);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const double dist = std::hypot(x - 160.0, y - 100.0);
            if (dist > 21.95) {
                ASSERT_EQ(g.at(x, y), 0u) << x << "," << y;
            }
            ASSERT_EQ(g.at(x, y), g.at(320 - x < 320 ? 320 - x : x, y)) << "mirror " << x << "," << y;
        }
    EXPECT_TRUE(g.guards_clear());
}

// With radius 6, the pixel 6 to the right gets kd = round(53.333/36*256) = 379 and dx term
// 1536*1536>>8 = 9216, and 9216*379>>16 = 53. That is why falloff_table[53] is expected. Reds
// above 255 clamp only at the centre.
TEST_F(PixelsTest, GlowsOfOtherColoursDoNotLeaveTheirsBehind) {
    // The glow colours are kept between glows; red factors that are multiples of 64 share a place
    // there, more of them than it holds, and each glow must still add its own colour, the first
    // one again after the others have pushed it out.
    GuardedLayer first, again;
    add_glow(first.layer(), 120, 90, 6, 64, 0, 0, 1);
    for (int32_t red = 128; red <= 448; red += 64) {
        SCOPED_TRACE(red);
        GuardedLayer other;
        add_glow(other.layer(), 120, 90, 6, red, 0, 0, 1);
        EXPECT_EQ(other.at(120, 90), pack_lanes(std::min<uint32_t>(255, red), 0, 0));
        EXPECT_EQ(lane(other.at(126, 90), 0), static_cast<uint32_t>(red * falloff_table[53] >> 12));
    }
    add_glow(again.layer(), 120, 90, 6, 64, 0, 0, 1);
    EXPECT_EQ(first.at(120, 90), pack_lanes(64, 0, 0));
    // The repeated first glow must give byte-for-byte the same layer as before the other colours.
    EXPECT_EQ(again.memory, first.memory);
}

// The glow pixel by pixel, straight from its definition, on a 320x200 layer.
void reference_glow(PackedPixel *dst, double cx, double cy, double radius, double red, double green,
                    double blue, double intensity) {
    // kd makes d = 256 where the squared distance is 4.8 r^2, about 2.19 radii. The extent of
    // ceil(2.2 r) therefore bounds every pixel that d can accept.
    const int32_t extent = ceil_to_int(radius * 2.2);
    const int32_t x0 = std::max(floor_to_int(cx - extent), 0), x1 = std::min(ceil_to_int(cx + extent), 319);
    const int32_t y0 = std::max(floor_to_int(cy - extent), 0), y1 = std::min(ceil_to_int(cy + extent), 199);
    const int32_t k[3] = {round_to_int(red * intensity), round_to_int(green * intensity),
                          round_to_int(blue * intensity)};
    // Centres are held in 1/256 pixel. dy2 keeps 8 fractional bits after squaring.
    const int32_t cx8 = round_to_int(cx * 256), cy8 = round_to_int(cy * 256);
    const int32_t kd = round_to_int((53.333333333333336 / (radius * radius)) * 256);
    for (int32_t y = y0; y <= y1; ++y) {
        const int32_t dy8 = y * 256 - cy8, dy2 = (dy8 * dy8) >> 8;
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t dx8 = x * 256 - cx8;
            // The squared distance (scaled by 256) times kd (scaled by 256) gives a value scaled
            // by 65536, so >>16 leaves the integer falloff index d.
            const int32_t d = ((((dx8 * dx8) >> 8) + dy2) * kd) >> 16;
            if (d > 256) continue;
            const int32_t e = falloff_table[d];
            uint32_t add = 0;
            for (int c = 0; c < 3; ++c)
                add |= static_cast<uint32_t>(std::min(255, (k[c] * e) >> 12)) << (10 * c);
            dst[y * SCREEN_WIDTH + x] = saturating_add(dst[y * SCREEN_WIDTH + x], add);
        }
    }
}

TEST_F(PixelsTest, GlowsMatchTheirDefinitionPixelByPixel) {
    struct Case {
        double cx, cy, radius, red, green, blue, intensity;
    };
    const Case cases[] = {
        {160, 100, 10, 255, 255, 255, 1},    {37.3, 150.6, 3.1, 40, 60, 255, 0.87},
        {200.7, 20.2, 1, 40, 60, 255, 0.5},  {-5.5, 197.25, 17.5, 255, 128, 64, 1.3},
        {318.9, 3.4, 44, 90, 180, 255, 0.8}, {100.5, 100.5, 0.6, 255, 255, 255, 2},
        {150, 90, 80, 30, 10, 200, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " r " << c.radius);
        GuardedLayer g;
        // The background differs in every lane, so the saturating add onto nonzero pixels is
        // checked as well.
        std::vector<PackedPixel> expected(SCREEN_PIXELS);
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            g.layer()[i] = expected[i] = pack_lanes(i % 97, i % 251, i % 13);
        add_glow(g.layer(), c.cx, c.cy, c.radius, c.red, c.green, c.blue, c.intensity);
        reference_glow(expected.data(), c.cx, c.cy, c.radius, c.red, c.green, c.blue, c.intensity);
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            ASSERT_EQ(g.layer()[i], expected[i]) << i % 320 << "," << i / 320;
        EXPECT_TRUE(g.guards_clear());
    }
}

// A centre 3 or 4 pixels off screen still reaches in. At -40 with radius 8, the extent of 18 ends
// at -22, and at -60 with radius 20 the extent of 44 ends at -16, so neither draws.
TEST_F(PixelsTest, GlowsAtTheEdgesTouchOnlyPixelsOnScreen) {
    struct Case {
        double cx, cy, radius;
        bool draws;
    };
    const Case cases[] = {
        {-3, 100, 8, true},   {322, 50, 8, true},   {160, -4, 8, true},    {160, 203, 8, true},
        {-40, 100, 8, false}, {400, 100, 8, false}, {160, -60, 20, false}, {160, 260, 20, false},
        {0, 0, 6, true},      {319, 199, 6, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
        GuardedLayer g;
        add_glow(g.layer(), c.cx, c.cy, c.radius, 255, 128, 64, 1);
        EXPECT_TRUE(g.guards_clear());
        int changed = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                if (g.at(x, y) == 0) continue;
                ++changed;
                // Nothing wraps round to the far side of a row.
                EXPECT_LE(std::fabs(x - c.cx), 2.2 * c.radius + 1) << x << "," << y;
                EXPECT_LE(std::fabs(y - c.cy), 2.2 * c.radius + 1) << x << "," << y;
            }
        EXPECT_EQ(changed > 0, c.draws);
    }
}

// Two red-255 glows over red 250 leave red between 250 and 255, green untouched at 7, and blue at
// the centre saturated at 255.
TEST_F(PixelsTest, GlowsSaturateEachLaneWithoutTouchingTheOthers) {
    GuardedLayer g;
    for (int i = 0; i < SCREEN_PIXELS; ++i) g.layer()[i] = pack_lanes(250, 7, 3);
    add_glow(g.layer(), 100, 80, 12, 255, 0, 200, 1);
    add_glow(g.layer(), 100, 80, 12, 255, 0, 200, 1);
    EXPECT_EQ(g.at(100, 80), pack_lanes(255, 7, 255));
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const PackedPixel p = g.layer()[i];
        ASSERT_EQ(p & ~LANE_VALUE_MASK, 0u) << i;
        ASSERT_EQ(lane(p, 1), 7u) << i;
        ASSERT_GE(lane(p, 0), 250u) << i;
    }
    EXPECT_TRUE(g.guards_clear());
}

// Intensity 2 doubles each channel factor before the falloff, so each level is min(255, twice the
// single level), give or take 1 for rounding. More than 9 pixels reach the 255 plateau.
TEST_F(PixelsTest, DoubleIntensityDoublesTheLevelAndFlattensTheTop) {
    GuardedLayer single, twice;
    add_glow(single.layer(), 150, 90, 9, 255, 255, 255, 1);
    add_glow(twice.layer(), 150, 90, 9, 255, 255, 255, 2);
    int plateau = 0;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const int32_t one = static_cast<int32_t>(lane(single.layer()[i], 0));
        const int32_t two = static_cast<int32_t>(lane(twice.layer()[i], 0));
        ASSERT_LE(std::abs(two - std::min(255, 2 * one)), 1) << i;
        ASSERT_EQ(twice.layer()[i], pack_lanes(two, two, two));
        if (two == 255) ++plateau;
    }
    EXPECT_GT(plateau, 9);
    EXPECT_EQ(lane(twice.at(150, 90), 0), 255u);
}

// Rows are 512 pixels apart, and the clip rectangle is 368 by 272 inside 280 rows. The first glow
// lies wholly within 320x200, so the wide frame must hold exactly the layer's pixels there and
// zeros elsewhere.
TEST_F(PixelsTest, ClippedGlowOnAWideFrameMatchesTheLayerGlow) {
    constexpr int STRIDE = 512, WIDTH = 368, HEIGHT = 272, ROWS = 280;
    std::vector<PackedPixel> frame(STRIDE * ROWS, 0);
    // Inside the screen area the wide frame gets the same pixels as a layer.
    GuardedLayer g;
    add_glow(g.layer(), 200.3, 120.7, 7.5, 90, 180, 255, 0.8);
    add_glow_clipped(frame.data(), STRIDE, WIDTH, HEIGHT, 200.3, 120.7, 7.5, 90, 180, 255, 0.8);
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < STRIDE; ++x) {
            const PackedPixel expected = (x < SCREEN_WIDTH && y < SCREEN_HEIGHT) ? g.at(x, y) : 0u;
            ASSERT_EQ(frame[y * STRIDE + x], expected) << x << "," << y;
        }

    // Near the far corner it draws up to the clip rectangle and not beyond.
    std::fill(frame.begin(), frame.end(), 0u);
    // A radius-6 glow at (365,270) reaches pixels up to x 367 and y 271, the last inside the clip,
    // and none at x 368 or y 272 or beyond.
    add_glow_clipped(frame.data(), STRIDE, WIDTH, HEIGHT, 365, 270, 6, 255, 255, 255, 1);
    EXPECT_EQ(frame[270 * STRIDE + 365], pack_lanes(255, 255, 255));
    EXPECT_NE(frame[271 * STRIDE + 367], 0u);
    for (int y = 0; y < ROWS; ++y)
        for (int x = 0; x < STRIDE; ++x)
            if (x >= WIDTH || y >= HEIGHT) {
                ASSERT_EQ(frame[y * STRIDE + x], 0u) << x << "," << y;
            }
}

} // namespace
