// Tests of the Dice scene: its grain noise and tables, its scene set-up, its rasterisers, the shadow
// stamp and the reduced-detail floor.
#include "effects/dice_internal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Layer = std::vector<PackedPixel>;

class DiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dice_precalc(); }

    static Layer render(double t, int32_t detail = 0) {
        dice_render(t, detail);
        return Layer(dice_frame, dice_frame + SCREEN_PIXELS);
    }
};

std::vector<uint8_t> read_noise_file() {
    const std::string path = std::string(SKALDO_GENERATED_DIR) + "/dice_noise.bin";
    std::vector<uint8_t> bytes(DICE_NOISE_SIZE * DICE_NOISE_SIZE + 1);
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

TEST(DiceNoise, IsSmoothTileableGrainOfTheRightSpread) {
    const std::vector<uint8_t> noise = read_noise_file();
    ASSERT_EQ(noise.size(), 65536u);
    EXPECT_EQ(std::memcmp(noise.data(), dice_noise, noise.size()), 0)
        << "the program carries the file's bytes";

    constexpr int32_t N = DICE_NOISE_SIZE;
    auto at = [&](int32_t y, int32_t x) {
        return static_cast<double>(noise[(y & (N - 1)) * N + (x & (N - 1))]);
    };
    double mean = 0.0;
    for (uint8_t v : noise) mean += v;
    mean /= N * N;
    double variance = 0.0;
    for (uint8_t v : noise) variance += (v - mean) * (v - mean);
    variance /= N * N;
    EXPECT_NEAR(mean, 122.0, 4.0);
    EXPECT_NEAR(std::sqrt(variance), 42.0, 4.0);

    // Neighbours differ by about 4, and no more across the tile's seams than inside it.
    double step = 0.0, seam = 0.0;
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x)
            step += std::fabs(at(y, x) - at(y, x + 1)) + std::fabs(at(y, x) - at(y + 1, x));
    step /= 2.0 * N * N;
    for (int32_t k = 0; k < N; ++k)
        seam += std::fabs(at(k, N - 1) - at(k, 0)) + std::fabs(at(N - 1, k) - at(0, k));
    seam /= 2.0 * N;
    EXPECT_NEAR(step, 4.0, 1.0);
    EXPECT_LT(seam, 2.0 * step);

    auto correlation = [&](int32_t d) {
        double sum = 0.0;
        for (int32_t y = 0; y < N; ++y)
            for (int32_t x = 0; x < N; ++x)
                sum += (at(y, x) - mean) * (at(y, x + d) - mean) + (at(y, x) - mean) * (at(y + d, x) - mean);
        return sum / (2.0 * N * N * variance);
    };
    EXPECT_NEAR(correlation(16), 0.5, 0.1);
    EXPECT_NEAR(correlation(32), 0.0, 0.12);
}

TEST_F(DiceTest, GrainSwingsBetweenItsBoundsAndDarkensByTheEdge) {
    double low = 2.0, high = -1.0;
    for (int32_t i = 0; i < 2000; ++i) {
        const double x = -20.0 + i * 0.0173, y = 7.0 - i * 0.011;
        const double g = dice_grain(x, y, 0.0);
        low = std::min(low, g);
        high = std::max(high, g);
        EXPECT_DOUBLE_EQ(dice_grain(x, y, 0.75), 0.25 * g);
        EXPECT_EQ(dice_grain(x, y, 1.0), 0.0);
    }
    EXPECT_GE(low, 0.6);
    EXPECT_LE(high, 1.0);
    EXPECT_LT(low, 0.61);
    EXPECT_GT(high, 0.99);
}

// The floor takes what a row or a plank shares once: every texel must still be the grain of its
// point, as the floor's formula gives it.
TEST_F(DiceTest, EveryFloorTexelIsTheGrainOfItsPoint) {
    for (int32_t i = 0; i < 1024; ++i) {
        const double a = ((i + 0.5) * 40.0 / 1024.0 - 20.0) / 0.6;
        const double plank = std::floor(a);
        const double edge = std::fabs(a - plank - 0.5) > 0.47 ? 0.6 : 0.0;
        for (int32_t j = 0; j < 1024; ++j) {
            const double x = (j + 0.5) * 40.0 / 1024.0 - 20.0;
            ASSERT_EQ(dice_floor_texel(i, j),
                      round_to_int(63.0 * dice_grain(0.3 * x + 0.37 * plank, a + 3.1 * plank, edge)))
                << "row " << i << ", column " << j;
        }
    }
}

