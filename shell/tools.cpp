// The measurement tools: a screenshot of any demo time, per-entry timings and frame rates.
#include "shell/tools.h"
#include "devices/display.h"
#include "effects/effects.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include <cstdio>

namespace {

// Demo seconds advanced per measured call: a 15 frames per second run.
constexpr double TOOL_STEP = 0.06666666666666667;

// Where each entry is timed from: its start to four decimals (2 s are added).
constexpr double PROF_TIMES[TIMELINE_ENTRIES] = {20.2,    30.05,   40.1333,  50.15,   60.2,   70.0667,
                                                 80.2167, 90.1833, 100.0833, 20.2,    30.05,  40.1333,
                                                 50.15,   60.2,    70.0667,  80.2167, 90.1833};
constexpr double PROF_SECONDS = 1.5;

constexpr int BENCH_WINDOWS = 12;
constexpr double BENCH_TIMES[BENCH_WINDOWS] = {3.0,  21.0, 30.1, 32.0, 42.0,  52.0,
                                               62.0, 72.0, 82.0, 92.0, 100.1, 103.0};
// Window 0 is labelled with the label table's "titles"; the scene labels follow.
const char *const BENCH_SCENE_LABELS[BENCH_WINDOWS - 1] = {
    "voxel + ifs",          "crossfades (4 fx)",    "objects + particles", "nebula + fire clouds",
    "dice + flare",         "sky + polar voxel",    "room + glenz",        "maruroom + tebbo tunnel",
    "sphere + leaf tunnel", "xfade sphere>twister", "twister + titles"};
constexpr double BENCH_SECONDS = 2.0;

// The Particles entry and its outgoing crossfade: shots inside are replayed from the state.
constexpr double PARTICLES_WINDOW_START = 30.05;
constexpr double PARTICLES_WINDOW_END = 41.7;

// Calls step for PROF_SECONDS of wall time (at least once) and writes the time per call.
template <typename Step> void time_calls(FILE *f, const char *label, Step step) {
    double start = read_demo_clock();
    int count = 0;
    double elapsed;
    for (;;) {
        elapsed = read_demo_clock() - start;
        if (elapsed >= PROF_SECONDS) break;
        step();
        ++count;
    }
    std::fprintf(f, "%-16s %6.1f ms\n", label, elapsed * 1000.0 / count);
}

} // namespace

void take_screenshot(double t) {
    if (PARTICLES_WINDOW_START < t && t < PARTICLES_WINDOW_END) {
        for (double s = PARTICLES_WINDOW_START; s < t - 0.000001; s += TOOL_STEP)
            particles_render(s - PARTICLES_WINDOW_START);
    }
    int current_palette = -1;
    render_frame(t, &current_palette, false);
    uint8_t palette[PALETTE_BYTES];
    read_palette(palette);

    FILE *f = std::fopen("SHOT.PPM", "wb");
    if (!f) return; // no writable directory: the shot is skipped
    std::fputs("P6\n320 200\n63\n", f);
    static uint8_t rgb[SCREEN_PIXELS * 3];
    const uint8_t *frame = read_shown_frame();
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const uint8_t *entry = palette + 3 * frame[i];
        rgb[3 * i + 0] = entry[0];
        rgb[3 * i + 1] = entry[1];
        rgb[3 * i + 2] = entry[2];
    }
    std::fwrite(rgb, 1, sizeof rgb, f);
    std::fclose(f);
}

void write_profile() {
    FILE *f = std::fopen("PROF.TXT", "w");
    if (!f) return;
    for (int i = 0; i < TIMELINE_ENTRIES; ++i) {
        // Each entry from 2 s into its run, 1/15 s of demo time further per call.
        double u = PROF_TIMES[i] + 2.0;
        time_calls(f, TIMELINE_LABELS[i], [i, &u] {
            render_entry(&TIMELINE[i], u, layer_a);
            u += TOOL_STEP;
        });
    }
    time_calls(f, "quantize", [] { quantize_frame(inverse_tables); });
    time_calls(f, "crossfade mix", [] { crossfade_blend(layer_a, layer_a, scratch_layer, 8); });
    time_calls(f, "copy to VGA", [] { present_frame(indexed_frame); });
    std::fclose(f);
}

void write_benchmark() {
    FILE *f = std::fopen("BENCH.TXT", "w");
    if (!f) return;
    int current_palette = -1;
    for (int w = 0; w < BENCH_WINDOWS; ++w) {
        double start = read_demo_clock();
        double t = BENCH_TIMES[w];
        int frames = 0;
        double elapsed;
        for (;;) {
            elapsed = read_demo_clock() - start;
            if (elapsed >= BENCH_SECONDS) break;
            render_frame(t, &current_palette, false);
            t += TOOL_STEP;
            ++frames;
        }
        const char *label = w == 0 ? TIMELINE_LABELS[TIMELINE_ENTRIES] : BENCH_SCENE_LABELS[w - 1];
        std::fprintf(f, "%-22s %5.1f fps\n", label, frames / elapsed);
    }
    std::fclose(f);
}
