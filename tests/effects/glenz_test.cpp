// Tests of Glenz: the script's key moments, the fixed-point rotation and projection, the XOR
// rasteriser's fill rule and clipping, and the frame's byte image and palette.
#include "effects/glenz_internal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace {

class GlenzTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { glenz_precalc(); }
};

TEST_F(GlenzTest, ScriptKeyMoments) {
    const GlenzKey &first = glenz_script_record(0);
    EXPECT_EQ(first.step, 1);
    EXPECT_EQ(first.spin_a, 32);
    EXPECT_EQ(first.spin_b, 7);
    EXPECT_EQ(first.drop_y, -9000);
    EXPECT_EQ(first.grow, 0);

    // Where the show comes in: the first solid hangs, the second has begun to grow round it.
    const GlenzKey &entry = glenz_script_record(826);
    EXPECT_EQ(entry.step, 827);
    EXPECT_EQ(entry.drop_y, -2823);
    EXPECT_EQ(entry.scale_x, 119);
    EXPECT_EQ(entry.scale_y, 119);
    EXPECT_EQ(entry.scale_z, 121);
    EXPECT_EQ(entry.grow, 54);
    EXPECT_EQ(entry.shade_mode, 9);

    // The shading switches once the second solid outgrows the first, and never switches back.
    EXPECT_EQ(glenz_script_record(858).shade_mode, 9);
    for (int32_t n = 859; n < GLENZ_SCRIPT_STEPS; ++n) ASSERT_EQ(glenz_script_record(n).shade_mode, 10) << n;

    // At the end both shrink: the first solid to nothing, the second from 180 by one a step.
    const GlenzKey &last = glenz_script_record(GLENZ_SCRIPT_STEPS - 1);
    EXPECT_EQ(last.step, 2140);
    EXPECT_EQ(last.scale_x, 0);
    EXPECT_EQ(last.scale_z, 0);
    EXPECT_EQ(last.grow, 180 - 131);
    EXPECT_EQ(last.spin_a, 2140 * 32 % 10800);

    for (int32_t n = 0; n < GLENZ_SCRIPT_STEPS; ++n) {
        const GlenzKey &k = glenz_script_record(n);
        ASSERT_EQ(k.spin_c, 0);
        if (k.step < 710) {
            ASSERT_LE(k.drop_y, -300) << "the bounce never passes the floor, step " << k.step;
        }
        if (k.step <= 900) {
            ASSERT_EQ(k.first_dx | k.first_dy | k.first_dz | k.second_dx | k.second_dy | k.second_dz, 0);
        }
    }
}