TEST_F(DiceTest, TablesHoldTheirKeyValues) {
    EXPECT_EQ(dice_floor_colour(127, 63), pack_lanes(255, 238, 108));
    EXPECT_EQ(dice_floor_colour(127, 0), pack_lanes(45, 22, 9));
    for (int32_t g : {0, 17, 63}) EXPECT_EQ(dice_floor_colour(0, g), 0u) << "texel " << g;
    EXPECT_EQ(dice_face_colour(0, 0, 63), pack_lanes(68, 38, 17));
    EXPECT_EQ(dice_face_colour(0, 127, 63), pack_lanes(255, 227, 103));
    EXPECT_EQ(dice_face_colour(3, 127, 63), pack_lanes(255, 255, 154));

    EXPECT_EQ(dice_shade_level(0), 0);
    EXPECT_EQ(dice_shade_level(1024), 32512);
    EXPECT_EQ(dice_lamp_entry(0), 1.0f);
    EXPECT_EQ(dice_lamp_entry(576), 0.0f);
    EXPECT_GT(dice_lamp_entry(575), 0.0f);

    // Straight below the lamp with no fog: lit index 1024 (level 127), shadowed 326 (level 71).
    const uint32_t below = dice_light_word(1.0, 1.0);
    EXPECT_EQ(below, static_cast<uint32_t>(dice_shade_level(326)) * 65536u + 32512u);
    EXPECT_EQ((below >> 24) & 127, 71u);
    EXPECT_EQ((below >> 8) & 127, 127u);
    // Outside the lit circle only the ambient term is left, alike in shadow and light.
    const uint32_t outside = dice_light_word(0.0, 0.5);
    EXPECT_EQ(outside >> 16, outside & 0xFFFFu);
}

TEST_F(DiceTest, TexturesHaveDarkRimsAndSeams) {
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t k = 0; k < 64; ++k) {
            // The rim (grain at most 1.0 times 0.25) is four texels wide; inside it the grain is at
            // least 0.6.
            EXPECT_LE(dice_face_texel(f, 0, k), 16) << "face " << f << " column " << k;
            EXPECT_LE(dice_face_texel(f, k, 63), 16) << "face " << f << " row " << k;
            const bool rim = k < 4 || k > 59;
            EXPECT_EQ(dice_face_texel(f, 32, k) <= 16, rim) << "face " << f << " column " << k;
            EXPECT_EQ(dice_face_texel(f, k, 32) <= 16, rim) << "face " << f << " row " << k;
        }
    int32_t seam_rows = 0, dark_max = 0;
    for (int32_t i = 0; i < 1024; ++i) {
        int32_t row_max = 0;
        for (int32_t j = 0; j < 1024; j += 7) row_max = std::max<int32_t>(row_max, dice_floor_texel(i, j));
        if (row_max <= 25)
            ++seam_rows, dark_max = std::max(dark_max, row_max);
        else
            EXPECT_GE(row_max, 55) << "row " << i;
    }
    // Seams 0.036 units wide every 0.6 units, 25.6 texels per unit: most planks show one.
    EXPECT_GE(seam_rows, 40);
    EXPECT_LE(seam_rows, 67);
}

TEST_F(DiceTest, SceneAtTimeZero) {
    const DiceSceneView s = dice_scene(0.0);
    const double eye[3] = {0.0, 2.8, 3.6};
    const double l = std::sqrt(2.5 * 2.5 + 3.6 * 3.6);
    const double forward[3] = {0.0, -2.5 / l, -3.6 / l};
    const double right[3] = {1.0, 0.0, 0.0};
    const double up[3] = {0.0, 3.6 / l, -2.5 / l};
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(s.eye[k], eye[k], 1e-12);
        EXPECT_NEAR(s.forward[k], forward[k], 1e-12);
        EXPECT_NEAR(s.right[k], right[k], 1e-12) << "no roll at 0";
        EXPECT_NEAR(s.up[k], up[k], 1e-12);
    }
    EXPECT_NEAR(s.position[0][0], 0.0, 1e-12);
    EXPECT_NEAR(s.position[0][1], 0.6125, 1e-12) << "cube 0 at its lowest point";
    EXPECT_NEAR(s.position[0][2], 1.0, 1e-12);
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_EQ(s.rotation[0][k], k % 4 == 0 ? 1.0 : 0.0) << "identity, entry " << k;
    EXPECT_EQ(s.order[0], 1);
    EXPECT_EQ(s.order[1], 2);
    EXPECT_EQ(s.order[2], 0);
    // Every cube stays above the floor with its lowest corner.
    for (double t = 0.0; t < 12.0; t += 0.37)
        for (int32_t i = 0; i < 3; ++i) {
            const DiceSceneView v = dice_scene(t);
            EXPECT_GE(v.position[i][1], 0.6125 - 1e-12);
        }
}

