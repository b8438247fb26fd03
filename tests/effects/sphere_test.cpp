// Tests of the Sphere tracer: its tables, the floor's colours, the faceted ball and the depth
// buffer that hides sparks behind the ball.
#include "effects/sphere_internal.h"
#include "tests/support/lanes.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

class SphereTest : public ::testing::Test {
  protected:
    // At local time 0 the camera stands at (0, 0.6, 3.4) and the ball's centre at (0, 0.1, 0).
    void SetUp() override {
        build_shared_tables();
        sphere_frame_setup(0.0);
    }
};

TEST_F(SphereTest, TablesHoldTheirTellingEntries) {
    EXPECT_EQ(sphere_inv_length_entry(50, 80), 1.0f); // the block at the image centre
    EXPECT_FLOAT_EQ(sphere_inv_length_entry(0, 0),
                    static_cast<float>(1 / std::sqrt(1 + (160 / RAY_FOCAL) * (160 / RAY_FOCAL) +
                                                     (100 / RAY_FOCAL) * (100 / RAY_FOCAL))));
    // Mirrored blocks have rays of the same length.
    for (int32_t r = 1; r < 100; r += 7)
        for (int32_t n = 1; n < 160; n += 9)
            ASSERT_EQ(sphere_inv_length_entry(r, n), sphere_inv_length_entry(100 - r, 160 - n))
                << r << "," << n;

    EXPECT_EQ(sphere_fog_entry(0), 1.0f);
    EXPECT_NEAR(sphere_fog_entry(16), std::exp(-0.153), 1e-6); // one unit of distance
    EXPECT_NEAR(sphere_fog_entry(1023), std::exp(-0.0095625 * 1023), 1e-7);
    EXPECT_EQ(sphere_pool_entry(0), 1.2f);
    EXPECT_NEAR(sphere_pool_entry(256), 1.2 * std::exp(-3.0), 1e-7); // squared distance 1
    for (int32_t i = 1; i < 1024; ++i) {
        ASSERT_LT(sphere_fog_entry(i), sphere_fog_entry(i - 1)) << i;
        ASSERT_LT(sphere_pool_entry(i), sphere_pool_entry(i - 1)) << i;
    }
}

TEST_F(SphereTest, PackFixedShiftsAndClampsEachLane) {
    struct Case {
        int32_t r, g, b;
        Lanes expected;
    };
    const Case cases[] = {
        {0, 255, 256, {0, 0, 1}},
        {12 * 256 + 255, 255 * 256 + 255, 256 * 256, {12, 255, 255}},
        {-1, -256 * 300, 300 * 256, {0, 0, 255}},
    };
    for (const Case &c : cases) EXPECT_EQ(lanes(pack_fixed_rgb(c.r, c.g, c.b)), c.expected) << c.r;
}

