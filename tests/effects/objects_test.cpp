// Tests of the Objects blob: its background, its rasteriser and the picture as a function of time.
#include "archive/archive.h"
#include "effects/objects_internal.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// The texture's top 16 rows (screen rows 0..12) hold one height per block of 32 texture columns
// (40 screen columns); everything else is 0.
constexpr uint8_t TOP_BAND_HEIGHTS[8] = {0, 21, 42, 63, 17, 25, 255, 105};
constexpr int32_t TOP_BAND_ROWS = 13;

PackedPixel rb(uint32_t red, uint32_t blue) {
    return pack_lanes(red, 0, blue);
}

class ObjectsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Bytes heights(65536, 0);
        for (int32_t row = 0; row < 16; ++row)
            for (int32_t col = 0; col < 256; ++col) heights[row * 256 + col] = TOP_BAND_HEIGHTS[col / 32];
        ASSERT_TRUE(open_test_archive({{"kw_bg", heights}}));
        objects_precalc();
    }
    static void TearDownTestSuite() { archive_close(); }

    static std::vector<PackedPixel> render(double t) {
        std::vector<PackedPixel> layer(SCREEN_PIXELS);
        objects_render(t, layer.data());
        return layer;
    }
};

TEST_F(ObjectsTest, BackgroundShowsContourLevelsOfTheHeights) {
    // 90/0/10 between the lines, 60/0/100 at their centres (21 + 42k), blended in between.
    const PackedPixel expected[8] = {rb(90, 10), rb(60, 100), rb(90, 10), rb(60, 100),
                                     rb(74, 57), rb(74, 57),  rb(90, 10), rb(60, 100)};
    std::vector<PackedPixel> layer = render(0.0);
    for (int32_t y = 0; y < TOP_BAND_ROWS; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x)
            ASSERT_EQ(layer[y * SCREEN_WIDTH + x], expected[x / 40]) << "pixel " << x << "," << y;
}

TEST_F(ObjectsTest, BlobAtTimeZeroSitsAtItsStartAndLeavesTheRestUntouched) {
    // Below the top band the background is uniformly 90/0/10, a colour the map never yields.
    std::vector<PackedPixel> layer = render(0.0);
    int32_t widest_row = -1, widest = 0, rows = 0;
    for (int32_t y = TOP_BAND_ROWS; y < SCREEN_HEIGHT; ++y) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            if (layer[y * SCREEN_WIDTH + x] == rb(90, 10)) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        ++rows;
        // Not yet rotated, the blob is mirror-symmetric about its centre x = 160.
        EXPECT_NEAR((first + last + 1) / 2.0, 160.0, 1.0) << "row " << y;
        if (last - first + 1 >= widest) widest = last - first + 1, widest_row = y;
    }
    EXPECT_GT(rows, 100);
    EXPECT_GT(widest, 140);
    EXPECT_LT(widest, 170);
    // The bulging equator, at 100 + 36 sin 1 = 130.3, ends the widest stretch of rows.
    EXPECT_EQ(widest_row, 130);
}

// A large front-facing triangle (10,10), (250,10), (10,150) with one depth and one normal.
struct FlatTriangle {
    ObjectsScreenVertex a, b, c;
};
FlatTriangle flat_triangle(double depth, double u, double v) {
    return {{10, 10, depth, u, v}, {250, 10, depth, u, v}, {10, 150, depth, u, v}};
}

TEST_F(ObjectsTest, NormalComponentsPickTheMapCellWithClamping) {
    struct Case {
        double u, v;
        int32_t row, column;
    };
    const Case cases[] = {
        {0.0, 0.0, 64, 64},   // facing the viewer: (1.5 * 2^23 / 3) >> 16 = 64
        {0.0, 1.4, 123, 64},  // (2.9 * 2^23 / 3) >> 16 = 123
        {-1.49, 0.0, 64, 0},  // just inside the map
        {-1.51, 0.0, 64, 0},  // just outside: the shift is arithmetic, -1 clamps to 0
        {10.0, 0.0, 64, 127}, // beyond the map: clamped
        {-10.0, -10.0, 0, 0}, // negative: clamped
    };
    ASSERT_NE(objects_envmap_entry(64, 64), objects_envmap_entry(63, 64));
    ASSERT_NE(objects_envmap_entry(64, 64), objects_envmap_entry(64, 63));
    for (const Case &c : cases) {
        std::vector<PackedPixel> layer(SCREEN_PIXELS, 0);
        objects_reset_depth();
        FlatTriangle t = flat_triangle(0.5, c.u, c.v);
        objects_draw_triangle(layer.data(), t.a, t.b, t.c);
        EXPECT_EQ(layer[50 * SCREEN_WIDTH + 50], objects_envmap_entry(c.row, c.column)) << c.u << "," << c.v;
    }
}