TEST_F(DiceTest, PolygonCoversPixelCentresInsideItWithTopLeftEdges) {
    dice_set_shadow_stamp(41);
    const uint8_t *mask = dice_shadow_mask_view();
    // A square from (10, 20) to (30, 25): centres 10.5..29.5 by 20.5..24.5.
    const double xs[4] = {10.0, 30.0, 30.0, 10.0}, ys[4] = {20.0, 20.0, 25.0, 25.0};
    dice_fill_polygon(xs, ys, 4);
    for (int32_t y = 15; y < 30; ++y)
        for (int32_t x = 5; x < 35; ++x)
            EXPECT_EQ(mask[y * SCREEN_WIDTH + x] == 41, x >= 10 && x < 30 && y >= 20 && y < 25)
                << x << "," << y;
    // Half-pixel corners: the left and top edges pass through centres, which count as inside.
    dice_set_shadow_stamp(42);
    const double xh[4] = {40.5, 44.5, 44.5, 40.5}, yh[4] = {50.5, 50.5, 53.5, 53.5};
    dice_fill_polygon(xh, yh, 4);
    for (int32_t y = 48; y < 56; ++y)
        for (int32_t x = 38; x < 47; ++x)
            EXPECT_EQ(mask[y * SCREEN_WIDTH + x] == 42, x >= 40 && x < 44 && y >= 50 && y < 53)
                << x << "," << y;
    // A polygon far larger than the screen is clipped to it.
    dice_set_shadow_stamp(43);
    const double xb[3] = {-5000.0, 5000.0, 0.0}, yb[3] = {-3000.0, -3000.0, 9000.0};
    dice_fill_polygon(xb, yb, 3);
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(mask[i], 43) << "pixel " << i;
}

TEST_F(DiceTest, TriangleMapsItsTextureAffinelyAndClampsAtTheEdges) {
    std::fill(dice_frame, dice_frame + SCREEN_PIXELS, 0xFFFFFFFFu);
    // Texture coordinates equal to screen coordinates over a right triangle of 100 pixels.
    const DiceVertex p0 = {0.0, 0.0, 0.0, 0.0, 127.0};
    const DiceVertex p1 = {100.0, 0.0, 100.0, 0.0, 127.0};
    const DiceVertex p2 = {0.0, 100.0, 0.0, 100.0, 127.0};
    dice_fill_triangle(p2, p0, p1, 1, 2); // p0 of the call is the bottom corner
    for (int32_t y = 0; y < 110; ++y)
        for (int32_t x = 0; x < 110; ++x) {
            const PackedPixel p = dice_frame[y * SCREEN_WIDTH + x];
            if (x + y > 98) {
                // The centre of (x, 99 - x) lies on the right edge: outside.
                ASSERT_EQ(p, 0xFFFFFFFFu) << x << "," << y;
                continue;
            }
            const PackedPixel expected =
                dice_face_colour(2, 127, dice_face_texel(1, std::min(y, 63), std::min(x, 63)));
            ASSERT_EQ(p, expected) << x << "," << y;
        }
    // Degenerate triangles draw nothing.
    std::fill(dice_frame, dice_frame + SCREEN_PIXELS, 0u);
    dice_fill_triangle(p0, p1, {50.0, 0.0, 0.0, 0.0, 0.0}, 0, 0);
    dice_fill_triangle(p0, p0, p2, 0, 0);
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(dice_frame[i], 0u);
}

TEST_F(DiceTest, ShadowStampCyclesAndOldShadowsNeverShow) {
    dice_set_shadow_stamp(0);
    const Layer first = render(2.0);
    EXPECT_EQ(dice_shadow_stamp_value(), 1);
    const uint8_t *mask = dice_shadow_mask_view();
    int32_t shadowed = 0;
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) shadowed += mask[i] == 1;
    EXPECT_GT(shadowed, 1000) << "the cubes cast shadows on screen";

    // The 255th frame uses 255; the next clears the mask and starts again at 1.
    dice_set_shadow_stamp(254);
    render(5.5);
    EXPECT_EQ(dice_shadow_stamp_value(), 255);
    const Layer again = render(2.0);
    EXPECT_EQ(dice_shadow_stamp_value(), 1);
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_LE(mask[i], 1) << "pixel " << i;
    EXPECT_EQ(again, first);
    // A frame after others with their own shadows looks as if the mask were fresh.
    render(7.25);
    render(9.0);
    EXPECT_EQ(render(2.0), first);
}

TEST_F(DiceTest, ReducedDetailDoublesFloorPixelsOnly) {
    for (double t : {0.0, 3.3, 8.9}) {
        const Layer full = render(t, 0);
        const Layer reduced = render(t, 1);
        int32_t unequal_pairs = 0, differing = 0;
        for (int32_t i = 0; i < SCREEN_PIXELS; i += 2) {
            differing += (reduced[i] != full[i]) + (reduced[i + 1] != full[i + 1]);
            if (reduced[i] == reduced[i + 1]) continue;
            // Only where a cube covers at least one of the two: cubes keep full resolution.
            ++unequal_pairs;
            ASSERT_TRUE(reduced[i] == full[i] || reduced[i + 1] == full[i + 1])
                << "t " << t << " pixel " << i;
        }
        EXPECT_GT(unequal_pairs, 100) << "textured cubes at t " << t;
        EXPECT_LT(unequal_pairs, SCREEN_PIXELS / 8) << "t " << t;
        EXPECT_GT(differing, SCREEN_PIXELS / 4) << "the floor is drawn at half resolution, t " << t;
    }
}

} // namespace
