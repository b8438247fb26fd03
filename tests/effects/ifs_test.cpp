// Tests of the IFS point cloud: a pure function of time, its hue sweep and the bounds of its dots.
#include "effects/ifs_internal.h"
#include "tests/support/layers.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

class IfsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        build_shared_tables();
        ifs_precalc();
    }
};

Layer render_at(double t) {
    return drawn_layer(ifs_render, t);
}

TEST_F(IfsTest, HueWeightSweepsOncePerSecond) {
    struct Case {
        double t;
        int32_t weight;
    };
    for (Case c :
         {Case{0.0, 0}, Case{0.25, 37}, Case{0.5, 128}, Case{0.999, 256}, Case{1.0, 0}, Case{7.5, 128}})
        EXPECT_EQ(ifs_hue_weight(c.t), c.weight) << "t " << c.t;
}

// Dots must stay inside the layer at every time, including the first frames where the maps
// still expand and the orbit runs off to huge values (the sanitizer build checks for undefined
// behaviour there).
TEST_F(IfsTest, DotsStayInsideTheLayer) {
    constexpr PackedPixel GUARD = 0xDEADBEEFu;
    std::vector<PackedPixel> padded(3 * SCREEN_PIXELS, GUARD);
    PackedPixel *layer = padded.data() + SCREEN_PIXELS;
    for (double t : {0.0, 0.001, 0.005, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.1, 0.42, 3.0, 11.35}) {
        ifs_render(t, layer);
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            ASSERT_EQ(padded[i], GUARD) << "before the layer, t " << t;
            ASSERT_EQ(padded[2 * SCREEN_PIXELS + i], GUARD) << "after the layer, t " << t;
            ASSERT_EQ(layer[i] & ~LANE_VALUE_MASK, 0u) << "clean pixel, t " << t;
        }
    }
}

TEST_F(IfsTest, CloudOnBlackAtHalfASecond) {
    Layer frame = render_at(0.5);
    int lit = 0;
    for (PackedPixel p : frame) lit += p != 0;
    // About 9,500 dots of four pixels land on the layer (which was filled with white before),
    // heavily overlapping in the cloud's core; the rest of the layer is black.
    EXPECT_GT(lit, 4000);
    EXPECT_LT(lit, SCREEN_PIXELS / 4);
}

} // namespace