TEST_F(GlenzTest, RecordForLocalTime) {
    struct Case {
        double t;
        int32_t record;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (Case c : {Case{11.8, 826}, Case{23.45, 1641}, Case{0.0, 0}, Case{-4.0, 0},
                   Case{1.0 / 70.0 * 0.999, 0}, Case{2139.5 / 70.0, 2139}, Case{2140.0 / 70.0 + 1e-9, 0},
                   Case{30.61, 2}, Case{inf, 0}, Case{-inf, 0}, Case{std::nan(""), 0}})
        EXPECT_EQ(glenz_record_index(c.t), c.record) << "t " << c.t;
    const int32_t far = glenz_record_index(1e300);
    EXPECT_GE(far, 0);
    EXPECT_LT(far, GLENZ_SCRIPT_STEPS);
}

TEST_F(GlenzTest, RotationIsFixedPointAndWrapsItsAngles) {
    const GlenzMatrix id = glenz_rotation(0, 0, 0);
    const int32_t expect_id[3][3] = {{32766, 0, 0}, {0, 32766, 0}, {0, 0, 32766}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(id.m[r][c], expect_id[r][c]) << r << c;

    // A quarter turn of alpha turns about the y axis (sine clamped to 32767, cosine exactly 0).
    const GlenzMatrix quarter = glenz_rotation(900, 0, 0);
    const int32_t expect_quarter[3][3] = {{0, 0, -32766}, {0, 32766, 0}, {32766, 0, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(quarter.m[r][c], expect_quarter[r][c]) << r << c;

    // Beta lands unshifted in M12.
    EXPECT_EQ(glenz_rotation(0, 900, 0).m[1][2], 32767);

    const GlenzMatrix a = glenz_rotation(123, 2345, 3456);
    for (int32_t turns : {-2, -1, 1, 5}) {
        const GlenzMatrix b = glenz_rotation(123 + 3600 * turns, 2345 - 3600 * turns, 3456 + 3600 * turns);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(a.m[r][c], b.m[r][c]) << "turns " << turns;
    }
}

TEST_F(GlenzTest, TransformShiftsArithmeticallyAndProjectionTruncates) {
    const GlenzMatrix scale = {{{7680, 0, 0}, {0, 7680, 0}, {0, 0, 7680}}};
    GlenzVertex v[2] = {{5000, -5000, 0}, {0, 0, 0}};
    glenz_transform(scale, v, 2, 3, -1323, 7500);
    // 7680 * 5000 / 32768 = 1171.875: the shift floors, also for the negative coordinate.
    EXPECT_EQ(v[0].x, 1171 + 3);
    EXPECT_EQ(v[0].y, -1172 - 1323);
    EXPECT_EQ(v[0].z, 7500);
    EXPECT_EQ(v[1].x, 3);

    const GlenzVertex w[3] = {{0, 0, 7500}, {-1, -1, 7500}, {1000, -1000, 100}};
    GlenzPoint p[3];
    glenz_project(w, 3, p);
    EXPECT_EQ(p[0].x, 160);
    EXPECT_EQ(p[0].y, 130);
    EXPECT_EQ(p[1].x, 160) << "division truncates toward zero";
    EXPECT_EQ(p[1].y, 130);
    EXPECT_EQ(p[2].x, 256000 / 128 + 160) << "depth held at 128";
    EXPECT_EQ(p[2].y, -213000 / 128 + 130);
}

TEST_F(GlenzTest, EdgeTakesFirstPixelCentreAtOrRightOfTheEdge) {
    struct Case {
        int32_t xa, ya, xb, yb, y, x;
    };
    for (Case c : {
             Case{10, 0, 10, 10, 0, 10},   // vertical edge on a pixel boundary
             Case{0, 0, 10, 10, 0, 0},     // diagonal: row centre 0.5 meets pixel centre 0.5
             Case{0, 0, 10, 10, 4, 4},     // ... and 4.5 at row 4
             Case{10, 0, 0, 10, 0, 9},     // leaning left: edge at 9.5, pixel 9's centre
             Case{-10, 0, -10, 10, 3, -10} // negative numerator rounds up toward zero
         })
        EXPECT_EQ(glenz_edge_x(c.xa, c.ya, c.xb, c.yb, c.y), c.x)
            << c.xa << "," << c.ya << " " << c.xb << "," << c.yb << " row " << c.y;
}

// An image with guard bytes before and after it.
struct GuardedImage {
    static constexpr uint8_t GUARD = 0xA5;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(3 * SCREEN_PIXELS, GUARD);
    uint8_t *image() { return bytes.data() + SCREEN_PIXELS; }
    bool guards_intact() const {
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i)
            if (bytes[i] != GUARD || bytes[2 * SCREEN_PIXELS + i] != GUARD) return false;
        return true;
    }
    void clear() { std::fill(image(), image() + SCREEN_PIXELS, 0); }
};

TEST_F(GlenzTest, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    GuardedImage g;
    g.clear();
    // A 40 x 30 rectangle split along a diagonal, plus a fan round one vertex.
    glenz_xor_triangle(g.image(), 10, 20, 50, 20, 50, 50, 1);
    glenz_xor_triangle(g.image(), 10, 20, 50, 50, 10, 50, 1);
    glenz_xor_triangle(g.image(), 100, 100, 140, 90, 150, 130, 2);
    glenz_xor_triangle(g.image(), 100, 100, 150, 130, 95, 140, 2);
    glenz_xor_triangle(g.image(), 100, 100, 95, 140, 70, 110, 2);
    int32_t rect = 0, fan = 0;
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) {
        const uint8_t b = g.image()[i];
        const int32_t x = i % SCREEN_WIDTH, y = i / SCREEN_WIDTH;
        const bool inside = x >= 10 && x < 50 && y >= 20 && y < 50;
        ASSERT_EQ(b & 1, inside ? 1 : 0) << x << "," << y;
        rect += b & 1;
        fan += (b >> 1) & 1;
    }
    EXPECT_EQ(rect, 40 * 30);
    EXPECT_GT(fan, 0);

    // XOR-ing the same triangles again clears the image.
    glenz_xor_triangle(g.image(), 50, 50, 10, 20, 50, 20, 1); // vertex order does not matter
    glenz_xor_triangle(g.image(), 10, 50, 10, 20, 50, 50, 1);
    glenz_xor_triangle(g.image(), 100, 100, 140, 90, 150, 130, 2);
    glenz_xor_triangle(g.image(), 100, 100, 150, 130, 95, 140, 2);
    glenz_xor_triangle(g.image(), 100, 100, 95, 140, 70, 110, 2);
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(g.image()[i], 0) << i;
    EXPECT_TRUE(g.guards_intact());
}

TEST_F(GlenzTest, TrianglesClipToTheImage) {
    GuardedImage g;
    g.clear();
    glenz_xor_triangle(g.image(), -500, -300, 900, 50, 100, 700, 8); // covers the screen and more
    glenz_xor_triangle(g.image(), -50, -50, -10, -40, -30, -5, 8);   // wholly above and left
    glenz_xor_triangle(g.image(), 400, 250, 500, 260, 450, 300, 8);  // wholly below and right
    EXPECT_TRUE(g.guards_intact());
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i)
        ASSERT_EQ(g.image()[i], 8) << "the big one covers every pixel";

    // A flat triangle and a zero value draw nothing.
    g.clear();
    glenz_xor_triangle(g.image(), 10, 40, 200, 40, 90, 40, 3);
    glenz_xor_triangle(g.image(), 10, 40, 200, 10, 90, 90, 0);
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(g.image()[i], 0);
}

TEST_F(GlenzTest, FrameImageAndPalette) {
    std::vector<uint8_t> image(SCREEN_PIXELS, 0xEE);
    std::vector<PackedPixel> palette(256, 0xFFFFFFFFu);

    // Before the show's part of the script the first solid is still far above the screen.
    glenz_render(-2.0, image.data(), palette.data());
    for (uint8_t b : image) ASSERT_EQ(b, 0);
    EXPECT_EQ(palette[0], 0u);

    glenz_render(11.8, image.data(), palette.data());
    int32_t used[256] = {};
    for (uint8_t b : image) ++used[b];
    int32_t front_numbers = 0, second_solid = 0;
    for (int32_t v = 0; v < 256; ++v) {
        if (!used[v]) continue;
        EXPECT_EQ(v & 8, 0) << "bit 3 is never drawn";
        if (v >> 4) ++front_numbers;
        if (v & 3) second_solid += used[v];
    }
    EXPECT_GE(front_numbers, 3) << "the first solid shows several front faces";
    EXPECT_GT(second_solid, 0) << "the second solid is visible";
    // The base entries: bit 0 adds 10, bit 1 30, bit 2 20 to red (6-bit, expanded to 8).
    EXPECT_EQ(palette[1], pack_lanes(10 * 255 / 63, 0, 0));
    EXPECT_EQ(palette[6], pack_lanes(50 * 255 / 63, 0, 0));
    EXPECT_EQ(palette[7], pack_lanes(60 * 255 / 63, 0, 0));
    for (PackedPixel p : palette) ASSERT_EQ(p & ~LANE_VALUE_MASK, 0u);

    // The row of the effect table maps every byte of the image through the palette.
    const Effect *row = effect_for_kind(EffectKind::GLENZ);
    ASSERT_NE(row, nullptr);
    std::vector<PackedPixel> layer(SCREEN_PIXELS, 0xFFFFFFFFu);
    row->render(11.8, layer.data(), RenderSettings{});
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(layer[i], palette[image[i]]) << i;
}

} // namespace
