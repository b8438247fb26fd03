// The libFuzzer program of every target. --target=NAME picks the one it runs (libFuzzer passes
// over flags that start with "--"); --list prints every target, one a line: its name, 1 when the
// baked chunk of that name seeds it (else 0), and the longest input it wants (0: libFuzzer's own).
#include "tests/fuzz/targets.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzTarget *chosen = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    constexpr char TARGET_FLAG[] = "--target=";
    for (int i = 1; i < *argc; ++i) {
        const char *arg = (*argv)[i];
        if (std::strcmp(arg, "--list") == 0) {
            for (const FuzzTarget &t : fuzz_targets())
                std::printf("%s %d %d\n", t.name, t.seeded ? 1 : 0, static_cast<int>(t.max_len));
            std::exit(0);
        }
        if (std::strncmp(arg, TARGET_FLAG, sizeof TARGET_FLAG - 1) == 0) {
            chosen = fuzz_target(arg + sizeof TARGET_FLAG - 1);
            if (!chosen) {
                std::fprintf(stderr, "skaldo_fuzz: no target %s (--list lists them)\n",
                             arg + sizeof TARGET_FLAG - 1);
                std::exit(1);
            }
        }
    }
    if (!chosen) {
        std::fprintf(stderr, "skaldo_fuzz: name a target with --target=NAME (--list lists them)\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz_run(*chosen, data, size);
}
