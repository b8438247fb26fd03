// Tests of the Voxel flight: camera replay, letterbox, time edge cases and hostile chunks.
#include "archive/archive.h"
#include "effects/voxel_internal.h"
#include "tests/support/layers.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <climits>
#include <vector>

namespace {

// Every test here reads its frames through this helper, so a layer from it reflects the camera and
// chunk state in effect at the call.
Layer render_at(double t) {
    return drawn_layer(voxel_render, t);
}

// Each test reopens the shipped archive, rebuilds the shared tables and reruns voxel_precalc
// before it starts, and TearDown closes the archive after it.
class VoxelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The archive is opened first because voxel_precalc reads the "voxel" chunk from it.
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        build_shared_tables();
        voxel_precalc();
    }
    void TearDown() override { archive_close(); }
};

// Opens an archive holding only the given "voxel" chunk.
void open_voxel_fixture(const Bytes &chunk) {
    ASSERT_TRUE(open_test_archive({{"voxel", chunk}}));
}

// The chunk holds count and slope, then `records` copies of one four-field record, then 1024 wave
// entries all equal to wave. count and records are separate so a header can claim more records
// than follow, as count 128 with 127 records does.
Bytes voxel_chunk(int32_t count, int32_t slope, int32_t records, int32_t distance, int32_t step, int32_t base,
                  int32_t shade, int16_t wave) {
    Bytes b;
    put_i32(b, count);
    put_i32(b, slope);
    for (int32_t k = 0; k < records; ++k) {
        put_i32(b, distance);
        put_i32(b, step);
        put_i32(b, base);
        put_i32(b, shade);
    }
    for (int32_t i = 0; i < 1024; ++i) put_i16(b, wave);
    return b;
}

TEST_F(VoxelTest, FirstFrameCastsFromTheOriginOverTerrain) {
    int32_t u = -1, v = -1;
    // u and v start at -1, so the check fails if the call leaves them unwritten.
    voxel_ray_origin(0.0, &u, &v);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    // One step later the rays start where the first step ended.
    voxel_ray_origin(1.0 / 35.0 + 1e-9, &u, &v);
    EXPECT_NE(u | v, 0);

    Layer frame = render_at(0.0);
    int lit_bottom = 0;
    // Row 191 is the last row of the view (rows 52 to 191), so the terrain must reach it across
    // all columns. Row 52, the first row of the view, must be black sky.
    for (int x = 0; x < SCREEN_WIDTH; ++x) lit_bottom += frame[191 * SCREEN_WIDTH + x] != 0;
    EXPECT_EQ(lit_bottom, SCREEN_WIDTH) << "the ground fills the bottom row of the view";
    for (int x = 0; x < SCREEN_WIDTH; ++x) EXPECT_EQ(frame[52 * SCREEN_WIDTH + x], 0u) << "sky at x " << x;
}

// Rendering later times and then 0 before returning to 5 checks that a frame depends only on t and
// not on the renders before it. The matching ray origin shows that the camera position is
// replayed, not just the picture.
TEST_F(VoxelTest, GoingBackInTimeReplaysTheCamera) {
    Layer direct = render_at(5.0);
    int32_t u5, v5;
    voxel_ray_origin(5.0, &u5, &v5);
    render_at(10.0);
    EXPECT_EQ(render_at(5.0), direct);
    render_at(7.3);
    render_at(0.0);
    EXPECT_EQ(render_at(5.0), direct);
    int32_t u, v;
    voxel_ray_origin(5.0, &u, &v);
    EXPECT_EQ(u, u5);
    EXPECT_EQ(v, v5);
    EXPECT_NE(render_at(5.5), direct) << "the camera moves";
}

TEST_F(VoxelTest, LetterboxedAndDoubledColumns) {
    for (double t : {0.0, 2.0, 5.0, 9.85, 11.35}) {
        Layer frame = render_at(t);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                PackedPixel p = frame[y * SCREEN_WIDTH + x];
                ASSERT_EQ(p & ~LANE_VALUE_MASK, 0u) << "clean pixel, t " << t;
                if (y < 52 || y >= 192) {
                    ASSERT_EQ(p, 0u) << "letterbox at y " << y << ", t " << t;
                }
                // Each odd column must equal the even column to its left, so the view is made of
                // pixel pairs.
                if (x % 2 == 1) {
                    ASSERT_EQ(p, frame[y * SCREEN_WIDTH + x - 1]) << "x " << x << " y " << y;
                }
            }
    }
}

TEST_F(VoxelTest, NegativeTimeRendersLikeZero) {
    Layer zero = render_at(0.0);
    render_at(4.0);
    // -1e300 lies far outside any integer range, yet it must render exactly as t = 0 does.
    EXPECT_EQ(render_at(-0.5), zero);
    EXPECT_EQ(render_at(-1e300), zero);
}

TEST(VoxelChunk, MalformedChunkIsFatal) {
    const Bytes cases[] = {
        Bytes(10, 0),                                         // shorter than the header and wave table
        voxel_chunk(-1, -332800, 0, 0, 1, -256, 140, 0),      // negative record count
        voxel_chunk(128, -332800, 127, 0, 1, -256, 140, 0),   // count beyond the records present
        voxel_chunk(INT_MAX, -332800, 1, 0, 1, -256, 140, 0), // absurd count
    };
    for (const Bytes &chunk : cases) {
        open_voxel_fixture(chunk);
        // EXPECT_EXIT runs voxel_precalc in a child process, so each case can end with status 1
        // while the test carries on.
        EXPECT_EXIT(voxel_precalc(), ::testing::ExitedWithCode(1), "bad data: voxel");
        archive_close();
    }
}

TEST(VoxelChunk, HostileRecordsStayInsideTheLayer) {
    // Extreme values must neither hang the cast (a zero distance never lifts the ray), nor
    // overflow, nor draw outside the view.
    const Bytes cases[] = {
        voxel_chunk(128, INT_MIN, 128, 0, INT_MAX, INT_MAX, INT_MIN, INT16_MAX),
        voxel_chunk(128, INT_MAX, 128, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT16_MIN),
        voxel_chunk(3, 0, 3, -5, -7, 100, 3, 1000),
        voxel_chunk(0, 0, 0, 0, 0, 0, 0, 0),
    };
    for (const Bytes &chunk : cases) {
        open_voxel_fixture(chunk);
        // Only the letterbox and the lane bits are checked, not what the view shows. The
        // zero-count case has no records at all.
        voxel_precalc();
        for (double t : {0.0, 3.0}) {
            Layer frame = render_at(t);
            for (int i = 0; i < SCREEN_PIXELS; ++i) {
                int y = i / SCREEN_WIDTH;
                if (y < 52 || y >= 192) {
                    ASSERT_EQ(frame[i], 0u);
                }
                ASSERT_EQ(frame[i] & ~LANE_VALUE_MASK, 0u);
            }
        }
        // Closing after each case means the next open_voxel_fixture starts with no archive open.
        archive_close();
    }
}

// Writes frames to /tmp for looking at them: --gtest_also_run_disabled_tests.
TEST_F(VoxelTest, DISABLED_WritePictures) {
    for (double t : {0.0, 2.0, 5.0, 9.0}) {
        write_layer_ppm("/tmp/voxel_" + std::to_string(static_cast<int>(t)) + ".ppm", render_at(t));
    }
}

} // namespace
