// Tests of the ray tracers' shared camera, projection, ball box and facet tables.
#include "effects/raytrace.h"
#include "pipeline/pixels.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

// {3, 0, -4} has length 5, so its unit components are exactly 0.6, 0 and -0.8; the zero vector
// must stay all zeros after normalizing.
TEST(RaytraceTest, NormalizeVectorKeepsZeroAtZero) {
    RayVector v = {3.0, 0.0, -4.0};
    normalize_vector(v);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.0);
    EXPECT_DOUBLE_EQ(v.z, -0.8);
    RayVector zero = {0.0, 0.0, 0.0};
    normalize_vector(zero);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);
}

// For three roll angles, the camera's forward, right and up vectors must each have unit length and
// be mutually perpendicular to within 1e-12.
TEST(RaytraceTest, CameraLooksAtItsTargetWithRightToScreenXAndUpToScreenTop) {
    const RayVector position = {1.0, 0.5, 4.0}, target = {0.0, 0.0, 0.0};
    for (double roll : {0.0, 0.3, -1.2}) {
        const RayCamera c = ray_camera_look(position, target, roll);
        EXPECT_NEAR(ray_dot(c.forward, c.forward), 1.0, 1e-12);
        EXPECT_NEAR(ray_dot(c.right, c.right), 1.0, 1e-12);
        EXPECT_NEAR(ray_dot(c.up, c.up), 1.0, 1e-12);
        EXPECT_NEAR(ray_dot(c.forward, c.right), 0.0, 1e-12);
        EXPECT_NEAR(ray_dot(c.forward, c.up), 0.0, 1e-12);
        EXPECT_NEAR(ray_dot(c.right, c.up), 0.0, 1e-12);

        double sx, sy, depth;
        // A return of 1 means the point was accepted and sx, sy and depth were written through the
        // pointers.
        ASSERT_EQ(ray_project(c, target, &sx, &sy, &depth), 1);
        EXPECT_NEAR(sx, 160.0, 1e-9);
        EXPECT_NEAR(sy, 100.0, 1e-9);
        // The target lies on the view axis, so its depth is the full distance from (1, 0.5, 4) to
        // the origin: sqrt(17.25), about 4.153.
        EXPECT_NEAR(depth, std::sqrt(1.0 + 0.25 + 16.0), 1e-12);
        // Without roll, a point above the target shows higher up (smaller y) and the right
        // stays level.
        if (roll == 0.0) {
            // Exact zero: with no roll the right vector has no vertical part at all.
            EXPECT_EQ(c.right.y, 0.0);
            ASSERT_EQ(ray_project(c, {0.0, 1.0, 0.0}, &sx, &sy, &depth), 1);
            EXPECT_LT(sy, 100.0);
        }
    }
    // Rolling by a quarter turn makes the old up the new right.
    const RayCamera level = ray_camera_look(position, target, 0.0);
    const RayCamera rolled = ray_camera_look(position, target, std::numbers::pi / 2);
    // Compared component by component against the unrolled camera's up vector.
    EXPECT_NEAR(rolled.right.x, level.up.x, 1e-12);
    EXPECT_NEAR(rolled.right.y, level.up.y, 1e-12);
    EXPECT_NEAR(rolled.right.z, level.up.z, 1e-12);
}

// The camera sits at z = 5 and looks towards -z, so z = 6 lies behind it, and z = 4.96 is only
// 0.04 in front.
TEST(RaytraceTest, ProjectionRejectsPointsBehindOrAtTheCamera) {
    const RayCamera c = ray_camera_look({0.0, 0.0, 5.0}, {0.0, 0.0, 0.0}, 0.0);
    double sx = -7.0, sy = -7.0, depth = 0.0;
    EXPECT_EQ(ray_project(c, {0.0, 0.0, 6.0}, &sx, &sy, &depth), 0);
    // A rejected point behind the camera gets depth -1.
    EXPECT_DOUBLE_EQ(depth, -1.0);
    EXPECT_EQ(ray_project(c, {0.3, 0.0, 4.96}, &sx, &sy, &depth), 0); // depth 0.04 < 0.05
    // sx still holds its -7 sentinel after both rejections, so a rejected point leaves the screen
    // coordinates unwritten.
    EXPECT_EQ(sx, -7.0);
    // Depth 0.1 clears the 0.05 limit.
    EXPECT_EQ(ray_project(c, {0.0, 0.0, 4.9}, &sx, &sy, &depth), 1);
}

