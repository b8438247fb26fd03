// The baked soundtrack: its length, its silence after the show, its headroom, and its accents on the cuts.
#include "archive/archive.h"
#include "tests/support/fixtures.h"
#include "tools/bake/show_times.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t MUSIC_SAMPLES = 2773306;
constexpr double RATE = 1000000.0 / 45.0;

// The sample nearest to a time in sixtieths of a second.
int32_t sample_of(int32_t frames) {
    return static_cast<int32_t>(std::floor(frames * (10000.0 / 27.0) + 0.5));
}

double rms(const uint8_t *m, int32_t from, int32_t to) {
    double sum = 0.0;
    for (int32_t s = from; s < to; ++s) {
        double v = m[s] - 128.0;
        sum += v * v;
    }
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

class MusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        int32_t length = 0;
        music = chunk_load("music", &length);
        ASSERT_EQ(length, MUSIC_SAMPLES);
    }
    void TearDown() override { archive_close(); }
    const uint8_t *music = nullptr;
};

TEST_F(MusicTest, EndsInSilenceWithoutClipping) {
    const int32_t end = sample_of(7485); // 124.75 s
    ASSERT_EQ(end, 2772222);
    for (int32_t s = end; s < MUSIC_SAMPLES; ++s) ASSERT_EQ(music[s], 0x80) << s;
    int32_t low = 255, high = 0;
    for (int32_t s = 0; s < end; ++s) {
        low = music[s] < low ? music[s] : low;
        high = music[s] > high ? music[s] : high;
    }
    // Headroom: the extremes of eight bits are never reached.
    EXPECT_GT(low, 4);
    EXPECT_LT(high, 251);
    // Loud in the middle, faded out at the end.
    EXPECT_GT(rms(music, sample_of(1806), sample_of(2406)), 10.0);
    EXPECT_LT(rms(music, end - static_cast<int32_t>(0.25 * RATE), end), 1.0);
}

TEST_F(MusicTest, EveryCutOfThePictureLandsOnAnAccent) {
    // The title changes, the closing texts and every entry's start in the program's own script,
    // in sixtieths of a second.
    std::vector<std::pair<int32_t, std::string>> cuts = {
        {EMBLEM_DROP_FRAME, "the emblem's drop"}, {first_text_frame(), "the first opening text"},
        {SECOND_TEXT_FRAME, "the second text"},   {THIRD_TEXT_FRAME, "the third text"},
        {SEE_YOU_TEXT_FRAME, "the see-you text"}, {LAST_TEXT_FRAME, "the last text"}};
    for (const TimelineEntry &e : TIMELINE) {
        const Effect *effect = effect_for_kind(e.kind);
        cuts.push_back(
            {show_frame_of(e.start), std::string("the entry of ") + (effect ? effect->label : "?")});
    }
    const int32_t window = static_cast<int32_t>(0.04 * RATE);
    for (const auto &[frames, what] : cuts) {
        const int32_t at = sample_of(frames);
        const double before = rms(music, at - window, at);
        const double after = rms(music, at, at + window);
        EXPECT_GT(after, 1.6 * before + 2.0) << "the cut at " << frames / 60.0 << " s, " << what
                                             << ", lands on no accent: start a section of the music there "
                                                "(tools/bake/music.cpp)";
    }
    // The very first sample already sounds the opening hit.
    EXPECT_GT(rms(music, 0, window), 10.0);
}

TEST_F(MusicTest, SameSourceSameBytes) {
    // The baker sits beside the archive it made; baking again gives the same soundtrack.
    std::string archive = SKALDO_ARCHIVE_FILE;
    std::string baker = archive.substr(0, archive.rfind('/') + 1) + "skaldo_bake";
    std::string dir = make_temp_dir();
    ProgramRun run = run_command(dir, "'" + baker + "' archive again.q9");
    ASSERT_EQ(run.status, 0) << run.err;
    Bytes shipped(music, music + MUSIC_SAMPLES);
    ASSERT_TRUE(archive_open((dir + "/again.q9").c_str()));
    int32_t length = 0;
    const uint8_t *again = chunk_load("music", &length);
    ASSERT_EQ(length, MUSIC_SAMPLES);
    EXPECT_EQ(std::memcmp(again, shipped.data(), MUSIC_SAMPLES), 0);
}

} // namespace
