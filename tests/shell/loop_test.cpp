// The demo loop driven by a test clock and key queue: end, limit, keys, pause, laps, detail.
#include "devices/display_internal.h"
#include "devices/viewer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <vector>

namespace {

// What the fake renderer saw, and the keys it types before given frames.
struct Script {
    std::vector<double> times;
    std::vector<bool> vsyncs;
    std::vector<int32_t> details;
    std::map<int, std::vector<int>> keys_at_frame; // pushed while drawing that frame (1-based)
    std::function<void(int)> at_frame;
};
Script *script = nullptr;

void fake_render(double t, int *current_palette, bool vsync, const RenderSettings &settings) {
    script->times.push_back(t);
    script->vsyncs.push_back(vsync);
    script->details.push_back(settings.detail);
    *current_palette = 0;
    int frame = static_cast<int>(script->times.size());
    for (int k : script->keys_at_frame[frame]) devices_push_key(k);
    if (script->at_frame) script->at_frame(frame);
}

class LoopTest : public ::testing::Test {
  protected:
    Script s;
    void SetUp() override {
        devices_select(null_display_backend());
        while (read_key() != KEY_NONE) {
        }
        script = &s;
        audio_clock_active = 0;
    }
    void TearDown() override {
        null_clock_release();
        script = nullptr;
    }
    PlayStatistics play(Options &o, double step) {
        null_clock_drive(1000.0, step);
        return run_demo_loop(o, false, fake_render);
    }
};

TEST_F(LoopTest, EndsAtTheEndOfTheShow) {
    Options o;
    PlayStatistics st = play(o, 0.5); // two clock readings per pass: 1 s of show per frame
    EXPECT_EQ(st.quit_reason, 0);
    ASSERT_FALSE(s.times.empty());
    EXPECT_EQ(s.times.front(), 0.5);
    EXPECT_LT(s.times.back(), DEMO_LENGTH);
    EXPECT_GT(s.times.back(), DEMO_LENGTH - 1.01);
    EXPECT_EQ(st.frames, static_cast<int>(s.times.size()));
    EXPECT_EQ(st.demo_time, s.times.back());
    EXPECT_EQ(st.lap_index, 0);
}

TEST_F(LoopTest, RunTimeLimitEndsThePlay) {
    Options o;
    o.run_for = 10.0;
    PlayStatistics st = play(o, 0.25);
    EXPECT_EQ(st.quit_reason, 2);
    EXPECT_GT(st.wall, 10.0);
    EXPECT_LT(st.wall, 11.5);
}

TEST_F(LoopTest, EscQuitsAndTheRestOfThePassIsStillHandled) {
    s.keys_at_frame[3] = {0, 224, KEY_ESC, 'L', 'v'};
    Options o;
    PlayStatistics st = play(o, 0.01);
    EXPECT_EQ(st.quit_reason, 1);
    EXPECT_EQ(st.frames, 3);
    EXPECT_TRUE(o.loop) << "L after Esc in the same pass toggles looping";
    EXPECT_TRUE(o.vsync);
}

TEST_F(LoopTest, VTogglesWaitingForTheRetrace) {
    s.keys_at_frame[2] = {'V'};
    s.keys_at_frame[4] = {'v'};
    s.keys_at_frame[5] = {KEY_ESC};
    Options o;
    play(o, 0.01);
    EXPECT_EQ(s.vsyncs, (std::vector<bool>{false, false, true, true, false}));
}

TEST_F(LoopTest, SpaceFreezesAndResumesTheDemoTime) {
    s.keys_at_frame[2] = {KEY_SPACE};
    s.keys_at_frame[6] = {KEY_SPACE};
    s.keys_at_frame[8] = {KEY_ESC};
    Options o;
    play(o, 1.0);
    ASSERT_EQ(s.times.size(), 8u);
    // Paused after frame 2 at the clock reading taken when Space was handled.
    double frozen = s.times[2];
    EXPECT_GT(frozen, s.times[1]);
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(s.times[i], frozen);
    // Resumed after frame 6: play continues from the frozen time, not from the wall clock.
    EXPECT_GT(s.times[6], frozen);
    EXPECT_LT(s.times[6], frozen + 5.0);
}

TEST_F(LoopTest, PauseDoesNotStopTheRunTimeLimit) {
    s.keys_at_frame[1] = {KEY_SPACE};
    Options o;
    o.run_for = 5.0;
    PlayStatistics st = play(o, 0.5);
    EXPECT_EQ(st.quit_reason, 2);
    for (size_t i = 1; i < s.times.size(); ++i) EXPECT_EQ(s.times[i], s.times[1]);
}

TEST_F(LoopTest, LoopingWrapsTheTimeAndCountsLaps) {
    Options o;
    o.loop = true;
    s.at_frame = [](int) {
        if (script->times.size() >= 2 && script->times.back() < script->times[script->times.size() - 2])
            devices_push_key(KEY_ESC); // stop at the first frame of the second lap
    };
    PlayStatistics st = play(o, 3.0);
    EXPECT_EQ(st.quit_reason, 1);
    EXPECT_EQ(st.lap_index, 1);
    EXPECT_LT(s.times.back(), 6.01);
    EXPECT_GE(s.times.back(), 0.0);
}

TEST_F(LoopTest, TurningLoopingOffInALaterLapEndsTheShow) {
    Options o;
    o.loop = true;
    s.at_frame = [](int) {
        if (script->times.size() >= 2 && script->times.back() < script->times[script->times.size() - 2])
            devices_push_key('l');
    };
    PlayStatistics st = play(o, 3.0);
    EXPECT_EQ(st.quit_reason, 0);
    EXPECT_EQ(st.lap_index, 1);
    EXPECT_FALSE(o.loop);
}

TEST_F(LoopTest, DetailFollowsTheFrameTimeWithHysteresis) {
    // Slow frames (0.15 s per pass) reduce detail; fast frames (0.02 s) restore it.
    s.at_frame = [](int frame) {
        if (frame == 30) null_clock_drive(read_timer_clock(), 0.01);
        if (frame == 60) devices_push_key(KEY_ESC);
    };
    Options o;
    play(o, 0.075);
    const std::vector<int32_t> &detail = s.details;
    ASSERT_EQ(detail.size(), 60u);
    EXPECT_EQ(detail[0], 0);
    EXPECT_EQ(detail[29], 1);
    EXPECT_EQ(detail[59], 0);
    // Between the thresholds the level is kept: it does not drop back on the first fast frame.
    EXPECT_EQ(detail[31], 1);
}

TEST_F(LoopTest, FixedDetailIgnoresTheFrameTime) {
    for (int override_value : {-1, +1}) {
        s.details.clear();
        Options o;
        o.detail_override = override_value;
        o.run_for = 20.0;
        play(o, 0.5);
        ASSERT_FALSE(s.details.empty());
        for (int32_t d : s.details) EXPECT_EQ(d, override_value == -1 ? 1 : 0);
    }
}

TEST_F(LoopTest, StartTimeAndJumpsLandOnExactTimes) {
    s.keys_at_frame[1] = {KEY_RIGHT};
    s.keys_at_frame[2] = {KEY_LEFT};
    s.keys_at_frame[3] = {KEY_PAGE_DOWN};
    s.keys_at_frame[4] = {KEY_PAGE_UP};
    s.keys_at_frame[5] = {KEY_PAGE_UP};
    s.keys_at_frame[6] = {KEY_LEFT};
    s.keys_at_frame[8] = {KEY_ESC};
    Options o;
    o.from = 40.0;
    PlayStatistics st = play(o, 0.01);
    ASSERT_EQ(s.times.size(), 8u);
    EXPECT_EQ(s.times[0], 40.0);
    EXPECT_EQ(s.times[1], 45.0);
    EXPECT_EQ(s.times[2], 40.0);
    EXPECT_EQ(s.times[3], SCENE_BOUNDS[6]); // the next scene: Nebula and Fire clouds
    EXPECT_EQ(s.times[4], SCENE_BOUNDS[5]); // just past a start: the scene before
    EXPECT_EQ(s.times[5], SCENE_BOUNDS[4]);
    EXPECT_EQ(s.times[6], SCENE_BOUNDS[4] - 5.0);
    EXPECT_GT(s.times[7], s.times[6]);
    EXPECT_LT(s.times[7], s.times[6] + 0.1);
    // The jumps are no play time.
    EXPECT_LT(st.wall, 0.5);
}

TEST_F(LoopTest, AJumpPastTheEndEndsTheLap) {
    for (bool loop : {false, true}) {
        s.times.clear();
        s.keys_at_frame.clear();
        s.keys_at_frame[1] = {KEY_RIGHT};
        s.keys_at_frame[2] = {KEY_ESC};
        Options o;
        o.from = 122.0;
        o.loop = loop;
        PlayStatistics st = play(o, 0.01);
        if (!loop) {
            EXPECT_EQ(st.quit_reason, 0);
            EXPECT_EQ(s.times.size(), 1u);
        } else {
            ASSERT_EQ(s.times.size(), 2u);
            EXPECT_EQ(s.times[1], 0.0);
            EXPECT_EQ(st.lap_index, 1);
        }
    }
}

TEST_F(LoopTest, JumpsWhilePausedStayPaused) {
    s.keys_at_frame[1] = {KEY_SPACE};
    s.keys_at_frame[2] = {KEY_RIGHT};
    s.keys_at_frame[5] = {KEY_ESC};
    Options o;
    o.from = 10.0;
    play(o, 0.25);
    ASSERT_EQ(s.times.size(), 5u);
    const double paused_at = s.times[1]; // drawn after Space, jumped from after it was drawn
    EXPECT_GT(paused_at, 10.0);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(s.times[i], paused_at + 5.0);
}

// A page's position bar: what it was told after each frame, and the seeks it asks for.
struct Seen {
    double t;
    bool paused;
};
std::vector<Seen> seen;
double pending_seek = -1.0;
void viewer_position(double t, bool paused) {
    seen.push_back({t, paused});
}
bool viewer_seek(double *t) {
    if (pending_seek < 0.0) return false;
    *t = pending_seek;
    pending_seek = -1.0;
    return true;
}
const ViewerHooks PAGE = {nullptr, viewer_position, nullptr, viewer_seek};

TEST_F(LoopTest, ThePositionBarSeesEachFrameAndItsSeeksLandExactly) {
    seen.clear();
    viewer_select(&PAGE);
    s.at_frame = [](int frame) {
        if (frame == 2) pending_seek = 70.25;
        if (frame == 4) devices_push_key(KEY_SPACE);
        if (frame == 5) pending_seek = 1000.0; // past the end: the show ends
    };
    Options o;
    o.from = 12.0;
    PlayStatistics st = play(o, 0.01);
    viewer_select(nullptr);
    EXPECT_EQ(st.quit_reason, 0);
    ASSERT_EQ(s.times.size(), 5u);
    EXPECT_EQ(s.times[0], 12.0);
    EXPECT_EQ(s.times[2], 70.25);
    EXPECT_GT(s.times[3], 70.25);
    ASSERT_EQ(seen.size(), s.times.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].t, s.times[i]);
        EXPECT_EQ(seen[i].paused, i >= 3) << i;
    }
}

} // namespace
