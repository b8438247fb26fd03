// The precalculation behind the titles: what a wait promises, the fixed order of the steps and of
// their failures, on small tables of effects made here and on the show itself.
#include "archive/archive.h"
#include "archive/fatal.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include "shell/precalc.h"
#include "shell/precalc_internal.h"
#include "tests/support/fixtures.h"
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <new>
#include <thread>
#include <vector>

namespace {

void no_render(double, PackedPixel *, const RenderSettings &) {}

// A few effects whose steps note that they began and how often they ended. The first is slow, so
// that on a machine with threads the later ones run beside it.
std::atomic<int> begun{0};
int ended[4];
template <int I> void noting_step() {
    ++begun;
    if (I == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++ended[I];
}
template <int I> void failing_step() {
    ++begun;
    if (I == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fatal_error("bad data", I == 0 ? "first" : I == 1 ? "second" : "third");
}

// An effect whose tables find no memory (a std::vector or new that throws).
void hungry_step() {
    throw std::bad_alloc();
}

template <int I>
constexpr Effect noting_effect = {EffectKind::DICE, "noting", noting_step<I>, no_render, {}, nullptr};
template <int I>
constexpr Effect failing_effect = {EffectKind::DICE, "failing", failing_step<I>, no_render, {}, nullptr};
constexpr Effect no_precalc_effect = {EffectKind::SPHERE, "none", nullptr, no_render, {}, nullptr};
constexpr Effect hungry_effect = {EffectKind::DICE, "hungry", hungry_step, no_render, {}, nullptr};

TEST(Precalc, AWaitReturnsOnlyOnceItsStepHasEndedAndEveryStepRunsOnce) {
    const Effect *const effects[] = {&noting_effect<0>, &no_precalc_effect, &noting_effect<1>,
                                     &noting_effect<2>, &noting_effect<3>};
    for (int &e : ended) e = 0;
    precalc_start_effects(effects, 5);
    precalc_wait(&noting_effect<2>);
    EXPECT_EQ(ended[2], 1) << "a wait returned before its step ended";
    precalc_wait(&no_precalc_effect);
    precalc_wait(&noting_effect<0>);
    EXPECT_EQ(ended[0], 1);
    precalc_wait_all();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ended[i], 1) << "step " << i;
    precalc_finish();
    // With nothing under way a wait returns at once, for any effect.
    precalc_wait(&noting_effect<3>);
    EXPECT_EQ(ended[3], 1);
}

// Whichever thread meets which failure first, the line is the one of the first failed step in the
// table's order, as if the steps had run one after another.
TEST(PrecalcDeathTest, AFailureIsReportedInTheFixedOrder) {
    const Effect *const one_bad[] = {&noting_effect<0>, &noting_effect<1>, &failing_effect<2>};
    EXPECT_EXIT(
        {
            precalc_start_effects(one_bad, 3);
            for (;;) precalc_poll();
        },
        ::testing::ExitedWithCode(1), "^bad data: third\n$");
    // With helpers, the slow first step is under way on one when this thread meets the second.
    const Effect *const two_bad[] = {&failing_effect<0>, &failing_effect<1>, &noting_effect<2>};
    auto start_two_bad = [&two_bad] {
        begun = 0;
        precalc_start_effects(two_bad, 3);
        while (begun == 0) std::this_thread::yield();
    };
    EXPECT_EXIT(
        {
            start_two_bad();
            precalc_wait(&noting_effect<2>);
        },
        ::testing::ExitedWithCode(1), "^bad data: first\n$");
    EXPECT_EXIT(
        {
            start_two_bad();
            precalc_wait_all();
        },
        ::testing::ExitedWithCode(1), "^bad data: first\n$");
}

// Memory that runs out while a table is built, on whichever thread, ends the program the way bad
// data does: its own line and status 1, never an abort.
TEST(PrecalcDeathTest, ATableThatFindsNoMemoryIsReportedWithItsLine) {
    const Effect *const effects[] = {&noting_effect<0>, &hungry_effect, &noting_effect<1>};
    EXPECT_EXIT(
        {
            precalc_start_effects(effects, 3);
            precalc_wait_all();
        },
        ::testing::ExitedWithCode(1), "^Not enough memory \\(hungry tables\\)\\.\n$");
}

// The show's own chunks, with some of them broken.
class PrecalcShow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shipped = read_archive_chunks(SKALDO_ARCHIVE_FILE); }
    void TearDown() override { archive_close(); }
    static bool open_with(const std::vector<ChunkData> &broken) {
        std::vector<ChunkData> chunks;
        for (const ChunkData &c : shipped) {
            chunks.push_back(c);
            for (const ChunkData &b : broken)
                if (b.name == c.name) chunks.back() = b;
        }
        return open_test_archive(chunks);
    }
    static std::vector<ChunkData> shipped;
};
std::vector<ChunkData> PrecalcShow::shipped;

// FNV-1a over both layers.
uint64_t layers_hash() {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        h = (h ^ layer_a[i]) * 1099511628211ull;
        h = (h ^ layer_b[i]) * 1099511628211ull;
    }
    return h;
}

TEST_F(PrecalcShow, FramesDrawnAsTheirTablesArriveAreThoseOfAFullPrecalculation) {
    ASSERT_TRUE(open_with({}));
    const double times[] = {0.5, 21.0, 30.1, 52.0, 62.0, 82.0, 100.1};
    std::vector<uint64_t> early, full;
    precalc_start();
    for (double t : times) {
        wait_for_frame_tables(t);
        render_layers(t, {});
        early.push_back(layers_hash());
    }
    precalculate_all();
    for (double t : times) {
        render_layers(t, {});
        full.push_back(layers_hash());
    }
    EXPECT_EQ(early, full);
}

TEST_F(PrecalcShow, BadDataBehindTheTitlesEndsTheShowWithTheFirstBadChunksLine) {
    const Bytes short_map(100, 0);
    const struct {
        std::vector<ChunkData> broken;
        const char *line;
    } cases[] = {
        {{{"kw_bg", short_map}}, "^bad data: kw_bg\n$"},
        {{{"neb_b", short_map}, {"leaf_v", short_map}, {"pv_t1", short_map}}, "^bad data: leaf_v\n$"},
        {{{"kw_bg", short_map}, {"neb_a", short_map}}, "^bad data: kw_bg\n$"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(open_with(c.broken));
        // The titles play on while the effects' tables are built; a poll per frame finds the failure.
        EXPECT_EXIT(
            {
                precalc_start();
                for (double t = 0.0;; t += 0.02) {
                    wait_for_frame_tables(t < 20.0 ? t : 0.0);
                    render_layers(t < 20.0 ? t : 0.0, {});
                }
            },
            ::testing::ExitedWithCode(1), c.line);
        EXPECT_EXIT(precalculate_all(), ::testing::ExitedWithCode(1), c.line);
    }
}

} // namespace
