// Tests of the Lamp room tracer: the wall ramp and dots, the choice of the nearest surface, the
// lamp's cone, the faceted ball and the 2x2 raster.
#include "effects/lamp_room_internal.h"
#include "tests/support/lanes.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

class LampRoomTest : public ::testing::Test {
  protected:
    // At local time 0 the camera stands at (0, 0.3, 3.4), the lamp at (0, 0.4, 0.4).
    void SetUp() override {
        build_shared_tables();
        lamp_room_frame_setup(0.0);
    }
    static const RayVector &camera() { return lamp_room_camera().position; }
};

TEST_F(LampRoomTest, WallColourFollowsTheRampAndDimsTheDots) {
    struct Case {
        double u, v, light;
        Lanes expected;
    };
    // (0, 0) is a cell corner, (0.55, 0.55) and (-0.55, 1.65) cell centres (cells of 1.1).
    const Case cases[] = {
        {0.0, 0.0, 0.0052, {1, 1, 3}},            // the ambient light alone
        {0.55, 0.55, 0.0052, {0, 0, 2}},          // a dot in darkness
        {-0.55, 1.65, 0.0052, {0, 0, 2}},         // a dot of another cell, negative coordinates
        {0.0, 0.0, 1.0, {255, 235, 212}},         // entry 512
        {0.0, 0.0, 615.0 / 512, {255, 255, 254}}, // the last entry below white
        {0.0, 0.0, 616.0 / 512, {255, 255, 255}},
        {0.0, 0.0, 100.0, {255, 255, 255}},  // clamped to entry 2048
        {0.0, 0.0, -1.0, {0, 0, 2}},         // clamped to entry 0
        {0.77, 0.55, 1.0, {25, 23, 23}},     // 0.2 of a cell from the centre: inside the dot
        {0.792, 0.55, 1.0, {255, 235, 212}}, // 0.22 of a cell: outside it
    };
    for (const Case &c : cases)
        EXPECT_EQ(lanes(lamp_room_wall_colour(c.u, c.v, c.light)), c.expected)
            << "u " << c.u << " v " << c.v << " light " << c.light;
}

TEST_F(LampRoomTest, TraceWallMeetsTheNearestSurface) {
    const RayVector &c = camera();
    ASSERT_EQ(c.x, 0.0);
    ASSERT_EQ(c.y, 0.3);
    ASSERT_EQ(c.z, 3.4);
    struct Case {
        RayVector d;
        int32_t axis, side;
        double u, v;
    };
    const double to_x = 3 - c.x, to_floor = -1.2 - c.y, to_z = 4 - c.z;
    const Case cases[] = {
        {{0, 0, 1}, 2, 1, 0.0, 0.3},
        {{0, 0, -1}, 2, 0, 0.0, 0.3},
        {{1, 0, 0}, 0, 1, 3.4, 0.3},
        {{-2, 0, 0}, 0, 0, 3.4, 0.3},
        {{0, -1, 0}, 1, 0, 0.0, 3.4},
        {{0, 0.5, 0}, 1, 1, 0.0, 3.4},
        // Exact corners: the z walls win over the others, the floor over the x walls.
        {{to_x, 0, to_z}, 2, 1, 3.0, 0.3},
        {{to_x, to_floor, 0}, 1, 0, 3.0, 3.4},
        {{0, to_floor, to_z}, 2, 1, 0.0, -1.2},
    };
    for (const Case &k : cases) {
        LampRoomWallHit hit;
        lamp_room_trace_wall(k.d, &hit);
        EXPECT_EQ(hit.axis, k.axis) << k.d.x << " " << k.d.y << " " << k.d.z;
        EXPECT_EQ(hit.side, k.side) << k.d.x << " " << k.d.y << " " << k.d.z;
        EXPECT_NEAR(hit.u, k.u, 1e-12) << k.d.x << " " << k.d.y << " " << k.d.z;
        EXPECT_NEAR(hit.v, k.v, 1e-12) << k.d.x << " " << k.d.y << " " << k.d.z;
    }
}