TEST(RaytraceTest, BallBoxCoversTheBallOrTheWholeScreenWhenClose) {
    const RayVector centre = {0.0, 0.0, 0.0};
    // 0.81 is the ball's radius 0.9 squared, as in the silhouette formula below.
    const RayBox far = ray_ball_box(ray_camera_look({0.0, 0.0, 4.0}, centre, 0.0), centre, 0.9, 0.81, 1.35);
    // The silhouette's radius is 0.9 * 220 / sqrt(16 - 0.81) = 50.8 pixels; the box adds 15 % and 3.
    EXPECT_LT(far.first_column, 160 - 51);
    EXPECT_GT(far.last_column, 160 + 51);
    EXPECT_LT(far.first_row, 100 - 51);
    EXPECT_GT(far.last_row, 100 + 51);
    // The ball sits on the view axis, so the box must be centred on column 160 and be square.
    EXPECT_EQ(far.last_column - 160, 160 - far.first_column);
    EXPECT_EQ(far.last_column - far.first_column, far.last_row - far.first_row);
    // 50.8 * 1.15 + 3 = 61.4, so each half of the box stays under 66.
    EXPECT_LT(far.last_column - far.first_column, 2 * 66);

    // The whole screen ends at 320 and 200, one past the last column and row indices.
    const RayBox whole = {0, 320, 0, 200};
    // At z = 1.3 the camera is inside the 1.35 limit around the centre; at z = -4, looking towards
    // -8, the ball is behind the camera. Both give the whole screen.
    for (const RayVector &position : {RayVector{0.0, 0.0, 1.3}, RayVector{0.0, 0.0, -4.0}}) {
        const RayCamera c = ray_camera_look(position, {0.0, 0.0, -8.0}, 0.0);
        const RayBox box = ray_ball_box(c, centre, 0.9, 0.81, 1.35);
        EXPECT_EQ(box.first_column, whole.first_column);
        EXPECT_EQ(box.last_column, whole.last_column);
        EXPECT_EQ(box.first_row, whole.first_row);
        EXPECT_EQ(box.last_row, whole.last_row);
    }
}

// The facet tables must give exactly what the band quantizers and the facet formula give per hit.
TEST(RaytraceTest, FacetTableAgreesWithTheBandQuantizers) {
    build_shared_tables();
    struct Steps {
        double lat, lon;
    };
    // Two step pairs, in radians, for latitude and longitude bands.
    for (Steps steps : {Steps{0.45, 0.6}, Steps{0.3, 0.35}}) {
        RayFacets facets;
        ray_facets_build(facets, steps.lat, steps.lon);
        auto check = [&](RayVector n) {
            const int32_t band = band_of_cosine(n.y, steps.lat);
            const int32_t sector = band_of_atan2(n.z, n.x, steps.lon);
            const double theta = steps.lat * band, phi = steps.lon * sector;
            const RayVector &got = ray_facet_normal(facets, ray_facet_slot(facets, n));
            // ASSERT_EQ on doubles needs bit-identical values, so the table must hold exactly what
            // the formula computes for each hit.
            ASSERT_EQ(got.x, std::sin(theta) * std::cos(phi)) << n.x << " " << n.y << " " << n.z;
            ASSERT_EQ(got.y, std::cos(theta)) << n.x << " " << n.y << " " << n.z;
            ASSERT_EQ(got.z, std::sin(theta) * std::sin(phi)) << n.x << " " << n.y << " " << n.z;
        };
        // Polar angle from +y in whole degrees and azimuth every 3 degrees: 181 * 120 = 21720
        // normals.
        for (int32_t i = 0; i <= 180; ++i) {
            for (int32_t j = 0; j < 360; j += 3) {
                const double a = i * std::numbers::pi / 180, b = j * std::numbers::pi / 180;
                check({std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)});
            }
        }
        // The poles, cosines a rounding step beyond +-1, both signs of zero and the band edges.
        for (RayVector n :
             {RayVector{0.0, 1.0, 0.0}, RayVector{0.0, -1.0, 0.0}, RayVector{0.0, 1.0000000000000002, 0.0},
              RayVector{-0.0, -1.0000000000000002, -0.0}, RayVector{-1.0, 0.0, 0.0},
              RayVector{-1.0, 0.0, -0.0}, RayVector{1.0, 0.0, -1e-300}})
            check(n);
        // Around each of 12 band edges at cos((i + 0.5) * lat), checks the cosine itself and the
        // next double above it.
        for (int32_t i = 0; i < 12; ++i) {
            const double c = std::cos((i + 0.5) * steps.lat);
            check({std::sqrt(1 - c * c), c, 0.0});
            check({0.0, std::nextafter(c, 2.0), -0.5});
        }
    }
}

} // namespace
