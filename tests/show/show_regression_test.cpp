// The whole show against its recorded pictures: any change of a frame anywhere shows up here.
#include "archive/archive.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every half second, every entry start and every scene start, in playing order.
std::vector<double> regression_times() {
    std::vector<double> times;
    for (int k = 0; k * 0.5 < DEMO_LENGTH; ++k) times.push_back(k * 0.5);
    for (int i = 0; i < TIMELINE_ENTRIES; ++i) times.push_back(TIMELINE[i].start);
    for (int s = 1; s <= SCENE_COUNT; ++s) times.push_back(SCENE_BOUNDS[s]);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// FNV-1a over the two layers' lane sums: what the quantizer receives, before any palette.
uint64_t layers_hash() {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const uint32_t sum = layer_a[i] + layer_b[i];
        for (int b = 0; b < 4; ++b) {
            h ^= (sum >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(Show, EveryRecordedFrameIsUnchanged) {
    ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    precalculate_all();
    std::ostringstream got;
    for (double t : regression_times()) {
        render_layers(t, {});
        char line[64];
        std::snprintf(line, sizeof line, "%.6f %016llx\n", t, static_cast<unsigned long long>(layers_hash()));
        got << line;
    }
    if (const char *record = std::getenv("SKALDO_RECORD_SHOW")) {
        std::ofstream(record) << got.str();
        GTEST_SKIP() << "recorded into " << record;
    }
    std::ifstream f(SKALDO_SOURCE_DIR "/tests/show/show_hashes.txt");
    ASSERT_TRUE(f) << "no recorded hashes: run scripts/record-show";
    std::stringstream want;
    want << f.rdbuf();
    // Compared line by line so that a failure names the first frame that changed.
    std::istringstream g(got.str()), w(want.str());
    std::string gl, wl;
    int changed = 0;
    while (std::getline(w, wl)) {
        ASSERT_TRUE(std::getline(g, gl)) << "fewer frames than recorded";
        if (gl != wl && ++changed <= 5)
            ADD_FAILURE() << "frame changed: recorded " << wl << ", now " << gl
                          << " (for an intended change, re-record with scripts/record-show)";
    }
    EXPECT_FALSE(std::getline(g, gl)) << "more frames than recorded";
    EXPECT_EQ(changed, 0);
}

} // namespace
