// What every effect of the table promises: clean lanes, the layer written where it says, nothing
// written outside the layer, the same picture for the same time, and any local time handled.
#include "archive/archive.h"
#include "pipeline/effect_table.h"
#include "shell/demo.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Effects that leave some pixels of the layer as the frame before left them.
bool writes_every_pixel(EffectKind kind) {
    switch (kind) {
    default:
        return true;
    }
}

constexpr PackedPixel POISON_A = 0xFFFFFFFFu; // no clean pixel looks like either
constexpr PackedPixel POISON_B = 0xC0000000u;
constexpr int GUARD_WORDS = 4096;

// A layer with guard words on both sides, all filled with a poison value.
struct GuardedLayer {
    explicit GuardedLayer(PackedPixel poison)
        : words(SCREEN_PIXELS + 2 * GUARD_WORDS, poison), poison(poison) {}
    PackedPixel *layer() { return words.data() + GUARD_WORDS; }
    std::vector<PackedPixel> words;
    PackedPixel poison;
};

class EffectContract : public ::testing::TestWithParam<int> {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        precalculate_all();
    }
    static void TearDownTestSuite() { archive_close(); }
    const Effect &effect() const { return *EFFECTS[GetParam()]; }
    void render(double t, PackedPixel *dst) {
        if (effect().lap_reset) effect().lap_reset();
        effect().render(t, dst, RenderSettings{});
    }
    // Renders t into two differently poisoned layers and checks everything but the picture;
    // reports the first fault found.
    std::vector<PackedPixel> checked_render(double t) {
        GuardedLayer a(POISON_A), b(POISON_B);
        render(t, a.layer());
        render(t, b.layer());
        for (int i = 0; i < GUARD_WORDS; ++i) {
            if (a.words[i] != POISON_A || a.words[GUARD_WORDS + SCREEN_PIXELS + i] != POISON_A) {
                ADD_FAILURE() << "written outside the layer, t " << t;
                break;
            }
        }
        const bool every = writes_every_pixel(effect().kind);
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            const PackedPixel p = a.layer()[i], q = b.layer()[i];
            const bool kept = p == POISON_A && q == POISON_B;
            if (kept && every) {
                ADD_FAILURE() << "pixel " << i << " not written, t " << t;
                break;
            }
            if (!kept && p != q) {
                ADD_FAILURE() << "pixel " << i << " depends on what the layer held, t " << t;
                break;
            }
            if (!kept && (p & ~LANE_VALUE_MASK) != 0) {
                ADD_FAILURE() << "lanes of pixel " << i << " not clean, t " << t;
                break;
            }
        }
        return std::vector<PackedPixel>(a.layer(), a.layer() + SCREEN_PIXELS);
    }
};

TEST_P(EffectContract, WritesCleanPixelsInsideItsLayer) {
    for (double t : {0.0, 0.5, 3.25, 9.9}) checked_render(t);
}

TEST_P(EffectContract, SameTimeGivesTheSamePictureAndItMoves) {
    std::vector<PackedPixel> first = checked_render(2.0);
    // A stateful effect steps a bounded amount per frame from its lap's start: it moves over frames.
    if (!effect().lap_reset) {
        EXPECT_NE(checked_render(7.5), first);
    }
    EXPECT_EQ(checked_render(2.0), first);
}

// Times before an entry's start and far beyond any show reach the effects through crossfades,
// screenshots and loops: the sanitizer build checks them for undefined behaviour.
TEST_P(EffectContract, HandlesAnyLocalTime) {
    for (double t : {-0.5, -20.0, 1000.0, 123456.75}) checked_render(t);
}

std::string label_of(const ::testing::TestParamInfo<int> &info) {
    std::string name = EFFECTS[info.param]->label;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, EffectContract, ::testing::Range(0, static_cast<int>(EFFECT_COUNT)),
                         label_of);

} // namespace
