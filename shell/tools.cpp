// The measurement tools: a screenshot of any demo time, per-entry timings and frame rates.
#include "shell/tools.h"
#include "devices/display.h"
#include "devices/files.h"
#include "devices/viewer.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include "shell/precalc.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Where an entry starting at start is timed from: its start to four decimals (2 s are added). An
// integer over 10,000 is the double nearest to that decimal, the same as the decimal written out.
constexpr double prof_time(double start) {
    return static_cast<double>(static_cast<int64_t>(start * 10000.0 + 0.5)) / 10000.0;
}
static_assert(prof_time(2408 / 60.0) == 40.1333 && prof_time(4813 / 60.0) == 80.2167);

// Calls step for seconds of wall time (at least once) and appends the time per call. Every
// TOOL_SLICE seconds stop is asked, outside the time measured; false, nothing appended, when it
// says to stop.
template <typename Step>
bool time_calls(std::string &out, const char *label, double seconds, ToolStop stop, Step step) {
    double start = read_demo_clock();
    double asked = start;
    int count = 0;
    double elapsed;
    for (;;) {
        const double now = read_demo_clock();
        elapsed = now - start;
        if (elapsed >= seconds) break;
        if (stop && now - asked >= TOOL_SLICE) {
            if (stop()) return false;
            asked = read_demo_clock();
            start += asked - now;
        }
        step();
        ++count;
    }
    char line[64];
    std::snprintf(line, sizeof line, "%-16s %6.1f ms\n", label, elapsed * 1000.0 / count);
    out += line;
    return true;
}

} // namespace

bool report_file_allowed(const char *name) {
    std::string target, reason;
    if (file_write_target(name, &target, &reason)) return true;
    std::fprintf(stderr, "cannot write %s: %s\n", name, reason.c_str());
    return false;
}

bool write_report_file(const char *name, const void *bytes, size_t count) {
    // Written whole under a name of its own first: a full disk or an interrupted run never leaves
    // half a file under the report's name, nor destroys the one an earlier run wrote.
    std::string target, reason, temp;
    bool ok = file_write_target(name, &target, &reason) &&
              !(temp = pending_file_create(target, PROGRAM_NAME, &reason)).empty();
    if (ok) {
        FILE *f = std::fopen(temp.c_str(), "wb");
        ok = f && std::fwrite(bytes, 1, count, f) == count;
        if (f && std::fclose(f) != 0) ok = false;
    }
    if (ok) ok = pending_file_commit(target, &reason);
    if (!ok) {
        pending_file_remove();
        std::fprintf(stderr, "cannot write %s\n", name);
        return false;
    }
    return true;
}

bool take_screenshot(double t, const RenderSettings &settings) {
    bring_effects_to(t, settings);
    wait_for_frame_tables(t);
    int current_palette = -1;
    render_frame(t, &current_palette, false, settings);
    uint8_t palette[PALETTE_BYTES];
    read_palette(palette);

    static const char HEADER[] = "P6\n320 200\n63\n";
    static uint8_t ppm[sizeof HEADER - 1 + SCREEN_PIXELS * 3];
    std::memcpy(ppm, HEADER, sizeof HEADER - 1);
    uint8_t *rgb = ppm + sizeof HEADER - 1;
    const uint8_t *frame = read_shown_frame();
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        const uint8_t *entry = palette + 3 * frame[i];
        rgb[3 * i + 0] = entry[0];
        rgb[3 * i + 1] = entry[1];
        rgb[3 * i + 2] = entry[2];
    }
    return write_report_file(SHOT_FILE, ppm, sizeof ppm);
}

bool write_profile(const RenderSettings &settings, double seconds, ToolStop stop) {
    // Every entry is timed: no table may still be in the making, nor a helper take a core.
    precalc_wait_all();
    std::string out;
    for (int i = 0; i < TIMELINE_ENTRIES; ++i) {
        const Effect *effect = effect_for_kind(TIMELINE[i].kind);
        // Each entry from 2 s into its run, 1/15 s of demo time further per call.
        double u = prof_time(TIMELINE[i].start) + 2.0;
        if (!time_calls(out, effect ? effect->label : "-", seconds, stop, [i, &u, &settings] {
                render_entry(&TIMELINE[i], u, layer_a, settings);
                u += TOOL_STEP;
            }))
            return false;
    }
    if (!time_calls(out, "quantize", seconds, stop, [] { quantize_frame(inverse_tables); }) ||
        !time_calls(out, "crossfade mix", seconds, stop,
                    [] { crossfade_blend(layer_a, layer_a, scratch_layer, 8); }) ||
        !time_calls(out, "copy to VGA", seconds, stop, [] { present_frame(indexed_frame); }))
        return false;
    return write_report_file(PROF_FILE, out.data(), out.size());
}

void benchmark_begin(BenchmarkRun *run, const RenderSettings &settings, double seconds, BenchWalk walk) {
    precalc_wait_all();
    *run = BenchmarkRun{};
    run->settings = settings;
    run->walk = walk;
    run->seconds = seconds;
    run->t = bench_time(0);
}

bool benchmark_step(BenchmarkRun *run, double slice) {
    if (run->window >= BENCH_WINDOWS) return false;
    double start = read_demo_clock();
    const double slice_start = start;
    for (;;) {
        const double now = read_demo_clock();
        const double elapsed = run->measured + (now - start);
        if (elapsed >= run->seconds) {
            char line[64];
            std::snprintf(line, sizeof line, "%-22s %5.1f fps\n", bench_label(run->window),
                          run->frames / elapsed);
            run->report += line;
            if (++run->window == BENCH_WINDOWS) break;
            run->t = bench_time(run->window);
            run->frames = 0;
            run->measured = 0.0;
            start = read_demo_clock();
            continue;
        }
        if (now - slice_start >= slice) {
            run->measured = elapsed;
            break;
        }
        if (run->walk == BENCH_IN_WINDOW && run->frames % WINDOW_FRAMES == 0) {
            run->measured = elapsed;
            reset_effects_for_lap();
            bring_effects_to(bench_time(run->window), run->settings);
            start = read_demo_clock();
        }
        render_frame(run->t, &run->current_palette, false, run->settings);
        ++run->frames;
        if (run->walk == BENCH_IN_WINDOW)
            run->t = bench_time(run->window) + (run->frames % WINDOW_FRAMES) / 60.0;
        else
            run->t += TOOL_STEP;
    }
    viewer_show_progress(run->report.c_str(), run->window, BENCH_WINDOWS);
    return run->window < BENCH_WINDOWS;
}

bool benchmark_end(const BenchmarkRun *run) {
    return write_report_file(run->walk == BENCH_IN_WINDOW ? WINDOWS_FILE : BENCH_FILE, run->report.data(),
                             run->report.size());
}

namespace {

bool run_benchmark(const RenderSettings &settings, double seconds, BenchWalk walk) {
    BenchmarkRun run;
    benchmark_begin(&run, settings, seconds, walk);
    while (benchmark_step(&run, seconds)) {
    }
    return benchmark_end(&run);
}

} // namespace

bool write_benchmark(const RenderSettings &settings, double seconds) {
    return run_benchmark(settings, seconds, BENCH_SHOW);
}

bool write_window_benchmark(const RenderSettings &settings, double seconds) {
    return run_benchmark(settings, seconds, BENCH_IN_WINDOW);
}
