// Tests of the Sky: its generated textures, its tables, the camera and sun, the working frame's
// layout and the banked blit into the layer.
#include "effects/sky_internal.h"
#include "tests/support/lanes.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

PackedPixel rgb(uint32_t r, uint32_t g, uint32_t b) {
    return pack_lanes(r, g, b);
}
const PackedPixel FOG = rgb(190, 210, 230);

std::vector<uint8_t> read_generated(const std::string &name) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen((std::string(SKALDO_GENERATED_DIR) + "/" + name + ".bin").c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

struct TileStats {
    double mean = 0, deviation = 0;
    // Correlation of entries lag texels apart along rows and columns (wrapping).
    double correlation(int lag) const {
        double sum = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const double v = (*t)[y * 256 + x] - mean;
                sum += v * ((*t)[y * 256 + (x + lag) % 256] - mean) +
                       v * ((*t)[(y + lag) % 256 * 256 + x] - mean);
            }
        return sum / (2 * 65536) / (deviation * deviation);
    }
    double share_above(int level) const {
        int n = 0;
        for (uint8_t v : *t) n += v > level;
        return n / 65536.0;
    }
    // Mean absolute step between neighbours across the wrap seams, and inside the tile.
    double seam_step() const {
        double sum = 0;
        for (int i = 0; i < 256; ++i)
            sum += std::abs((*t)[i * 256 + 255] - (*t)[i * 256]) + std::abs((*t)[255 * 256 + i] - (*t)[i]);
        return sum / 512;
    }
    double inner_step() const {
        double sum = 0;
        for (int y = 0; y < 255; ++y)
            for (int x = 0; x < 255; ++x)
                sum += std::abs((*t)[y * 256 + x] - (*t)[y * 256 + x + 1]) +
                       std::abs((*t)[y * 256 + x] - (*t)[(y + 1) * 256 + x]);
        return sum / (2 * 255 * 255);
    }
    const std::vector<uint8_t> *t;
};

TileStats stats_of(const std::vector<uint8_t> &t) {
    TileStats s;
    s.t = &t;
    for (uint8_t v : t) s.mean += v;
    s.mean /= t.size();
    for (uint8_t v : t) s.deviation += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(s.deviation / t.size());
    return s;
}

TEST(SkyTextures, CloudSourceIsSoftTileableNoiseOfTheStatedShape) {
    const std::vector<uint8_t> t = read_generated("sky_cloud_source");
    ASSERT_EQ(t.size(), 65536u);
    EXPECT_EQ(std::vector<uint8_t>(sky_cloud_source, sky_cloud_source + 65536), t)
        << "the program carries the .bin";
    const TileStats s = stats_of(t);
    EXPECT_NEAR(s.mean, 126, 2);
    EXPECT_NEAR(s.deviation, 42, 3);
    EXPECT_NEAR(s.correlation(32), 0.62, 0.05);
    EXPECT_NEAR(s.correlation(64), 0.32, 0.05);
    EXPECT_GT(s.correlation(1), 0.95) << "smooth";
    // The sky shows clouds above 133.875 and its brightest cores above about 200.
    EXPECT_NEAR(s.share_above(133), 0.42, 0.02);
    EXPECT_NEAR(s.share_above(203), 0.04, 0.01);
    EXPECT_LT(s.seam_step(), 1.5 * s.inner_step()) << "no edge where the tile repeats";
}

TEST(SkyTextures, GroundTextureIsRoughTileableNoiseOfTheStatedShape) {
    const std::vector<uint8_t> t = read_generated("sky_ground_texture");
    ASSERT_EQ(t.size(), 65536u);
    EXPECT_EQ(std::vector<uint8_t>(sky_ground_texture, sky_ground_texture + 65536), t);
    const TileStats s = stats_of(t);
    EXPECT_NEAR(s.mean, 130, 2);
    EXPECT_NEAR(s.deviation, 35, 3);
    EXPECT_NEAR(s.correlation(8), 0.43, 0.05);
    EXPECT_NEAR(s.correlation(16), 0.0, 0.06);
    EXPECT_LT(s.correlation(1), 0.9) << "rough";
    // Only the high four bits are read: all sixteen ground levels should occur.
    std::vector<int> levels(16);
    for (uint8_t v : t) ++levels[v >> 4];
    for (int m = 1; m < 15; ++m) EXPECT_GT(levels[m], 0) << "level " << m;
    EXPECT_LT(s.seam_step(), 1.3 * s.inner_step());
}

class SkyTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        build_shared_tables();
        sky_precalc();
    }
    static PackedPixel frame(int x, int y) { return sky_working_frame()[y * SKY_FRAME_STRIDE + x]; }
};

TEST_F(SkyTest, ColourTablesHoldTheirTellingEntries) {
    for (int n : {0, 50, 127}) EXPECT_EQ(sky_colour_entry(0, n), FOG) << "horizon, cloud " << n;
    EXPECT_EQ(sky_colour_entry(255, 0), rgb(40, 70, 150));
    EXPECT_EQ(sky_colour_entry(255, 127), rgb(250, 234, 236));
    EXPECT_EQ(sky_colour_entry(128, 100), rgb(242, 228, 232));
    // Level 1 (e = 1/255) lies below 0.005: no clouds however dense.
    EXPECT_EQ(sky_colour_entry(1, 127), sky_colour_entry(1, 0));
    // Cloud values up to 133 (entries up to 66 hold 2n + 1 <= 133) never show as clouds.
    EXPECT_EQ(sky_colour_entry(200, 66), sky_colour_entry(200, 0));
    EXPECT_NE(sky_colour_entry(200, 67), sky_colour_entry(200, 0));

    EXPECT_EQ(sky_ground_colour(0, 0, 0), rgb(22, 32, 9));
    EXPECT_EQ(sky_ground_colour(0, 15, 15), rgb(147, 193, 51));
    for (int m = 0; m < 16; ++m)
        for (int v = 0; v < 16; ++v) ASSERT_EQ(sky_ground_colour(31, m, v), FOG) << m << "," << v;
}

TEST_F(SkyTest, SkyColourFadesCloudsTowardsTheHorizon) {
    double plain[3], cloud[3];
    sky_colour(0.0, 255, cloud);
    EXPECT_EQ(pack_rgb(cloud[0], cloud[1], cloud[2]), FOG);
    sky_colour(0.005, 255, cloud);
    sky_colour(0.005, 0, plain);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cloud[c], plain[c]) << "no clouds at e <= 0.005";
    // At e = 1/24 the cloud weight is halved; from 1/12 up it is whole.
    double half[3], full[3], full_plain[3];
    sky_colour(1.0 / 24, 255, half);
    sky_colour(1.0 / 24, 0, plain);
    sky_colour(0.5, 255, full);
    sky_colour(0.5, 0, full_plain);
    EXPECT_NEAR(full[0], 250, 1e-9) << "a dense cloud is (250, 234, 236) once it is high enough";
    for (int c = 0; c < 3; ++c) EXPECT_GT(half[c], plain[c]);
    EXPECT_LT(half[0], 250 - 1);
}

TEST_F(SkyTest, SlicesStepOutwardsIntoTheHaze) {
    EXPECT_EQ(sky_slice_distance(0), 0.3);
    EXPECT_NEAR(sky_slice_distance(1), 0.4135, 1e-9);
    EXPECT_NEAR(sky_slice_distance(81), 86.94, 0.01);
    int near = 0;
    for (int j = 0; j < SKY_SLICES; ++j) near += sky_slice_distance(j) < 12;
    EXPECT_EQ(near, 40);
    EXPECT_EQ(sky_slice_haze(0), 0);
    EXPECT_EQ(sky_slice_haze(81), 26);
    for (int j = 1; j < SKY_SLICES; ++j) EXPECT_GE(sky_slice_haze(j), sky_slice_haze(j - 1));
}

TEST_F(SkyTest, MapHoldsRollingHillsAndSunlight) {
    int lowest = 0, highest = 0, darkest = 15, brightest = 0;
    for (int k = 0; k < SKY_MAP_ROWS; ++k)
        for (int l = 0; l < SKY_MAP_COLUMNS; ++l) {
            lowest = std::min<int>(lowest, sky_height_cell(k, l));
            highest = std::max<int>(highest, sky_height_cell(k, l));
            darkest = std::min<int>(darkest, sky_shade_cell(k, l));
            brightest = std::max<int>(brightest, sky_shade_cell(k, l));
        }
    EXPECT_LT(lowest, -400);
    EXPECT_GT(highest, 400);
    EXPECT_GE(lowest, -1.95 * 256);
    EXPECT_LE(highest, 1.95 * 256);
    // Flat ground gets 15 * 0.33 = 5; the gentle slopes turn a few steps either way.
    EXPECT_LE(darkest, 2) << "slopes turned away from the sun";
    EXPECT_GE(brightest, 8) << "slopes facing it";
    // Cells are 1/4 unit apart from (-104, -8).
    EXPECT_EQ(sky_height_cell(0, 0), round_to_int(256 * sky_height(-104, -8)));
    EXPECT_EQ(sky_height_cell(543, 863), round_to_int(256 * sky_height(111.75, 127.75)));
    EXPECT_EQ(sky_height_cell(32, 416), round_to_int(256 * sky_height(0, 0)));
}

