// The twelve benchmark windows played as the show plays them: 120 frames at 1/60 s steps through
// each window's own two seconds, the stateful effects brought to its start first. /bench steps
// 1/15 s per frame for two seconds of wall time, so on a fast machine its windows run on past
// their scenes; these figures stay inside them (frames per second = 120 / time per iteration).
#include "tests/bench/bench_show.h"
#include "pipeline/timeline.h"
#include "shell/tools.h"
#include <benchmark/benchmark.h>

namespace {

void play_window(benchmark::State &state, int window) {
    prepare_show_once();
    const RenderSettings settings{};
    const double start = bench_time(window);
    for (auto _ : state) {
        state.PauseTiming();
        reset_effects_for_lap();
        bring_effects_to(start, settings);
        state.ResumeTiming();
        int palette = -1;
        for (int k = 0; k < WINDOW_FRAMES; ++k) render_frame(start + k / 60.0, &palette, false, settings);
    }
    state.counters["fps"] = benchmark::Counter(WINDOW_FRAMES * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

[[maybe_unused]] const int registered = [] {
    for (int w = 0; w < BENCH_WINDOWS; ++w)
        benchmark::RegisterBenchmark(bench_label(w), play_window, w)->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
