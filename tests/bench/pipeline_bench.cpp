// Speed of the per-frame pipeline stages: the quantizer, the crossfade blend and the copy to the screen.
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

// Clean layers of varied colours and an inverse table with varied entries, built once.
const uint8_t *prepared_inverse_table() {
    static std::vector<uint8_t> table;
    if (table.empty()) {
        build_dither_tables();
        table.resize(INVERSE_TABLE_BYTES);
        uint32_t seed = 1;
        for (uint8_t &v : table) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(seed >> 24);
        }
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            seed = seed * 1664525u + 1013904223u;
            layer_a[i] = seed & LANE_VALUE_MASK;
            seed = seed * 1664525u + 1013904223u;
            layer_b[i] = seed & LANE_VALUE_MASK;
            scratch_layer[i] = (seed >> 3) & LANE_VALUE_MASK;
        }
    }
    return table.data();
}

void BM_quantize_frame(benchmark::State &state) {
    const uint8_t *table = prepared_inverse_table();
    for (auto _ : state) {
        quantize_frame(table);
        benchmark::DoNotOptimize(indexed_frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCREEN_PIXELS);
}
BENCHMARK(BM_quantize_frame);

void BM_crossfade_blend(benchmark::State &state) {
    prepared_inverse_table();
    for (auto _ : state) {
        // In place, as the timeline blends: output and new are the same layer.
        crossfade_blend(layer_a, layer_a, scratch_layer, 8);
        benchmark::DoNotOptimize(layer_a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCREEN_PIXELS);
}
BENCHMARK(BM_crossfade_blend);

void BM_present_frame(benchmark::State &state) {
    // The null backend: what remains is the copy into the shown frame.
    devices_select(null_display_backend());
    quantize_frame(prepared_inverse_table());
    for (auto _ : state) {
        present_frame(indexed_frame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SCREEN_PIXELS);
}
BENCHMARK(BM_present_frame);

} // namespace