// The map takes the terms of a row or a column once: every cell must still be exactly the height
// of its point.
TEST_F(SkyTest, EveryMapCellIsTheHeightOfItsPoint) {
    for (int k = 0; k < SKY_MAP_ROWS; ++k)
        for (int l = 0; l < SKY_MAP_COLUMNS; ++l)
            ASSERT_EQ(sky_height_cell(k, l), round_to_int(256 * sky_height(0.25 * l - 104, 0.25 * k - 8)))
                << "row " << k << ", column " << l;
}

TEST_F(SkyTest, CloudTextureIsTheSourceEnlargedTwiceWithWrap) {
    auto s = [](int y, int x) { return static_cast<int>(sky_cloud_source[(y % 256) * 256 + x % 256]); };
    for (int y : {0, 77, 255})
        for (int x : {0, 31, 255}) {
            EXPECT_EQ(sky_cloud_texel(2 * y, 2 * x), s(y, x));
            // Between texels the halves are averaged; the last column and row wrap to the first.
            EXPECT_EQ(sky_cloud_texel(2 * y, 2 * x + 1), (2 * (s(y, x) + s(y, x + 1)) + 2) / 4);
            EXPECT_EQ(sky_cloud_texel(2 * y + 1, 2 * x), (2 * (s(y, x) + s(y + 1, x)) + 2) / 4);
            EXPECT_EQ(sky_cloud_texel(2 * y + 1, 2 * x + 1),
                      (s(y, x) + s(y, x + 1) + s(y + 1, x) + s(y + 1, x + 1) + 2) / 4);
        }
}

TEST_F(SkyTest, CameraAndSunAtTheStart) {
    sky_render(0.0);
    const SkyView &v = sky_view();
    EXPECT_EQ(v.cx, 0.0);
    EXPECT_EQ(v.cy, 2.6);
    EXPECT_EQ(v.cz, 0.0);
    EXPECT_EQ(v.yaw, 0.0);
    EXPECT_DOUBLE_EQ(v.pitch, -0.12);
    EXPECT_EQ(v.roll, 0.0);
    EXPECT_EQ(v.horizon, 115);
    ASSERT_TRUE(v.sun_visible);
    EXPECT_NEAR(v.sun_x, 288.1, 0.05);
    EXPECT_NEAR(v.sun_y, 37.8, 0.05);
    // The core (255 x 3) saturates every lane at the sun's centre.
    EXPECT_EQ(frame(288, 38), rgb(255, 255, 255));

    // Without bank the layer is the frame's middle 320 x 200.
    std::vector<PackedPixel> layer(SCREEN_PIXELS);
    sky_blit_rotated(layer.data());
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            ASSERT_EQ(layer[y * SCREEN_WIDTH + x], frame(x + 24, y + 36)) << x << "," << y;
}

TEST_F(SkyTest, CameraStaysAGoodUnitAboveTheGround) {
    for (double t = -2.0; t < 13.0; t += 0.05) {
        sky_render(t);
        const SkyView &v = sky_view();
        ASSERT_GE(v.cy, 2.6) << "t " << t;
        ASSERT_GE(v.cy, sky_height(v.cx, v.cz) + 1) << "t " << t;
    }
}

