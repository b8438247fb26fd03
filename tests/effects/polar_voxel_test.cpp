// Tests of the Polar voxel: its tables, the frame parameters, height blend and shading on small maps,
// the ray cast against a plain reading of its rules, and malformed map chunks.
#include "archive/archive.h"
#include "effects/polar_voxel_internal.h"
#include "tests/support/layers.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <string>
#include <vector>

namespace {

Layer render_at(double t) {
    return drawn_layer(polarvoxel_render, t);
}

class PolarVoxelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        polarvoxel_precalc();
    }
    void TearDown() override { archive_close(); }
};

// Opens an archive holding the three maps, made by the given functions of the map position, and
// precalculates from it.
template <class B, class T1, class T2> void open_maps(B heights, T1 texture_a, T2 texture_b) {
    Bytes b(POLAR_MAP_BYTES), t1(POLAR_MAP_BYTES), t2(POLAR_MAP_BYTES);
    for (int32_t p = 0; p < POLAR_MAP_BYTES; ++p) {
        b[p] = static_cast<uint8_t>(heights(p));
        t1[p] = static_cast<uint8_t>(texture_a(p));
        t2[p] = static_cast<uint8_t>(texture_b(p));
    }
    ASSERT_TRUE(open_test_archive({{"pv_b", b}, {"pv_t1", t1}, {"pv_t2", t2}}));
    polarvoxel_precalc();
}

auto constant(int32_t v) {
    return [v](int32_t) { return v; };
}

constexpr int32_t MAP_CENTRE = 256 * POLAR_MAP_SIZE + 256; // where the light pool peaks for dl = 0

void expect_color(const PolarColor &c, int32_t red, int32_t green, int32_t blue, const char *what) {
    EXPECT_EQ(c.red, red) << what;
    EXPECT_EQ(c.green, green) << what;
    EXPECT_EQ(c.blue, blue) << what;
}

TEST(PolarVoxelMaps, DistanceProfileAndScreenMap) {
    open_maps(constant(0), constant(0), constant(0));
    EXPECT_EQ(polarvoxel_distance_profile(0), 0);
    EXPECT_EQ(polarvoxel_distance_profile(50), 59236);
    EXPECT_EQ(polarvoxel_distance_profile(127), 27008);
    for (int32_t k = 0; k < 128; ++k) ASSERT_LE(polarvoxel_distance_profile(k), 59236) << k;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const int32_t e = polarvoxel_screen_entry(x, y);
            ASSERT_TRUE(e >= 0 && e < POLAR_ANGLES * POLAR_RADII) << x << "," << y;
        }

    struct Case {
        int32_t x, y, entry;
    };
    for (Case c : {
             Case{160, 100, 0},                     // the centre: radius 0 of ray 0
             Case{161, 100, 1},                     // angle 0 points right
             Case{160, 99, 1 + POLAR_RADII * 64},   // a quarter turn points up
             Case{159, 100, 1 + POLAR_RADII * 128}, // left
             Case{160, 101, 1 + POLAR_RADII * 192}, // down: -64 wraps to 192
             Case{160, 0, 80 + POLAR_RADII * 64},   // radius 0.8 per pixel
             // The corners lie just inside the outermost radius, so no pixel needs the fallback.
             Case{0, 0, 151 + POLAR_RADII * 105},
             Case{0, 199, 151 + POLAR_RADII * 151},
             Case{319, 0, 150 + POLAR_RADII * 23},
             Case{319, 199, 150 + POLAR_RADII * 233},
         })
        EXPECT_EQ(polarvoxel_screen_entry(c.x, c.y), c.entry) << c.x << "," << c.y;
    archive_close();
}

TEST(PolarVoxelMaps, SpanStepIsTheTruncatedQuotient) {
    open_maps(constant(0), constant(0), constant(0));
    for (int32_t n = 1; n < 256; ++n)
        for (int32_t d = -254; d <= 254; ++d)
            ASSERT_EQ(polarvoxel_span_step(d, n), d * 65536 / n) << d << "/" << n;
}

