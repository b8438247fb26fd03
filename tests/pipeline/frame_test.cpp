// The frame routine: which scene's table and palette a frame uses, and when it waits for the retrace.
#include "archive/archive.h"
#include "devices/display.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

int retraces = 0;
int frames_shown = 0;
bool counting_set_mode(int) {
    return true;
}
void counting_wait_retrace() {
    ++retraces;
}
void counting_show(const uint8_t *, const uint8_t *) {
    ++frames_shown;
}
double frozen_clock() {
    return 0.0;
}
void no_pump() {}
const DisplayBackend COUNTING_BACKEND = {"counting",    counting_set_mode, counting_wait_retrace,
                                         counting_show, frozen_clock,      false,
                                         no_pump,       nullptr,           nullptr};

// A palette chunk in which every colour of scene s maps to index 100 + s, whatever the picture,
// and palette s is recognisable by its first bytes.
std::vector<uint8_t> pal_chunk;

class FrameTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        precalculate_all();
        pal_chunk.assign(PAL_CHUNK_BYTES, 0);
        for (int s = 0; s < SCENE_COUNT; ++s) {
            std::memset(pal_chunk.data() + s * SCENE_PALETTE_BYTES, s, SCENE_PALETTE_BYTES);
            std::memset(pal_chunk.data() + SCENE_COUNT * SCENE_PALETTE_BYTES + s * INVERSE_TABLE_BYTES,
                        100 + s, INVERSE_TABLE_BYTES);
        }
        scene_palettes = pal_chunk.data();
        inverse_tables = pal_chunk.data() + SCENE_COUNT * SCENE_PALETTE_BYTES;
        devices_select(&COUNTING_BACKEND);
        set_video_mode(VIDEO_MODE_GRAPHICS);
    }
    static void TearDownTestSuite() {
        devices_select(nullptr);
        archive_close();
    }
};

bool frame_is(uint8_t index) {
    const uint8_t *shown = read_shown_frame();
    for (int i = 0; i < SCREEN_PIXELS; ++i)
        if (shown[i] != index) return false;
    return true;
}

bool palette_is(uint8_t value) {
    uint8_t palette[PALETTE_BYTES];
    read_palette(palette);
    for (uint8_t v : palette)
        if (v != value) return false;
    return true;
}

TEST_F(FrameTest, PaletteChangesWaitForTheRetraceAndOtherFramesOnlyWithVsync) {
    // t, vsync; then the retraces expected, the palette now shown and the current palette after.
    const struct {
        double t;
        bool vsync;
        int retraces;
        int scene;
    } frames[] = {
        {1.0, false, 1, 0},   {2.0, false, 0, 0},  {3.0, true, 1, 0},     {6.32, false, 1, 1},
        {20.2, false, 1, 2},  {25.0, false, 0, 2}, {30.05, false, 1, 3},  {31.0, true, 1, 3},
        {31.55, false, 1, 4}, {6.0, false, 1, 0},  {101.6, false, 1, 18}, {124.7, true, 1, 18},
    };
    int current = -1;
    for (const auto &f : frames) {
        SCOPED_TRACE(f.t);
        retraces = 0;
        const int shown_before = frames_shown;
        render_frame(f.t, &current, f.vsync, {});
        EXPECT_EQ(retraces, f.retraces);
        EXPECT_EQ(frames_shown, shown_before + 1);
        EXPECT_EQ(current, f.scene);
        EXPECT_TRUE(palette_is(static_cast<uint8_t>(f.scene)));
        EXPECT_TRUE(frame_is(static_cast<uint8_t>(100 + f.scene)));
    }
}

TEST_F(FrameTest, AFrameOfTheSameSceneLeavesThePaletteAlone) {
    int current = -1;
    render_frame(10.0, &current, false, {});
    ASSERT_EQ(current, 1);
    // Were the palette uploaded again, the changed bytes would show.
    pal_chunk[1 * SCENE_PALETTE_BYTES] = 63;
    render_frame(11.0, &current, true, {});
    EXPECT_TRUE(palette_is(1));
    pal_chunk[1 * SCENE_PALETTE_BYTES] = 1;
}

} // namespace