TEST_F(ObjectsTest, RasteriserCoversPixelCentresAndClipsToTheScreen) {
    std::vector<PackedPixel> layer(SCREEN_PIXELS, 0);
    objects_reset_depth();
    // Exactly the pixels whose centres (x + 0.5, y + 0.5) lie inside the triangle.
    FlatTriangle t = flat_triangle(0.0, 0.0, 0.0);
    objects_draw_triangle(layer.data(), t.a, t.b, t.c);
    const PackedPixel ink = objects_envmap_entry(64, 64);
    EXPECT_EQ(layer[10 * SCREEN_WIDTH + 10], ink);
    EXPECT_EQ(layer[9 * SCREEN_WIDTH + 10], 0u);
    EXPECT_EQ(layer[10 * SCREEN_WIDTH + 9], 0u);
    EXPECT_EQ(layer[10 * SCREEN_WIDTH + 248], ink); // the right edge crosses row 10's centres at 249.14
    EXPECT_EQ(layer[10 * SCREEN_WIDTH + 249], 0u);
    EXPECT_EQ(layer[149 * SCREEN_WIDTH + 10], ink);
    EXPECT_EQ(layer[150 * SCREEN_WIDTH + 10], 0u);

    // Far beyond every edge: only the part on the screen is drawn (the sanitizer build checks
    // that nothing else is written).
    std::fill(layer.begin(), layer.end(), 0u);
    objects_reset_depth();
    ObjectsScreenVertex a{-500, -400, 0, 0, 0}, b{900, -400, 0, 0, 0}, c{-500, 900, 0, 0, 0};
    objects_draw_triangle(layer.data(), a, b, c);
    EXPECT_EQ(layer[0], ink);
    EXPECT_EQ(layer[SCREEN_WIDTH - 1], ink);
    EXPECT_EQ(layer[(SCREEN_HEIGHT - 1) * SCREEN_WIDTH], ink);
    EXPECT_EQ(layer[SCREEN_PIXELS - 1], 0u); // x + y > 500 lies beyond the hypotenuse

    // A triangle flatter than 1e-9 pixel draws nothing.
    std::fill(layer.begin(), layer.end(), 0u);
    ObjectsScreenVertex flat_a{10, 50.5, 0, 0, 0}, flat_b{100, 50.5, 0, 0, 0},
        flat_c{200, 50.5 + 1e-10, 0, 0, 0};
    objects_draw_triangle(layer.data(), flat_a, flat_b, flat_c);
    EXPECT_EQ(std::count(layer.begin(), layer.end(), 0u), SCREEN_PIXELS);
}

TEST_F(ObjectsTest, NearerFaceWinsAndEqualDepthKeepsTheFirst) {
    const FlatTriangle near_face = flat_triangle(0.2, -10.0, -10.0); // map cell (0, 0)
    const FlatTriangle far_face = flat_triangle(0.5, 0.0, 0.0);      // map cell (64, 64)
    const FlatTriangle far_twin = flat_triangle(0.5, 10.0, 10.0);    // map cell (127, 127)
    struct Case {
        const FlatTriangle *first, *second;
        PackedPixel expected;
    };
    const Case cases[] = {
        {&far_face, &near_face, objects_envmap_entry(0, 0)},
        {&near_face, &far_face, objects_envmap_entry(0, 0)},
        {&far_face, &far_twin, objects_envmap_entry(64, 64)},
    };
    for (const Case &c : cases) {
        std::vector<PackedPixel> layer(SCREEN_PIXELS, 0);
        objects_reset_depth();
        objects_draw_triangle(layer.data(), c.first->a, c.first->b, c.first->c);
        objects_draw_triangle(layer.data(), c.second->a, c.second->b, c.second->c);
        EXPECT_EQ(layer[40 * SCREEN_WIDTH + 40], c.expected);
    }
}

TEST_F(ObjectsTest, RowsEndOnTheShortEdgeBesideThemAroundTheMiddleVertex) {
    // Every coordinate is exact in binary, so each row's span can be counted by hand: the long
    // edge runs down x = 10, the short edges meet at the middle vertex (flat above or below in
    // the last two cases). A row whose centre lies on the middle vertex belongs to the lower edge.
    struct Case {
        ObjectsScreenVertex a, b, c;
        int32_t (*pixels)(int32_t y); // the span's length on row y, 10..49
    };
    const Case cases[] = {
        {{10, 10.5, 0, 0, 0},
         {50, 30.5, 0, 0, 0},
         {10, 50.5, 0, 0, 0},
         [](int32_t y) { return y <= 30 ? 2 * (y - 10) : 40 - 2 * (y - 30); }},
        {{10, 10.5, 0, 0, 0},
         {50, 10.5, 0, 0, 0},
         {10, 50.5, 0, 0, 0},
         [](int32_t y) { return 40 - (y - 10); }},
        {{10, 10.5, 0, 0, 0}, {50, 50.5, 0, 0, 0}, {10, 50.5, 0, 0, 0}, [](int32_t y) { return y - 10; }},
    };
    const PackedPixel ink = objects_envmap_entry(64, 64);
    for (const Case &c : cases) {
        std::vector<PackedPixel> layer(SCREEN_PIXELS, 0);
        objects_reset_depth();
        objects_draw_triangle(layer.data(), c.a, c.b, c.c);
        for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
            const int32_t expected = y >= 10 && y <= 49 ? c.pixels(y) : 0;
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                const bool inside = x >= 10 && x < 10 + expected;
                ASSERT_EQ(layer[y * SCREEN_WIDTH + x], inside ? ink : 0u)
                    << "pixel " << x << "," << y << " of the triangle with middle y " << c.b.sy;
            }
        }
    }
}

} // namespace
