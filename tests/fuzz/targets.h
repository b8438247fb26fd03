// The fuzz targets: one per untrusted entry of the program. The libFuzzer program and the replay
// test call the same entry points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Effect;

struct FuzzTarget {
    // The chunk it feeds (the name the archive knows it by), or the other input it reads.
    const char *name;
    // Feeds size bytes to the real loading code; null for a map chunk, which fuzz_run feeds to its
    // effect. An orderly rejection (the fatal path's "bad data: NAME" and the like) is caught there
    // and is a correct outcome; anything else the sanitizers see is a finding.
    int (*run)(const uint8_t *data, size_t size);
    const Effect *map; // the effect whose map chunk name is (null otherwise)
    bool seeded;       // the baked chunk called name seeds its corpus
    int32_t max_len;   // the longest input libFuzzer is to make (0: its own default)
};

// Every target, built once: the archive, the command line and BLASTER, then each chunk.
const std::vector<FuzzTarget> &fuzz_targets();

// The target called name, or null.
const FuzzTarget *fuzz_target(const char *name);

// Runs target on size bytes of data.
int fuzz_run(const FuzzTarget &target, const uint8_t *data, size_t size);