TEST(PolarVoxelMaps, FrameParameters) {
    open_maps(constant(0), constant(0), constant(0));
    const PolarFrame f = polarvoxel_frame(0.0);
    EXPECT_DOUBLE_EQ(f.step_length, 13.4);
    EXPECT_DOUBLE_EQ(f.height_contrast, 1.0);
    EXPECT_DOUBLE_EQ(f.camera_u, 256.0);
    EXPECT_DOUBLE_EQ(f.camera_v, 256.0);
    EXPECT_DOUBLE_EQ(f.heading, 0.0);
    EXPECT_EQ(f.weight_bump, 128);
    EXPECT_EQ(f.weight_map, 127);
    EXPECT_EQ(f.light_offset, 0) << "the pool's centre sits on the camera";
    EXPECT_EQ(f.height_scale, 256);
    EXPECT_EQ(f.height_zero, 0);

    // The blend runs through all the bumps and all the map within the show's times.
    const PolarFrame bumps = polarvoxel_frame(2048.0 / 2822.0 / 0.198);
    EXPECT_EQ(bumps.weight_bump, 256);
    EXPECT_EQ(bumps.weight_map, -1);
    const PolarFrame map = polarvoxel_frame(6144.0 / 2822.0 / 0.198);
    EXPECT_EQ(map.weight_bump, 0);
    EXPECT_EQ(map.weight_map, 255);
    archive_close();
}

TEST(PolarVoxelMaps, HeightBlendsTheBumpTileWithTheMap) {
    open_maps(constant(200), constant(0), constant(0));
    struct Case {
        int32_t p, wb, wc, height;
    };
    for (Case c : {
             Case{64 * 512 + 64, 0, 255, 199},                // the map alone
             Case{64 * 512 + 64, 128, 127, 226},              // a bump's top (255) half and half
             Case{64 * 512 + 70, 256, -1, 234},               // six columns off the top: 235
             Case{(64 + 384) * 512 + 64 + 256, 256, -1, 254}, // the tile repeats every 128 cells
             Case{-1, 256, -1, 69},                           // positions wrap: row 511, column 511
             Case{POLAR_MAP_BYTES + 64 * 512 + 64, 0, 255, 199},
         })
        EXPECT_EQ(polarvoxel_height(c.p, c.wb, c.wc), c.height) << "p " << c.p << " wb " << c.wb;
    archive_close();
}

TEST(PolarVoxelMaps, ShadeLightsTexturesAndFades) {
    open_maps(constant(200), constant(0), constant(0));
    expect_color(polarvoxel_shade(MAP_CENTRE, 0, 0, 255, 0), 239, 189, 254, "full light, near");
    expect_color(polarvoxel_shade(MAP_CENTRE, 64, 0, 255, 0), 239, 189, 254, "full strength up to k 64");
    expect_color(polarvoxel_shade(MAP_CENTRE, 96, 0, 255, 0), 120, 95, 127, "half at k 96");
    expect_color(polarvoxel_shade(MAP_CENTRE, 127, 0, 255, 0), 3, 2, 3, "1/64 at k 127");
    archive_close();

    // Far from the pool the texture's brightest pair shows alone.
    open_maps(constant(200), constant(255), constant(255));
    expect_color(polarvoxel_shade(MAP_CENTRE, 0, 0, 255, 100 * 512), 239, 19, 170, "texture");
    archive_close();

    // A slope shifts the pool: heights rising to the right move it 16 columns left.
    open_maps([](int32_t p) { return (p % 512) / 2; }, constant(0), constant(0));
    expect_color(polarvoxel_shade(MAP_CENTRE, 0, 0, 255, 0), 209, 164, 254, "shifted by the slope");
    expect_color(polarvoxel_shade(MAP_CENTRE, 0, 0, 255, 16), 239, 189, 254, "dl puts it back");
    expect_color(polarvoxel_shade(MAP_CENTRE, 0, 0, 255, -16), 145, 109, 208, "dl adds to the shift");
    archive_close();

    // Heights rising downwards move it 16 rows up.
    open_maps([](int32_t p) { return (p / 512) / 2; }, constant(0), constant(0));
    expect_color(polarvoxel_shade(MAP_CENTRE, 0, 0, 255, 0), 209, 164, 254, "shifted by the rows' slope");
    expect_color(polarvoxel_shade(MAP_CENTRE, 0, 0, 255, 16 * 512), 239, 189, 254, "dl puts it back");
    archive_close();
}

TEST(PolarVoxelMaps, NoTerrainNoPicture) {
    // With the bumps weighted out and a map at level 0 every sample projects to radius 0.
    open_maps(constant(0), constant(255), constant(255));
    const double t = 6144.0 / 2822.0 / 0.198;
    ASSERT_EQ(polarvoxel_frame(t).weight_bump, 0);
    Layer frame = render_at(t);
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(frame[i], 0u) << i;
    archive_close();
}

