// Tests of the Room: its generated map and march distances, its colours, and the picture's
// horizon, depth fade, block faces and mirror symmetry.
#include "effects/room_internal.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

PackedPixel rgb(uint32_t r, uint32_t g, uint32_t b) {
    return pack_lanes(r, g, b);
}

class RoomTest : public ::testing::Test {
  protected:
    // Each test starts from the generated map (a test may have replaced cells).
    void SetUp() override { room_precalc(); }
    static std::vector<PackedPixel> render(double t) {
        std::vector<PackedPixel> layer(SCREEN_PIXELS, 0xDEADBEEFu); // every pixel must be written
        room_render(t, layer.data());
        return layer;
    }
};

TEST_F(RoomTest, GeneratorGivesTheKnownStatesAndMap) {
    uint32_t x = 23758;
    for (uint32_t want : {48978077u, 1523175562u, 1317616203u, 1238844137u}) {
        x = room_random_next(x);
        EXPECT_EQ(x, want);
    }

    int levels[4] = {};
    for (int z = 0; z < ROOM_MAP_SIZE; ++z)
        for (int c = 0; c < ROOM_MAP_SIZE; ++c) {
            ASSERT_LE(room_map_cell(z, c), 3);
            ++levels[room_map_cell(z, c)];
            if (c >= 30 && c <= 33) {
                ASSERT_EQ(room_map_cell(z, c), 0) << "corridor, row " << z;
            }
        }
    EXPECT_EQ(levels[1], 225);
    EXPECT_EQ(levels[2], 226);
    EXPECT_EQ(levels[3], 220);
    const uint8_t row0[20] = {2, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int c = 0; c < 20; ++c) EXPECT_EQ(room_map_cell(0, c), row0[c]) << "column " << c;
    EXPECT_EQ(room_map_cell(0, 63), 0);
}

TEST_F(RoomTest, StepsReachFortyAndFadeOutAtTwentyTwo) {
    ASSERT_EQ(room_step_count(), ROOM_STEPS);
    EXPECT_EQ(room_step_distance(0), 0.6);
    EXPECT_NEAR(room_step_distance(219), 39.757, 0.001);
    EXPECT_NEAR(room_step_fade(0), 0.962, 0.0005);
    EXPECT_GT(room_step_fade(173), 0.0f);
    EXPECT_LT(room_step_distance(173), 22.0);
    EXPECT_EQ(room_step_fade(174), 0.0f);
    EXPECT_GE(room_step_distance(174), 22.0);
}

TEST_F(RoomTest, ColoursFollowParityLevelFaceAndFade) {
    EXPECT_EQ(room_colour(0, 0, 0, 0), rgb(91, 96, 154)) << "even floor";
    EXPECT_EQ(room_colour(0, 1, 2, 0), rgb(166, 166, 238)) << "odd block top, 1.15 brighter";
    EXPECT_EQ(room_colour(0, 1, 2, 1), rgb(79, 79, 114)) << "odd block front, 0.55 darker";
    EXPECT_EQ(room_colour(0, 1, 0, 0), rgb(144, 144, 207))
        << "odd floor keeps the base colour times the fade";
    for (int n = 174; n < ROOM_STEPS; ++n)
        for (int p = 0; p < 2; ++p)
            for (int j = 0; j < 4; ++j)
                for (int f = 0; f < 2; ++f) {
                    ASSERT_EQ(room_colour(n, p, j, f), 0u) << n << p << j << f;
                }
}

TEST_F(RoomTest, PictureIsBlackAboveTheFloorAndMirrored) {
    for (double t : {0.0, 1.7, 4.4, 9.3, 11.6}) {
        const std::vector<PackedPixel> layer = render(t);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH / 2; ++x) {
                ASSERT_EQ(layer[y * SCREEN_WIDTH + x], layer[y * SCREEN_WIDTH + SCREEN_WIDTH - 1 - x])
                    << x << "," << y << " t " << t;
                if (y < 24) {
                    ASSERT_EQ(layer[y * SCREEN_WIDTH + x], 0u) << "above the horizon, t " << t;
                }
            }
    }
}

int32_t row_of(int n, int level) {
    return floor_to_int(24 + 180 * (2.6 - 0.22 * level) / room_step_distance(n));
}

// Straight down the empty corridor at t = 0 the last lit floor (step 173, row 45) shares its row
// with steps 171 and 172, and the nearest of them draws it; every step behind is black, and so
// is everything above.
TEST_F(RoomTest, CorridorFloorFadesToBlackAtRowFortyFive) {
    ASSERT_EQ(row_of(171, 0), 45);
    ASSERT_EQ(row_of(173, 0), 45);
    const std::vector<PackedPixel> layer = render(0.0);
    const PackedPixel far = layer[45 * SCREEN_WIDTH + 159];
    EXPECT_TRUE(far == room_colour(171, 0, 0, 0) || far == room_colour(171, 1, 0, 0));
    for (int y = 0; y < 45; ++y) EXPECT_EQ(layer[y * SCREEN_WIDTH + 159], 0u) << "row " << y;
    for (int y = 45; y < SCREEN_HEIGHT; ++y) EXPECT_NE(layer[y * SCREEN_WIDTH + 159], 0u) << "row " << y;
}

// One tall block five cells ahead in an empty map, seen straight along column 159 at t = 0
// (the ray's cell row at step n is round(256 d_n) >> 8). The first step inside the block draws
// its darker front from the block's top row down to the floor drawn before; the next steps
// draw its brighter top above that.
TEST_F(RoomTest, BlockShowsItsFrontThenItsTop) {
    for (int z = 0; z < ROOM_MAP_SIZE; ++z)
        for (int x = 0; x < ROOM_MAP_SIZE; ++x) room_set_map_cell(z, x, 0);
    room_set_map_cell(5, 31, 3);
    const std::vector<PackedPixel> layer = render(0.0);
    auto at = [&](int y) { return layer[y * SCREEN_WIDTH + 159]; };

    int first = 0;
    while (round_to_int(256 * room_step_distance(first)) >> 8 < 5) ++first;
    // Cell (5, 31) has even parity, cell (4, 31) before it odd.
    const int front_top = row_of(first, 3), floor_top = row_of(first - 1, 0);
    ASSERT_LT(front_top, floor_top);
    EXPECT_EQ(at(floor_top), room_colour(first - 1, 1, 0, 0)) << "floor in front of the block";
    for (int y = front_top; y < floor_top; ++y)
        EXPECT_EQ(at(y), room_colour(first, 0, 3, 1)) << "front, row " << y;
    ASSERT_LT(row_of(first + 1, 3), front_top);
    EXPECT_EQ(at(front_top - 1), room_colour(first + 1, 0, 3, 0)) << "top";
    // The next cell's floor lies hidden behind the block; the floor beyond shows above its top.
    int last = first;
    while (round_to_int(256 * room_step_distance(last + 1)) >> 8 < 6) ++last;
    ASSERT_LT(row_of(last, 3), front_top);
    for (int y = row_of(last, 3); y < front_top; ++y) {
        bool top = false;
        for (int n = first + 1; n <= last; ++n) top = top || at(y) == room_colour(n, 0, 3, 0);
        EXPECT_TRUE(top) << "top, row " << y;
    }
}

} // namespace
