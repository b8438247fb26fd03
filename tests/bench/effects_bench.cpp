// Every effect of the table rendered frame after frame through its entry, on the baked archive.
#include "tests/bench/bench_show.h"
#include "pipeline/effect_table.h"
#include <benchmark/benchmark.h>

namespace {

LayerBuffer bench_layer;

// Local times as the show plays them at 70 frames per second, from the start of the entry again
// once it is over (a stateful effect starts its lap again there).
void render_effect(benchmark::State &state, const Effect *effect) {
    prepare_show_once();
    double t = 0.0;
    for (auto _ : state) {
        effect->render(t, bench_layer, RenderSettings{});
        benchmark::DoNotOptimize(bench_layer[SCREEN_PIXELS / 2]);
        t += 1.0 / 70.0;
        if (t > 11.35) {
            t = 0.0;
            if (effect->lap_reset) effect->lap_reset();
        }
    }
}

[[maybe_unused]] const int registered = [] {
    for (int32_t i = 0; i < EFFECT_COUNT; ++i)
        benchmark::RegisterBenchmark(EFFECTS[i]->label, render_effect, EFFECTS[i])
            ->Unit(benchmark::kMicrosecond);
    return 0;
}();

} // namespace