// The ray cast as its rules read, without the render's shortcuts: a cleared picture, exact modulo
// arithmetic on 64-bit positions, and the spans drawn as written.
Layer reference_render(double t) {
    static PackedPixel image[POLAR_ANGLES][POLAR_RADII];
    std::memset(image, 0, sizeof image);
    const PolarFrame f = polarvoxel_frame(t);
    auto wrap = [](int64_t p) {
        return static_cast<int32_t>(((p % POLAR_MAP_BYTES) + POLAR_MAP_BYTES) % POLAR_MAP_BYTES);
    };
    auto H = [&](int64_t p) { return polarvoxel_height(wrap(p), f.weight_bump, f.weight_map); };
    for (int32_t a = 0; a < POLAR_ANGLES; ++a) {
        const double phi = a * 0.00390625 * std::numbers::pi * 2 + f.heading;
        int64_t dV = round_to_int(f.step_length * 0.25 * 65536 * std::sin(phi));
        int64_t dU = round_to_int(f.step_length * 0.25 * 65536 * std::cos(phi));
        int64_t U = round_to_int(f.camera_u * 65536), V = round_to_int(f.camera_v * 65536);
        int32_t k = 0, kstep = 1, Rf = 0, hidden_p = 0, hidden_k = 0;
        PolarColor previous{0, 0, 0};
        bool valid = true;
        while (k < 128) {
            if ((k + 1) % 64 == 0) {
                dU *= 2;
                dV *= 2;
                kstep *= 2;
            }
            const int32_t p = wrap((U >> 16) * 512 + (V >> 16));
            int64_t h;
            if (k < 16) {
                const int64_t fy = (V & 0xFFFF) >> 8, fu = (U & 0xFFFF) >> 8;
                const int64_t top = H(p) * 256 + (H(p + 1) - H(p)) * fy;
                const int64_t bottom = H(p + 512) * 256 + (H(p + 513) - H(p + 512)) * fy;
                h = top + (((bottom - top) * fu) >> 8);
            } else {
                h = H(p) * 256;
            }
            int64_t Rs =
                (((((h * f.height_scale) >> 8) + f.height_zero) >> 8) * polarvoxel_distance_profile(k)) >> 16;
            Rs = std::min<int64_t>(Rs, 511);
            const int32_t R = static_cast<int32_t>(Rs >> 1);
            if (R <= Rf) {
                hidden_p = p;
                hidden_k = k;
                valid = false;
            } else {
                const int32_t E = std::min(R, POLAR_RADII);
                if (!valid)
                    previous =
                        polarvoxel_shade(hidden_p, hidden_k, f.weight_bump, f.weight_map, f.light_offset);
                const PolarColor K = polarvoxel_shade(p, k, f.weight_bump, f.weight_map, f.light_offset);
                const int32_t n = R - Rf;
                const int32_t prev[3] = {previous.red, previous.green, previous.blue};
                const int32_t next[3] = {K.red, K.green, K.blue};
                int32_t step[3], value[3];
                for (int c = 0; c < 3; ++c) {
                    step[c] = ((next[c] - prev[c]) * 65536) / n;
                    value[c] = prev[c] * 65536 + step[c];
                }
                for (int32_t r = Rf; r < E; ++r) {
                    image[a][r] = static_cast<PackedPixel>(((value[0] + 32768) >> 16) |
                                                           (((value[1] + 32768) >> 16) << 10) |
                                                           (((value[2] + 32768) >> 16) << 20));
                    for (int c = 0; c < 3; ++c) value[c] += step[c];
                }
                Rf = R;
                previous = K;
                valid = true;
            }
            U += dU;
            V += dV;
            k += kstep;
        }
    }
    Layer out(SCREEN_PIXELS);
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x)
            out[y * SCREEN_WIDTH + x] = (&image[0][0])[polarvoxel_screen_entry(x, y)];
    return out;
}

TEST_F(PolarVoxelTest, RenderMatchesThePlainRayCast) {
    // Rays that run to negative columns, the blend at both ends, and the outgoing fade's times.
    for (double t : {0.0, 0.37, 3.67, 6.2, 9.87, 10.996, 11.37, -0.8}) {
        const Layer frame = render_at(t);
        const Layer expected = reference_render(t);
        int32_t lit = 0;
        for (int32_t i = 0; i < SCREEN_PIXELS; ++i) {
            ASSERT_EQ(frame[i], expected[i]) << "pixel " << i << ", t " << t;
            ASSERT_EQ(frame[i] & ~LANE_VALUE_MASK, 0u);
            lit += frame[i] != 0;
        }
        EXPECT_GT(lit, SCREEN_PIXELS / 10) << "the world shows, t " << t;
    }
}

// Writes frames to /tmp for looking at them: --gtest_also_run_disabled_tests.
TEST_F(PolarVoxelTest, DISABLED_WritePictures) {
    for (double t = 0.0; t < 11.4; t += 0.5) {
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/polar_%05.2f.ppm", t);
        write_layer_ppm(name, render_at(t));
    }
}

} // namespace
