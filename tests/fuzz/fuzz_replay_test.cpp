// Every fuzz target's corpus replayed through the same entry points, in the normal and the
// sanitizer build: the baked chunk that seeds it, its cut and bent copies, and every input kept
// in tests/fuzz/corpus/TARGET/ (the reproducers of past findings among them).
#include "archive/archive.h"
#include "tests/fuzz/targets.h"
#include "tests/support/fixtures.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace {

Bytes baked_chunk(const char *name) {
    EXPECT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
    int32_t length = 0;
    const uint8_t *data = chunk_load(name, &length);
    Bytes chunk(data, data + length);
    archive_close();
    return chunk;
}

class FuzzReplay : public ::testing::TestWithParam<int> {};

TEST_P(FuzzReplay, SeedsAndKeptInputsRunClean) {
    const FuzzTarget &target = fuzz_targets()[GetParam()];
    auto run = [&target](const uint8_t *data, size_t size) { fuzz_run(target, data, size); };
    if (target.seeded) {
        const Bytes seed = baked_chunk(target.name);
        run(seed.data(), seed.size());
        // The seed cut short at a few places, and with a byte bent near its start and its end.
        for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, seed.size() / 2, seed.size() - 1})
            if (cut <= seed.size()) run(seed.data(), cut);
        for (size_t at : {size_t{3}, size_t{20}, seed.size() - 1}) {
            if (at >= seed.size()) continue;
            Bytes bent = seed;
            bent[at] ^= 0x80;
            run(bent.data(), bent.size());
        }
    }
    const std::filesystem::path dir =
        std::filesystem::path(SKALDO_SOURCE_DIR) / "tests/fuzz/corpus" / target.name;
    if (!std::filesystem::is_directory(dir)) return;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        Bytes input;
        ASSERT_TRUE(read_bytes(entry.path().string(), input));
        SCOPED_TRACE(entry.path().string());
        run(input.data(), input.size());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, FuzzReplay,
                         ::testing::Range(0, static_cast<int>(fuzz_targets().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(fuzz_targets()[info.param].name);
                         });

} // namespace
