// The scene palettes made from the show's frames: nearest entries, exact small scenes, the same bytes again.
#include "archive/archive.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "tools/bake/palettes/palettes.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

Palette palette_of_scene(const uint8_t *chunk, int s) {
    Palette p;
    std::memcpy(p.data(), chunk + s * SCENE_PALETTE_BYTES, p.size());
    return p;
}

std::vector<Lab> entry_labs(const Palette &p) {
    std::vector<Lab> labs;
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        labs.push_back(dac_to_lab(p[3 * i], p[3 * i + 1], p[3 * i + 2]));
    return labs;
}

TEST(ScenePalettes, TheBakedInverseTablesNameANearestEntry) {
    ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    int32_t length = 0;
    const uint8_t *chunk = chunk_load("pal", &length);
    ASSERT_EQ(length, PAL_CHUNK_BYTES);
    for (int s = 0; s < SCENE_COUNT; ++s) {
        const std::vector<Lab> entries = entry_labs(palette_of_scene(chunk, s));
        const uint8_t *table = chunk + SCENE_COUNT * SCENE_PALETTE_BYTES + s * INVERSE_TABLE_BYTES;
        // A spread of colours over the whole cube, its corners included, against all 256 entries.
        for (int k = 0; k <= 1200; ++k) {
            const int c = k == 1200 ? COLOR15_COUNT - 1 : (k * 7919) % COLOR15_COUNT;
            const Lab want = color15_to_lab(c);
            float best = lab_distance2(entries[0], want);
            for (const Lab &e : entries) best = std::min(best, lab_distance2(e, want));
            ASSERT_EQ(lab_distance2(entries[table[c]], want), best) << "scene " << s << " colour " << c;
        }
    }
    archive_close();
}

TEST(ScenePalettes, AtMost256ColoursAreShownExactly) {
    // Scenes of a few colours and of 256, with counts far apart, so no rare colour may be merged
    // into a heavy one; with and without black, which a palette keeps wherever it has room.
    struct Case {
        int count;
        bool black;
    };
    for (const Case &k : {Case{1, true}, Case{40, false}, Case{256, true}, Case{256, false}}) {
        SCOPED_TRACE(testing::Message() << k.count << " colours, black " << k.black);
        ColorHistogram h(COLOR15_COUNT, 0);
        uint32_t state = 12345;
        if (k.black) h[0] = 5000000;
        for (int n = k.black ? 1 : 0; n < k.count;) {
            state = state * 1664525u + 1013904223u;
            const int c = static_cast<int>(state >> 17);
            if (c == 0 || h[c] != 0) continue;
            h[c] = 1 + (state & 0xFFFF) * (state & 0x3F);
            ++n;
        }
        SceneReport report;
        const Palette p = choose_scene_palette(h, report);
        EXPECT_EQ(report.distinct, k.count);
        EXPECT_EQ(report.error[report.chosen].delta_e, 0.0);
        EXPECT_EQ(report.error[report.chosen].rms_rgb, 0.0);
        InverseTable table(COLOR15_COUNT);
        build_inverse_table(p, table.data());
        for (int c = 0; c < COLOR15_COUNT; ++c) {
            if (h[c] == 0 && (c != 0 || k.count == 256)) continue;
            const int i = table[c];
            ASSERT_EQ(p[3 * i + 0], level_to_dac(c >> 10)) << c;
            ASSERT_EQ(p[3 * i + 1], level_to_dac((c >> 5) & 31)) << c;
            ASSERT_EQ(p[3 * i + 2], level_to_dac(c & 31)) << c;
        }
    }
}

TEST(ScenePalettes, TheColoursCountedAreTheColoursTheQuantizerMaps) {
    build_dither_tables();
    uint32_t state = 99;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        state = state * 1664525u + 1013904223u;
        layer_a[i] = pack_lanes(state & 0xFF, (state >> 8) & 0xFF, (state >> 16) & 0xFF);
        layer_b[i] = pack_lanes((state >> 24) & 0xFF, (state >> 3) & 0x7F, 0);
    }
    // A table that names the colour's low byte and high bits apart.
    std::vector<uint8_t> table(INVERSE_TABLE_BYTES);
    for (int c = 0; c < INVERSE_TABLE_BYTES; ++c) table[c] = static_cast<uint8_t>(c ^ (c >> 8));
    static uint16_t colors[SCREEN_PIXELS];
    dither_frame_colors(colors);
    quantize_frame(table.data());
    for (int i = 0; i < SCREEN_PIXELS; ++i) ASSERT_EQ(indexed_frame[i], table[colors[i]]) << i;
}

TEST(ScenePalettes, BakingAgainGivesTheSameBytes) {
    // The archive was baked by the build's own run of the baker; this is a second run.
    ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    int32_t length = 0;
    const uint8_t *baked = chunk_load("pal", &length);
    ASSERT_EQ(length, PAL_CHUNK_BYTES);
    const std::vector<uint8_t> built(baked, baked + length);
    SceneReport reports[SCENE_COUNT];
    const std::vector<uint8_t> again = bake_scene_palettes(reports);
    EXPECT_TRUE(again == built);
    // Frames no more than 1/30 s apart over each scene.
    for (const SceneReport &r : reports) EXPECT_LE((r.end - r.start) / r.frames, SAMPLE_STEP);
    archive_close();
}

} // namespace
