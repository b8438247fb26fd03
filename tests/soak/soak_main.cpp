// The soak: plays the show lap after lap on the null backend, 1/60 s of demo time per frame,
// resetting the stateful effects at each lap as the demo loop does. Every lap must show the same
// frames as the first, and memory must stay flat after the first lap.
#include "archive/archive.h"
#include "devices/display.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Resident memory in bytes (Linux).
long resident_bytes() {
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * 4096;
}

// FNV-1a of the frame shown.
uint64_t shown_frame_hash() {
    uint64_t h = 14695981039346656037ull;
    const uint8_t *frame = read_shown_frame();
    for (int i = 0; i < SCREEN_PIXELS; ++i) h = (h ^ frame[i]) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char **argv) {
    const int laps = argc > 1 ? std::atoi(argv[1]) : 100;
    if (laps < 2) {
        std::fprintf(stderr, "usage: skaldo_soak LAPS (at least 2)\n");
        return 2;
    }
    if (!archive_open(SKALDO_ARCHIVE_FILE)) {
        std::fprintf(stderr, "cannot read %s\n", SKALDO_ARCHIVE_FILE);
        return 1;
    }
    load_scene_palettes();
    precalculate_all();
    devices_select(null_display_backend());
    set_video_mode(VIDEO_MODE_GRAPHICS);

    std::vector<uint64_t> first_lap;
    long memory_after_first = 0, memory_peak = 0;
    int current_palette = -1;
    for (int lap = 0; lap < laps; ++lap) {
        reset_effects_for_lap();
        size_t frame = 0;
        for (int n = 0; n / 60.0 < DEMO_LENGTH; ++n, ++frame) {
            render_frame(n / 60.0, &current_palette, false, RenderSettings{});
            const uint64_t h = shown_frame_hash();
            if (lap == 0) {
                first_lap.push_back(h);
            } else if (h != first_lap[frame]) {
                std::fprintf(stderr, "lap %d frame %zu (%.3f s) differs from the first lap\n", lap, frame,
                             n / 60.0);
                return 1;
            }
        }
        const long memory = resident_bytes();
        if (lap == 0) memory_after_first = memory;
        if (memory > memory_peak) memory_peak = memory;
        std::printf("lap %3d: %zu frames, resident %.1f MB\n", lap + 1, frame, memory / 1048576.0);
        std::fflush(stdout);
    }
    const long growth = memory_peak - memory_after_first;
    std::printf("memory after the first lap %.1f MB, peak %.1f MB, growth %ld bytes\n",
                memory_after_first / 1048576.0, memory_peak / 1048576.0, growth);
    if (growth > 1 << 20) {
        std::fprintf(stderr, "memory grew by %ld bytes after the first lap\n", growth);
        return 1;
    }
    return 0;
}
