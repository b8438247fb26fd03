// The frame driver: the program's own loop, or the platform's where a backend owns the loop.
#include "devices/display.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// A run that stops after three frames and logs each call.
struct FrameRun {
    std::string log;
    int frames = 0;
};

bool step(void *context) {
    FrameRun *run = static_cast<FrameRun *>(context);
    run->log += 's';
    return ++run->frames < 3;
}

int finish(void *context) {
    static_cast<FrameRun *>(context)->log += 'f';
    return 7;
}

// A page-like backend: it takes the loop over and drives it from its own callbacks.
bool (*platform_step)(void *) = nullptr;
int (*platform_finish)(void *) = nullptr;
void *platform_context = nullptr;
void take_over(bool (*s)(void *), int (*f)(void *), void *context) {
    platform_step = s;
    platform_finish = f;
    platform_context = context;
}

TEST(Frames, TheProgramLoopsUntilTheStepSaysStopThenFinishesOnce) {
    devices_select(null_display_backend());
    FrameRun run;
    EXPECT_EQ(run_frames(step, finish, &run), 7) << "the finish gives the exit status";
    EXPECT_EQ(run.log, "sssf");
}

TEST(Frames, ABackendThatOwnsTheLoopGetsTheStepAndTheFinish) {
    DisplayBackend page = *null_display_backend();
    page.run_frames = take_over;
    devices_select(&page);
    FrameRun run;
    run_frames(step, finish, &run);
    EXPECT_EQ(run.log, "") << "nothing runs until the platform calls back";
    while (platform_step(platform_context)) {
    }
    EXPECT_EQ(platform_finish(platform_context), 7);
    EXPECT_EQ(run.log, "sssf");
    devices_select(nullptr);
}

} // namespace