TEST_F(SphereTest, FloorShowsLinesGroundPoolAndFog) {
    struct Case {
        double x, z, dist, ny;
        Lanes expected;
    };
    const Case cases[] = {
        // Straight under the ball the whole pool is added: blue saturates.
        {0.0, 0.0, 0.0, -0.5, {44, 61, 255}},
        // Outside the pool, unfogged: a line (x + z on a half sixth) at 0.9, ground at 0.45.
        {3.0, 1.0 / 12 - 3.0, 0.0, -0.5, {65, 50, 86}},
        {3.0, -3.0, 0.0, -0.5, {32, 25, 43}},
        // Beyond the fog table only the horizon colour remains, brighter towards the horizon.
        {3.0, 1.0 / 12 - 3.0, 70.0, -0.2, {38, 42, 121}},
        {3.0, -3.0, 64.0, -0.05, {38, 42, 124}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lanes(sphere_floor_colour(c.x, c.z, c.dist, c.ny)), c.expected)
            << c.x << " " << c.z << " " << c.dist;
}

// The stepped colours of a near span must be the exact floor colours up to the truncation of 8.8
// fixed point: the exact colour is its line or its ground colour within one level per lane.
TEST_F(SphereTest, FloorSampleMatchesTheExactFloorColour) {
    int32_t lines = 0, ground = 0;
    for (int32_t i = 0; i < 400; ++i) {
        const double x = -4.0 + 0.0213 * i, z = 3.0 - 0.0171 * i;
        const double dist = 0.07 * i, ny = -0.05 - 0.002 * i;
        FloorColourPair pair;
        sphere_floor_sample(x, z, dist, ny, &pair);
        const Lanes exact = lanes(sphere_floor_colour(x, z, dist, ny));
        const Lanes bright = lanes(pack_fixed_rgb(pair.bright_red, pair.bright_green, pair.bright_blue));
        const Lanes dark = lanes(pack_fixed_rgb(pair.dark_red, pair.dark_green, pair.dark_blue));
        auto near = [&](const Lanes &a) {
            return std::abs(int(a.r) - int(exact.r)) <= 1 && std::abs(int(a.g) - int(exact.g)) <= 1 &&
                   std::abs(int(a.b) - int(exact.b)) <= 1;
        };
        const bool is_bright = near(bright), is_dark = near(dark);
        ASSERT_TRUE(is_bright || is_dark)
            << "point " << i << " exact " << exact << " bright " << bright << " dark " << dark;
        lines += is_bright && !is_dark;
        ground += is_dark && !is_bright;
    }
    EXPECT_GT(lines, 20);
    EXPECT_GT(ground, 100);
}

TEST_F(SphereTest, BallHitGivesItsDistanceAndABluerUnderside) {
    const RayVector &c = sphere_camera().position;
    ASSERT_EQ(c.y, 0.6);
    ASSERT_EQ(c.z, 3.4);
    auto unit_to = [&](double y) {
        RayVector u = {0.0 - c.x, y - c.y, 0.0 - c.z};
        normalize_vector(u);
        return u;
    };
    PackedPixel colour = 0;
    double distance = 0.0;
    ASSERT_EQ(sphere_trace_ball(unit_to(0.1), &colour, &distance), 1);
    EXPECT_NEAR(distance, std::sqrt(0.25 + 3.4 * 3.4) - 0.9, 1e-12);

    PackedPixel top = 0, bottom = 0;
    ASSERT_EQ(sphere_trace_ball(unit_to(0.1 + 0.7), &top, &distance), 1);
    ASSERT_EQ(sphere_trace_ball(unit_to(0.1 - 0.7), &bottom, &distance), 1);
    EXPECT_GT(lanes(top).r, lanes(bottom).r);    // lit from above
    EXPECT_GT(lanes(bottom).b, lanes(bottom).r); // the underside turns blue
    EXPECT_LT(lanes(top).b, lanes(top).r);

    colour = 0xDEADBEEFu;
    distance = -5.0;
    EXPECT_EQ(sphere_trace_ball({0.0, 1.0, 0.0}, &colour, &distance), 0);     // away from it
    EXPECT_EQ(sphere_trace_ball(unit_to(0.1 + 0.93), &colour, &distance), 0); // just over the top
    EXPECT_EQ(colour, 0xDEADBEEFu);
    EXPECT_EQ(distance, -5.0);
}

TEST_F(SphereTest, EveryHitTakesTheColourOfItsFacetByTheFormula) {
    // Rays over the whole ball from several frames' cameras, the pole and the seams between the
    // facets among them: each hit's colour is the facet formula's from the band and the sector.
    for (const double t : {0.0, 1.7, 4.3, 9.1}) {
        SCOPED_TRACE(t);
        sphere_frame_setup(t);
        const RayCamera &cam = sphere_camera();
        const RayVector k = {0.0, 0.15 * std::sin(0.5 * t) + 0.1, 0.0};
        const RayVector o = {cam.position.x - k.x, cam.position.y - k.y, cam.position.z - k.z};
        const double m = ray_dot(o, o) - 0.81;
        int hits = 0;
        for (int i = 0; i <= 400; ++i)
            for (int j = 0; j <= 400; ++j) {
                RayVector u = {k.x - cam.position.x + (i - 200) * 0.0047,
                               k.y - cam.position.y + (j - 200) * 0.0047, k.z - cam.position.z};
                normalize_vector(u);
                PackedPixel colour = 0;
                double distance = 0.0;
                if (!sphere_trace_ball(u, &colour, &distance)) continue;
                ++hits;
                const double b = ray_dot(u, o), s = -b - std::sqrt(b * b - m);
                const RayVector n = {(o.x + s * u.x) / 0.9, (o.y + s * u.y) / 0.9, (o.z + s * u.z) / 0.9};
                const double theta = 0.3 * band_of_cosine(n.y, 0.3),
                             phi = 0.35 * band_of_atan2(n.z, n.x, 0.35);
                const double nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta),
                             nz = std::sin(theta) * std::sin(phi);
                const double lam = std::max(0.0, 0.3 * nx + 0.8 * ny + 0.5 * nz);
                const double d = 0.35 + 0.65 * lam, under = std::max(0.0, -std::cos(theta));
                ASSERT_EQ(colour, pack_rgb(62 * d, 48 * d, 44 * d + 54 * under)) << i << "," << j;
                ASSERT_EQ(distance, s);
            }
        EXPECT_GT(hits, 20000);
    }
}

TEST_F(SphereTest, SparksHideOnlyBehindTheBall) {
    std::vector<PackedPixel> layer(SCREEN_PIXELS, 0xFFFFFFFFu);
    sphere_render(0.0, layer.data());
    double sx, sy, depth;
    ASSERT_EQ(ray_project(sphere_camera(), {0.0, 0.1, 0.0}, &sx, &sy, &depth), 1);
    // The block at the ball's centre stores the distance to its near surface, about 2.54.
    EXPECT_TRUE(sphere_spark_hidden(sx, sy, depth));
    EXPECT_TRUE(sphere_spark_hidden(sx, sy, 2.7));
    EXPECT_FALSE(sphere_spark_hidden(sx, sy, 2.5));
    EXPECT_FALSE(sphere_spark_hidden(sx, sy, 1.0));
    // Blocks without the ball hide nothing, nor does a centre off the screen.
    EXPECT_FALSE(sphere_spark_hidden(1.0, 1.0, 1000.0));
    EXPECT_FALSE(sphere_spark_hidden(319.9, 199.9, 1000.0));
    EXPECT_FALSE(sphere_spark_hidden(sx, -0.5, 1000.0));
    EXPECT_FALSE(sphere_spark_hidden(320.0, sy, 1000.0));

    // The sky at the top left: (38, 42, 105 + 20 (1 - |ny|)), the unit ray climbing by 0.185.
    EXPECT_EQ(lanes(layer[0]), (Lanes{38, 42, 121}));
}

} // namespace
