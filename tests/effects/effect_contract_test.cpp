// What every effect of the table promises: clean lanes, every pixel of the layer written and
// nothing outside it, the same picture for the same time, any local time handled, a place in the
// timeline, and map chunks of exactly their size.
#include "archive/archive.h"
#include "pipeline/effect_table.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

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
    // Renders t into two differently poisoned layers and checks everything but the picture: every
    // pixel written (a pixel left as it was shows both poisons), and none outside the layer;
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
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            const PackedPixel p = a.layer()[i], q = b.layer()[i];
            if (p == POISON_A && q == POISON_B) {
                ADD_FAILURE() << "pixel " << i << " not written, t " << t;
                break;
            }
            if (p != q) {
                ADD_FAILURE() << "pixel " << i << " depends on what the layer held, t " << t;
                break;
            }
            if ((p & ~LANE_VALUE_MASK) != 0) {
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

// An effect without a timeline entry never shows, and nothing else would notice.
TEST_P(EffectContract, HasATimelineEntry) {
    int entries = 0;
    for (const TimelineEntry &e : TIMELINE) entries += e.kind == effect().kind;
    EXPECT_GE(entries, 1) << effect().label
                          << " is in no entry of the script: give it one in pipeline/script.h";
}

std::string label_of(const ::testing::TestParamInfo<int> &info) {
    std::string name = EFFECTS[info.param]->label;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, EffectContract, ::testing::Range(0, static_cast<int>(EFFECT_COUNT)),
                         label_of);

// Each effect's file defines its row with the kind of its line in the list of effects.
TEST(EffectTable, EveryRowHasTheKindOfItsLine) {
    constexpr EffectKind LISTED[] = {
#define SKALDO_LISTED_KIND(KIND, name, number, scene) EffectKind::KIND,
        SKALDO_EFFECTS(SKALDO_LISTED_KIND)
#undef SKALDO_LISTED_KIND
    };
    for (int i = 0; i < EFFECT_COUNT; ++i)
        EXPECT_EQ(EFFECTS[i]->kind, LISTED[i])
            << EFFECTS[i]->label << ": its row (effects/*.cpp) names another kind than its line in "
            << "pipeline/effect_list.h";
}

// Each entry of the script draws a kind the table of effects has.
TEST(Timeline, EveryEntryHasItsEffect) {
    for (const TimelineEntry &e : TIMELINE)
        EXPECT_NE(effect_for_kind(e.kind), nullptr) << "kind " << static_cast<int>(e.kind);
}

// A map chunk of its row's size is read, and one of any other size is bad data, whichever of an
// effect's chunks it is.
TEST(MapChunks, AnyOtherSizeIsBadData) {
    build_shared_tables();
    for (const Effect *effect : EFFECTS) {
        const EffectMaps &m = effect->maps;
        if (!m.chunks[0]) continue;
        std::vector<ChunkData> right;
        for (int k = 0; k < 3 && m.chunks[k]; ++k)
            right.push_back({m.chunks[k], Bytes(static_cast<size_t>(m.bytes), 128)});
        ASSERT_TRUE(open_test_archive(right));
        effect->precalc(); // the fatal path ends the suite here if the row's size is not the one read
        archive_close();
        for (int bad = 0; bad < 3 && m.chunks[bad]; ++bad) {
            for (int64_t size : {int64_t{0}, int64_t{256}, m.bytes - 1, m.bytes + 1}) {
                std::vector<ChunkData> chunks;
                for (int k = 0; k < 3 && m.chunks[k]; ++k)
                    chunks.push_back(
                        {m.chunks[k], Bytes(static_cast<size_t>(k == bad ? size : m.bytes), 128)});
                ASSERT_TRUE(open_test_archive(chunks));
                EXPECT_EXIT(effect->precalc(), ::testing::ExitedWithCode(1),
                            std::string("bad data: ") + m.chunks[bad])
                    << effect->label << ": " << m.chunks[bad] << " of " << size << " bytes";
                archive_close();
            }
        }
    }
}

} // namespace
