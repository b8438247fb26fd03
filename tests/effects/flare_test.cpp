// Tests of the Flare: the flare's profile against its formulas, computed directly per pixel, and the
// placement of its lens ghosts.
#include "effects/flare_internal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Layer = std::vector<PackedPixel>;

class FlareTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        build_shared_tables();
        flare_precalc();
    }
};

// The pixel (x, y) of the flare without its ghosts, from the formulas with distances and angles
// taken directly instead of from the maps.
PackedPixel expected_flare_pixel(double t, int32_t x, int32_t y) {
    double fx, fy;
    flare_centre(t, &fx, &fy);
    const double bx = 320.0 * (0.55 + 0.1 * std::sin(0.2 * t));
    const int32_t dx = x - round_to_int(fx), dy = y - round_to_int(fy);
    const double turns =
        3.0 * std::atan2(static_cast<double>(dy), static_cast<double>(dx)) / (2.0 * std::numbers::pi);
    const int32_t rot = round_to_int(std::fmod(0.1 * t / (2.0 * std::numbers::pi), 1.0) * 4096.0);
    const int32_t angle = (round_to_int((turns - std::floor(turns)) * 4096.0) + rot) & 4095;
    int32_t rad = round_to_int((std::sqrt(static_cast<double>(dx * dx + dy * dy)) / 200.0 + 0.0001) * 1024.0);
    rad = std::min(rad, 2047);
    const double r = rad / 1024.0;
    const int32_t core = round_to_int(256.0 * (2.2 * std::exp(-400.0 * r * r) + 0.55 * std::exp(-7.0 * r)));
    const int32_t halo = round_to_int(255.0 * std::exp(-3.5 * r));
    const int32_t streak =
        round_to_int(0.9 * 255.0 * std::pow(std::fabs(std::cos(angle * std::numbers::pi / 2048.0)), 120.0));
    const int32_t level = std::min(core + ((streak * halo) >> 8), 1023);
    const double v = x < bx ? 0.75 + 0.25 * x / bx : 0.6 + 0.3 * (1.0 - (x - bx) / (320.0 - bx));
    const int32_t m = (round_to_int(256.0 * v) * round_to_int(256.0 * (1.0 - std::abs(y - 80) / 200.0))) >> 8;
    const double q = 0.18 * std::exp(-3000.0 * (r - 0.32) * (r - 0.32));
    const PackedPixel background = pack_lanes(120 * m / 256, 40 * m / 256, 150 * m / 256);
    const PackedPixel glow = pack_rgb(255.0 * level / 256.0, 200.0 * level / 256.0, 120.0 * level / 256.0);
    return saturating_add(saturating_add(background, glow), pack_rgb(204.0 * q, 200.0 * q, 153.0 * q));
}

// Whether (x, y) lies beyond the reach of every lens ghost of a flare at (fx, fy). A ghost at
// factor g sits at (fx, fy) + g ((160, 100) - (fx, fy)); each reaches 2.2 radii of its glows
// (a ring: its radius plus 2.2 times 1.3), plus a pixel of rounding.
bool clear_of_ghosts(double fx, double fy, int32_t x, int32_t y) {
    struct Reach {
        double factor, reach;
    };
    constexpr Reach GHOSTS[7] = {{0.35, 6.6}, {0.6, 14.9},  {0.85, 5.3}, {1.2, 23.8},
                                 {1.45, 9.9}, {1.75, 28.9}, {2.0, 11.9}};
    for (const Reach &g : GHOSTS)
        if (std::hypot(x - (fx + g.factor * (160.0 - fx)), y - (fy + g.factor * (100.0 - fy))) <
            g.reach + 1.5)
            return false;
    return true;
}

TEST_F(FlareTest, PixelsAwayFromTheGhostsFollowTheFlareProfile) {
    // Time 0, then the flare at its rightmost, lowest, leftmost and highest positions (the edges of
    // the polar maps), then a late time with a turned streak pattern.
    const double times[] = {0.0,
                            (std::numbers::pi / 2) / 0.37,
                            (std::numbers::pi / 2 - 1.0) / 0.23,
                            (3 * std::numbers::pi / 2) / 0.37,
                            (3 * std::numbers::pi / 2 - 1.0) / 0.23,
                            47.3};
    for (double t : times) {
        Layer layer(SCREEN_PIXELS, 0xFFFFFFFFu);
        flare_render(t, layer.data());
        double fx, fy;
        flare_centre(t, &fx, &fy);
        int32_t checked = 0;
        for (int32_t y = 0; y < SCREEN_HEIGHT; y += 2)
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                if (!clear_of_ghosts(fx, fy, x, y)) continue;
                ++checked;
                ASSERT_EQ(layer[y * SCREEN_WIDTH + x], expected_flare_pixel(t, x, y))
                    << "t " << t << " pixel " << x << "," << y;
            }
        EXPECT_GT(checked, 25000) << "t " << t;
    }
    double fx, fy;
    flare_centre(0.0, &fx, &fy);
    EXPECT_EQ(fx, 160.0);
    EXPECT_DOUBLE_EQ(fy, 84.0 + 60.0 * std::sin(1.0));
}

TEST_F(FlareTest, GhostsLieOnTheLineThroughTheScreenCentre) {
    // A flare at (60, 40): a ghost at factor t sits at (60 + 100 t, 40 + 60 t).
    Layer layer(SCREEN_PIXELS, 0);
    flare_draw_ghosts(layer.data(), 60.0, 40.0);
    auto at = [&](int32_t x, int32_t y) { return layer[y * SCREEN_WIDTH + x]; };
    // Single glows peak at colour times 0.9: factor 2.0 (70, 40, 40) and 1.2 (50, 30, 60).
    EXPECT_EQ(at(260, 160), pack_lanes(63, 36, 36));
    EXPECT_EQ(at(180, 112), pack_lanes(45, 27, 54));
    EXPECT_EQ(at(95, 61), pack_lanes(81, 54, 27)) << "factor 0.35 (90, 60, 30)";
    // Rings are dark in their middle and lit on their circle: factor 0.6, radius 12, at (120, 76).
    EXPECT_EQ(at(120, 76), 0u);
    EXPECT_GE(at(132, 76) & 0xFFu, 10u);
    EXPECT_GE((at(120, 88) >> 20) & 0xFFu, 17u);
    // Nothing beyond the ghosts' reach.
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x)
            if (clear_of_ghosts(60.0, 40.0, x, y)) {
                ASSERT_EQ(at(x, y), 0u) << x << "," << y;
            }
}

} // namespace
