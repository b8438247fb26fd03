// Render timings of the Voxel and IFS effects over their local time range.
#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "effects/effects.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LayerBuffer bench_layer;

// The archive named by SKALDO_ARCHIVE (the baked one), or a stand-in "voxel" chunk of the
// shipped shape: 64 unit steps then 64 steps of two, and hills of a few sines.
void open_voxel_archive() {
    if (const char *path = std::getenv("SKALDO_ARCHIVE")) {
        if (archive_open(path)) return;
        std::fprintf(stderr, "cannot open %s\n", path);
        std::exit(1);
    }
    Bytes chunk;
    put_i32(chunk, 128);
    put_i32(chunk, -332800);
    for (int32_t k = 0, distance = 0; k < 128; ++k) {
        int32_t step = k < 64 ? 1 : 2;
        put_i32(chunk, distance);
        put_i32(chunk, step);
        put_i32(chunk, -256 + 32 * distance / 190);
        put_i32(chunk, 140 - 23 * distance / 190);
        distance += step;
    }
    for (int32_t i = 0; i < 1024; ++i) {
        double a = 2.0 * 3.141592653589793 * i / 1024.0;
        put_i16(chunk, static_cast<int16_t>(15 + 150 * std::sin(a + 1.0) + 70 * std::sin(2 * a + 0.3)));
    }
    std::string path = "/tmp/skaldo_effects1_bench.q9";
    Bytes archive = archive_build({{"voxel", chunk}});
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(archive.data(), 1, archive.size(), f) != archive.size() || std::fclose(f) != 0 ||
        !archive_open(path.c_str())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Local times as the show plays them at 70 frames per second, wrapping at the end of the entry
// (a wrap makes the Voxel camera replay from its start).
double next_time(double &t) {
    t += 1.0 / 70.0;
    if (t > 11.35) t = 0.0;
    return t;
}

void BM_voxel_render(benchmark::State &state) {
    open_voxel_archive();
    build_shared_tables();
    voxel_precalc();
    double t = 0.0;
    for (auto _ : state) {
        voxel_render(next_time(t), bench_layer);
        benchmark::DoNotOptimize(bench_layer[SCREEN_PIXELS / 2]);
    }
    archive_close();
}
BENCHMARK(BM_voxel_render)->Unit(benchmark::kMicrosecond);

void BM_ifs_render(benchmark::State &state) {
    build_shared_tables();
    ifs_precalc();
    double t = 0.0;
    for (auto _ : state) {
        ifs_render(next_time(t), bench_layer);
        benchmark::DoNotOptimize(bench_layer[SCREEN_PIXELS / 2]);
    }
}
BENCHMARK(BM_ifs_render)->Unit(benchmark::kMicrosecond);

} // namespace
