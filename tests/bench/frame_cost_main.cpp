// The twelve benchmark windows frame by frame, for an instruction counter to measure (scripts/frame-cost):
// 120 frames at 1/60 s steps from each window's start, the stateful effects brought to it first.
// Prints the windows' labels and, per window, a hash of every picture it made, so that a change
// that should leave the pictures alone can be checked with the same run that measures it.
// With a window number as argument only that window plays (for a profile of one window).
#include "tests/bench/bench_show.h"
#include "pipeline/timeline.h"
#include "shell/tools.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// FNV-1a over the frame shown and both layers (the layers carry what the palette hides).
uint64_t add_to_hash(uint64_t h) {
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        h = (h ^ indexed_frame[i]) * 1099511628211ull;
        h = (h ^ layer_a[i]) * 1099511628211ull;
        h = (h ^ layer_b[i]) * 1099511628211ull;
    }
    return h;
}

} // namespace

int main(int argc, char **argv) {
    int first = 0, last = BENCH_WINDOWS - 1;
    if (argc > 1) {
        first = last = std::atoi(argv[1]);
        if (first < 0 || first >= BENCH_WINDOWS) {
            std::fprintf(stderr, "window must be 0..%d\n", BENCH_WINDOWS - 1);
            return 1;
        }
    }
    prepare_show_once();
    const RenderSettings settings{};
    std::printf("frames per window: %d\n", WINDOW_FRAMES);
    for (int w = first; w <= last; ++w) {
        const double start = bench_time(w);
        reset_effects_for_lap();
        bring_effects_to(start, settings);
        int palette = -1;
        uint64_t h = 14695981039346656037ull;
        for (int k = 0; k < WINDOW_FRAMES; ++k) {
            render_frame(start + k / 60.0, &palette, false, settings);
            h = add_to_hash(h);
        }
        std::printf("window %d: %016llx %s\n", w, static_cast<unsigned long long>(h), bench_label(w));
    }
    return 0;
}
