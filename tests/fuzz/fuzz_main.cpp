// One libFuzzer program per target: SKALDO_FUZZ_TARGET names which.
#include "tests/fuzz/targets.h"
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const FuzzTarget *target = fuzz_target(SKALDO_FUZZ_TARGET);
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", SKALDO_FUZZ_TARGET);
        std::abort();
    }
    return target->run(data, size);
}