// Frame rows above the horizon hold sky colours only, rows from it down ground or haze, and
// every pixel pair of a double-width column matches; the glows are left out of the check.
TEST_F(SkyTest, GroundNeverRisesIntoTheSkyRows) {
    std::unordered_set<PackedPixel> sky, ground{FOG};
    for (int l = 0; l < 256; ++l)
        for (int n = 0; n < 128; ++n) sky.insert(sky_colour_entry(l, n));
    for (int f = 0; f < 32; ++f)
        for (int m = 0; m < 16; ++m)
            for (int v = 0; v < 16; ++v) ground.insert(sky_ground_colour(f, m, v));
    struct Glow {
        double p, reach;
    };
    const Glow glows[] = {{0, 32}, {0.5, 15}, {0.9, 8}, {1.3, 23}, {1.8, 12}};
    for (double t : {0.0, 2.5, 6.1, 9.8, 11.3}) {
        sky_render(t);
        const SkyView &v = sky_view();
        auto in_glow = [&](int x, int y) {
            for (const Glow &g : glows) {
                const double gx = v.sun_x + 2 * g.p * (184 - v.sun_x),
                             gy = v.sun_y + 2 * g.p * (136 - v.sun_y);
                if (v.sun_visible && std::abs(x - gx) <= g.reach && std::abs(y - gy) <= g.reach) return true;
            }
            return false;
        };
        int checked = 0;
        for (int y = 0; y < SKY_FRAME_HEIGHT; ++y)
            for (int x = 0; x < SKY_FRAME_WIDTH; x += 2) {
                if (in_glow(x, y) || in_glow(x + 1, y)) continue;
                ++checked;
                ASSERT_EQ(frame(x, y), frame(x + 1, y)) << x << "," << y << " t " << t;
                const bool known = y < v.horizon ? sky.count(frame(x, y)) > 0 : ground.count(frame(x, y)) > 0;
                ASSERT_TRUE(known) << (y < v.horizon ? "sky row " : "ground row ") << x << "," << y << " t "
                                   << t;
            }
        EXPECT_GT(checked, 40000) << "t " << t;
    }
}

// At full bank (0.22 rad either way) every sample still lies inside the used 368 x 272.
TEST_F(SkyTest, BankedBlitSamplesOnlyTheUsedFrame) {
    for (double t : {std::numbers::pi / 2 / 0.13, 3 * std::numbers::pi / 2 / 0.13}) {
        sky_render(t);
        const SkyView &v = sky_view();
        ASSERT_NEAR(std::abs(v.roll), 0.22, 1e-9);
        int lowest_column = 1000, highest_column = -1, lowest_row = 1000, highest_row = -1;
        for (int r = 0; r < SCREEN_HEIGHT; ++r)
            for (int x : {0, SCREEN_WIDTH - 1}) {
                const int column = (v.row_a[r] + x * v.step_a) >> 16, row = (v.row_b[r] + x * v.step_b) >> 16;
                lowest_column = std::min(lowest_column, column);
                highest_column = std::max(highest_column, column);
                lowest_row = std::min(lowest_row, row);
                highest_row = std::max(highest_row, row);
            }
        EXPECT_GE(lowest_column, 6);
        EXPECT_LE(highest_column, 361);
        EXPECT_GE(lowest_row, 3);
        EXPECT_LE(highest_row, 267);

        // The blit walks runs of one frame row; each pixel must still be the stepped sample.
        std::vector<PackedPixel> layer(SCREEN_PIXELS);
        sky_blit_rotated(layer.data());
        for (int r = 0; r < SCREEN_HEIGHT; r += 7)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                ASSERT_EQ(layer[r * SCREEN_WIDTH + x],
                          frame((v.row_a[r] + x * v.step_a) >> 16, (v.row_b[r] + x * v.step_b) >> 16))
                    << x << "," << r;
    }
}

// A sun at the frame's right edge is clipped at column 367: nothing lands in the rest of the
// 512-pixel rows, and the rows below are not touched through the wrap.
TEST_F(SkyTest, GlowsStayInsideTheFramesClipRectangle) {
    double t = -6.0;
    for (; t < 0; t += 0.01) {
        sky_render(t);
        if (sky_view().sun_visible && sky_view().sun_x > 360 && sky_view().sun_x < 372) break;
    }
    ASSERT_LT(t, 0) << "no time with the sun at the right edge";
    const int sy = round_to_int(sky_view().sun_y);
    EXPECT_GT(lane(frame(367, sy), 0), lane(frame(300, sy), 0) + 40) << "the glow reaches the last column";
    for (int y = 0; y < SKY_FRAME_HEIGHT; ++y)
        for (int x = SKY_FRAME_WIDTH; x < SKY_FRAME_STRIDE; ++x) ASSERT_EQ(frame(x, y), 0u) << x << "," << y;
    // Left of the frame's first column the glow would have wrapped from the row above.
    EXPECT_NE(frame(0, sy + 1), rgb(255, 255, 255));
}

} // namespace
