// Every chunk the baker writes is accounted for: fuzzed, described in docs/archive.md, and freed
// after start-up when only a precalculation reads it.
#include "archive/archive.h"
#include "devices/sound.h"
#include "pipeline/effect_table.h"
#include "tests/fuzz/targets.h"
#include "tests/support/fixtures.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The names of the chunks in the shipped archive, as the baker wrote them.
std::vector<std::string> baked_chunk_names() {
    std::vector<std::string> names;
    EXPECT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    for (int i = 0; i < archive_chunk_count(); ++i) names.push_back(archive_entry(i)->name);
    archive_close();
    return names;
}

TEST(ChunkCoverage, EveryChunkHasAFuzzTarget) {
    // The soundtrack is the one chunk without structure: every byte is a sample, and the player
    // streams any length through chunk_read, which clips to what the file holds.
    for (const std::string &name : baked_chunk_names()) {
        if (name == MUSIC_CHUNK) continue;
        EXPECT_NE(fuzz_target(name.c_str()), nullptr)
            << "chunk " << name << " has no fuzz target: a map of one fixed size is named in the maps of its "
            << "effect's row (effects/NAME.cpp), a chunk of records needs a target in tests/fuzz/targets.cpp";
    }
}

TEST(ChunkCoverage, EveryChunkIsDescribedInTheArchiveFormat) {
    Bytes doc;
    ASSERT_TRUE(read_bytes(SKALDO_SOURCE_DIR "/docs/archive.md", doc));
    const std::string text(doc.begin(), doc.end());
    for (const std::string &name : baked_chunk_names())
        EXPECT_NE(text.find("\n| `" + name + "` |"), std::string::npos)
            << "chunk " << name << " is not described in docs/archive.md: give it a row in the table of "
            << "chunks, and its layout below it";
}

// True when chunk is among the row's precalc-only chunks.
bool listed_precalc_only(const Effect &effect, const char *chunk) {
    for (const char *name : effect.precalc_only_chunks)
        if (name && std::strcmp(name, chunk) == 0) return true;
    return false;
}

// The render's pictures at a few local times (from a new lap for a stateful effect).
std::vector<PackedPixel> pictures(const Effect &effect) {
    static LayerBuffer layer;
    std::vector<PackedPixel> all;
    for (double t : {0.5, 2.5, 6.0}) {
        if (effect.lap_reset) effect.lap_reset();
        effect.render(t, layer, RenderSettings{});
        all.insert(all.end(), layer, layer + SCREEN_PIXELS);
    }
    return all;
}

TEST(ChunkCoverage, PrecalcOnlyChunksAreThoseNoRenderReads) {
    // Each precalculation on a fresh archive loads the chunks it reads. Bending every byte of one
    // of them shows whether the render still reads it: a chunk the render never reads is listed as
    // precalc-only, so start-up frees it, and one it reads is not, since start-up would free it
    // from under the render.
    build_shared_tables();
    for (const Effect *effect : EFFECTS) {
        if (!effect->precalc) continue;
        SCOPED_TRACE(effect->label);
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        effect->precalc();
        const std::vector<PackedPixel> original = pictures(*effect);
        std::vector<std::string> loaded;
        for (int i = 0; i < archive_chunk_count(); ++i) {
            const ChunkEntry *entry = archive_entry(i);
            if (!entry->loaded) continue;
            loaded.push_back(entry->name);
            for (uint32_t b = 0; b < entry->length; ++b) entry->loaded[b] ^= 0xA5;
            const bool render_reads = pictures(*effect) != original;
            for (uint32_t b = 0; b < entry->length; ++b) entry->loaded[b] ^= 0xA5;
            if (render_reads) {
                EXPECT_FALSE(listed_precalc_only(*effect, entry->name))
                    << "its render reads chunk " << entry->name << ", which its row lists as precalc-only: "
                    << "start-up frees it before the show";
            } else {
                EXPECT_TRUE(listed_precalc_only(*effect, entry->name))
                    << "only its precalculation reads chunk " << entry->name
                    << ": list it among the precalc-only chunks of its row (effects/*.cpp), so start-up "
                    << "frees it";
            }
        }
        for (const char *name : effect->precalc_only_chunks) {
            if (!name) continue;
            EXPECT_NE(std::find(loaded.begin(), loaded.end(), name), loaded.end())
                << "its row lists chunk " << name << " as precalc-only, but its precalculation does not "
                << "load it";
        }
        archive_close();
    }
}

} // namespace
