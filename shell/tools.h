// The measurement tools: the screenshot, the per-entry profile and the benchmark windows.
#pragma once
#include "pipeline/effect_table.h"
#include <cstddef>

// Wall seconds each profile row and each benchmark window measures for in the program.
constexpr double PROF_SECONDS = 1.5;
constexpr double BENCH_SECONDS = 2.0;

// The twelve benchmark windows: their start times (demo seconds) and labels.
constexpr int BENCH_WINDOWS = 12;
extern const double BENCH_TIMES[BENCH_WINDOWS];
extern const char *const BENCH_LABELS[BENCH_WINDOWS];

// Renders demo time t (after stepping a stateful effect through the frames before t inside its
// entry) and writes SHOT.PPM. Returns false, having said so on stderr, when it cannot be written.
bool take_screenshot(double t, const RenderSettings &settings);
// Times every timeline entry and three pipeline stages for seconds each; writes PROF.TXT.
// Returns false, having said so on stderr, when the file cannot be written.
bool write_profile(const RenderSettings &settings, double seconds);
// Plays twelve windows of the show for seconds each as fast as it can; writes BENCH.TXT.
// Returns false, having said so on stderr, when the file cannot be written.
bool write_benchmark(const RenderSettings &settings, double seconds);

// Creates name in the current directory with exactly these bytes, replacing an older file only
// once every byte is written. A file that cannot be created, written or closed is reported as one
// line on stderr, false is returned, and an older file of that name is left as it was.
bool write_report_file(const char *name, const void *bytes, size_t count);