TEST_F(LampRoomTest, LampLightsOnlyWhereItsConePoints) {
    // Behind the lamp (the -x wall near the camera) only the ambient light remains.
    LampRoomWallHit hit;
    lamp_room_trace_wall({-1, 0, 0}, &hit);
    EXPECT_EQ(hit.light, 0.0052);

    // The beam at time 0 runs from (0, 0.4, 0.4) along (sin 1, -0.2, cos 1) to the x = 3 wall.
    const double bx = std::sin(1.0), by = -0.2, bz = std::cos(1.0);
    const double s = 3 / bx;
    const RayVector spot = {3.0, 0.4 + s * by, 0.4 + s * bz};
    const RayVector &c = camera();
    auto light_at = [&](double dy, double dz) {
        LampRoomWallHit h;
        lamp_room_trace_wall({spot.x - c.x, spot.y + dy - c.y, spot.z + dz - c.z}, &h);
        EXPECT_EQ(h.axis, 0);
        EXPECT_EQ(h.side, 1);
        return h.light;
    };
    const double centre = light_at(0, 0);
    // cone 1, lam 3 / dist, dist^2 = 9 + (s*by)^2 + (s*bz)^2: about 0.55.
    const double dist2 = 9 + s * by * s * by + s * bz * s * bz;
    EXPECT_NEAR(centre, 0.0052 + 2.86 * (3 / std::sqrt(dist2)) / (1 + 0.25 * dist2), 1e-9);
    // Off the beam's axis the cone dims the wall, except that a nearer, more squarely lit point
    // close to it may be brighter still.
    for (double dy : {-0.5, 0.5}) EXPECT_GT(centre, light_at(dy, 0)) << dy;
    for (double dz : {-1.5, 0.5}) EXPECT_GT(centre, light_at(0, dz)) << dz;
}

TEST_F(LampRoomTest, BallIsHitOnlyAlongRaysThatReachIt) {
    const RayVector &c = camera();
    const RayVector to_centre = {0.0 - c.x, 0.1 - c.y, 0.0 - c.z};
    PackedPixel colour = 0;
    ASSERT_EQ(lamp_room_trace_ball(to_centre, &colour), 1);
    // The facet of band 3, sector 3 faces the camera: (10, 25, 185) D + (24, 30, 60) h with
    // e = 0.96 and h = e^12.
    EXPECT_EQ(lanes(colour), (Lanes{25, 43, 218}));
    // The length of the direction does not matter.
    PackedPixel scaled = 0;
    ASSERT_EQ(lamp_room_trace_ball({to_centre.x * 7, to_centre.y * 7, to_centre.z * 7}, &scaled), 1);
    EXPECT_EQ(scaled, colour);

    colour = 0xDEADBEEFu;
    EXPECT_EQ(lamp_room_trace_ball({-to_centre.x, -to_centre.y, -to_centre.z}, &colour), 0); // behind
    EXPECT_EQ(lamp_room_trace_ball({0.0, 0.55 + 0.01 - c.y, -c.z}, &colour), 0); // just over the top
    EXPECT_EQ(colour, 0xDEADBEEFu);
    EXPECT_EQ(lamp_room_trace_ball({0.0, 0.55 - 0.01 - c.y, -c.z}, &colour), 1); // just under it
}

// Below the sparks (which rise above the ball) the picture is made of whole 2x2 blocks.
TEST_F(LampRoomTest, RasterFillsTwoByTwoBlocks) {
    std::vector<PackedPixel> layer(SCREEN_PIXELS, 0xFFFFFFFFu);
    lamp_room_render(0.0, layer.data());
    for (int32_t y = 120; y < SCREEN_HEIGHT; y += 2) {
        for (int32_t x = 0; x < SCREEN_WIDTH; x += 2) {
            const PackedPixel p = layer[y * SCREEN_WIDTH + x];
            ASSERT_EQ(layer[y * SCREEN_WIDTH + x + 1], p) << x << "," << y;
            ASSERT_EQ(layer[(y + 1) * SCREEN_WIDTH + x], p) << x << "," << y;
            ASSERT_EQ(layer[(y + 1) * SCREEN_WIDTH + x + 1], p) << x << "," << y;
        }
    }
}

} // namespace
