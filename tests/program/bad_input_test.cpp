// Hostile archives against the loaders: each is refused with one line and exit status 1, before
// it can make the program allocate or read what it claims.
#include "archive/archive.h"
#include "archive/chunk_reader.h"
#include "effects/objects_internal.h"
#include "effects/voxel_internal.h"
#include "pipeline/quantizer.h"
#include "pipeline/titles.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>

namespace {

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override { build_shared_tables(); }
    void TearDown() override { archive_close(); }
    std::string dir = make_temp_dir();
};

// A chunk one byte longer than its format can need is bad data, however the file holds it: the
// bytes are a hole of zeros, which most loaders would otherwise read as a valid empty chunk.
TEST_F(BadInput, ChunksLongerThanTheirFormatCanNeedAreRefused) {
    const Bytes no_records(4, 0);
    const struct {
        const char *name;
        int64_t max_length;
        std::vector<ChunkData> before;
        void (*load)();
    } cases[] = {
        {"pal", PAL_CHUNK_BYTES, {}, load_scene_palettes},
        {"texts", TEXTS_MAX_BYTES, {}, load_text_sprites},
        {"images", IMAGES_MAX_BYTES, {}, load_title_assets},
        {"typers", TYPERS_MAX_BYTES, {{"images", no_records}}, load_title_assets},
        {"kw_bg", 65536, {}, objects_precalc},
        {"voxel", VOXEL_MAX_BYTES, {}, voxel_precalc},
    };
    for (const auto &c : cases) {
        const std::string path = dir + "/" + c.name + ".q9";
        ASSERT_TRUE(
            write_sparse_archive(path, c.before, c.name, static_cast<uint32_t>(c.max_length + 1), {}));
        ASSERT_TRUE(archive_open(path.c_str()));
        EXPECT_EXIT(c.load(), ::testing::ExitedWithCode(1), std::string("^bad data: ") + c.name + "\n$");
    }
}

TEST_F(BadInput, PaletteColoursAboveTheDacsRangeAreRefused) {
    Bytes pal(PAL_CHUNK_BYTES, 63);
    ASSERT_TRUE(open_test_archive({{"pal", pal}}));
    load_scene_palettes();
    EXPECT_EQ(scene_palettes[0], 63);
    pal[(SCENE_COUNT - 1) * SCENE_PALETTE_BYTES + 767] = 64;
    ASSERT_TRUE(open_test_archive({{"pal", pal}}));
    EXPECT_EXIT(load_scene_palettes(), ::testing::ExitedWithCode(1), "^bad data: pal\n$");
}

TEST_F(BadInput, StoredLengthsBeyondTwoGigabytesAreClamped) {
    const std::string path = dir + "/huge.q9";
    ASSERT_TRUE(write_sparse_archive(path, {}, "huge", 0x80000010u, {}));
    ASSERT_TRUE(archive_open(path.c_str()));
    EXPECT_EQ(chunk_length("huge"), INT32_MAX);
    EXPECT_EQ(chunk_stored_length("huge"), INT32_MAX);
}

} // namespace
