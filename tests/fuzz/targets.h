// The fuzz targets: one per untrusted entry of the program. The libFuzzer programs and the replay
// test call the same entry points.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char *name;
    // Feeds size bytes to the real loading code. An orderly rejection (the fatal path's "bad
    // data: NAME" and the like) is caught here and is a correct outcome; anything else the
    // sanitizers see is a finding.
    int (*run)(const uint8_t *data, size_t size);
    // The baked chunk that seeds the target's corpus (null: no chunk).
    const char *seed_chunk;
};

extern const FuzzTarget FUZZ_TARGETS[];
extern const int FUZZ_TARGET_COUNT;

// The target called name, or null.
const FuzzTarget *fuzz_target(const char *name);
