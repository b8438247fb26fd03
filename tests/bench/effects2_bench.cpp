// Micro-benchmarks of the Objects and Particles render routines, one call per iteration.
#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "effects/effects.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr double FRAME_15 = 0.06666666666666667;

// Objects needs "kw_bg": a small archive of smooth ramps stands in for the baked one.
bool open_objects_archive() {
    Bytes heights(65536);
    for (int32_t i = 0; i < 65536; ++i) heights[i] = static_cast<uint8_t>(((i & 255) + (i >> 8)) / 2);
    std::string path = "/tmp/skaldo-effects2-bench.q9";
    Bytes archive = archive_build({{"kw_bg", heights}});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(archive.data()), static_cast<std::streamsize>(archive.size()));
    bool ok = archive_open(path.c_str());
    std::remove(path.c_str());
    return ok;
}

void BM_ObjectsRender(benchmark::State &state) {
    if (!open_objects_archive()) {
        state.SkipWithError("cannot open the bench archive");
        return;
    }
    objects_precalc();
    static LayerBuffer layer;
    double t = 0.0;
    for (auto _ : state) {
        objects_render(t, layer);
        benchmark::DoNotOptimize(layer[0]);
        t += FRAME_15;
        if (t > 11.5) t = 0.0;
    }
    archive_close();
}
BENCHMARK(BM_ObjectsRender)->Unit(benchmark::kMillisecond);

// One 4-tick step per call, as a run at 15 frames per second advances the swarm.
void BM_ParticlesStep4(benchmark::State &state) {
    particles_precalc();
    double t = 0.0;
    for (auto _ : state) {
        t += FRAME_15;
        particles_render(t);
        benchmark::DoNotOptimize(particles_buffer[0]);
        if (t > 11.5) {
            state.PauseTiming();
            restore_particles_snapshot();
            t = 0.0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ParticlesStep4)->Unit(benchmark::kMillisecond);

} // namespace
