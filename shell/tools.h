// The measurement tools: the screenshot, the per-entry profile and the benchmark windows.
#pragma once
#include "pipeline/effect_table.h"
#include <cstddef>
#include <string>

// The files the tools and the play report write, in the current directory.
constexpr const char *SHOT_FILE = "SHOT.PPM";
constexpr const char *PROF_FILE = "PROF.TXT";
constexpr const char *BENCH_FILE = "BENCH.TXT";
constexpr const char *WINDOWS_FILE = "WINDOWS.TXT";
constexpr const char *PLAY_FILE = "PLAY.TXT";

// Wall seconds each profile row and each benchmark window measures for in the program.
constexpr double PROF_SECONDS = 1.5;
constexpr double BENCH_SECONDS = 2.0;

// The twelve benchmark windows: window 0 .. BENCH_WINDOWS - 1 starts at demo time bench_time and
// is reported under bench_label, made from the scene names of the effects the script shows there.
constexpr int BENCH_WINDOWS = 12;
double bench_time(int window);
const char *bench_label(int window);

// Renders demo time t (after stepping a stateful effect through the frames before t inside its
// entry) and writes SHOT.PPM. Returns false, having said so on stderr, when it cannot be written.
bool take_screenshot(double t, const RenderSettings &settings);
// Asked between a tool's measured calls: true stops the tool, which then writes nothing.
using ToolStop = bool (*)();
// Times every timeline entry and three pipeline stages for seconds each; writes PROF.TXT.
// Returns false, having said so on stderr, when the file cannot be written. stop (if given) is
// asked about every TOOL_SLICE seconds, outside the time measured; once it says to stop, false is
// returned at once, nothing said and nothing written.
bool write_profile(const RenderSettings &settings, double seconds, ToolStop stop = nullptr);
// Plays twelve windows of the show for seconds each as fast as it can; writes BENCH.TXT.
// Returns false, having said so on stderr, when the file cannot be written.
bool write_benchmark(const RenderSettings &settings, double seconds);
// The twelve windows for seconds each, every frame inside the window's own scenes; writes
// WINDOWS.TXT in BENCH.TXT's format. Returns false, said on stderr, when it cannot be written.
bool write_window_benchmark(const RenderSettings &settings, double seconds);

// How a benchmark walks its windows. BENCH_SHOW as /bench: 1/15 s of demo time per frame from
// the window's start, so a fast machine runs on through later scenes (and past the end of the
// show) and its figure mixes them in. BENCH_IN_WINDOW: the window's own two seconds as the show
// plays them, WINDOW_FRAMES frames at 1/60 s, again and again, the stateful effects brought to
// the window's start before each pass (untimed); every machine then draws the same frames.
enum BenchWalk { BENCH_SHOW, BENCH_IN_WINDOW };
constexpr int WINDOW_FRAMES = 120;

// The benchmark in slices, for a platform that must get control back between frames (a page
// stays responsive): a window counts only the time spent inside its slices, so the figures are
// those of a run without slices.
struct BenchmarkRun {
    RenderSettings settings;
    BenchWalk walk = BENCH_SHOW;
    double seconds = 0.0;
    int window = 0;
    double t = 0.0;
    int frames = 0;
    double measured = 0.0; // seconds of the current window spent in earlier slices
    int current_palette = -1;
    std::string report; // the lines of the windows done
};
// Prepares a run of the twelve windows for seconds each.
void benchmark_begin(BenchmarkRun *run, const RenderSettings &settings, double seconds, BenchWalk walk);
// Plays on for about slice seconds (from one window into the next) and tells the viewer the
// progress. Returns false once the last window is done.
bool benchmark_step(BenchmarkRun *run, double slice);
// Writes the finished run's BENCH.TXT (WINDOWS.TXT for BENCH_IN_WINDOW); false, said on stderr,
// when it cannot be written.
bool benchmark_end(const BenchmarkRun *run);
// The slice a tool plays in before handing control back: short beside a display's refresh.
constexpr double TOOL_SLICE = 0.01;

// The program's name in its temporary files (devices/files.h): ".skaldo-" and six characters.
constexpr const char *PROGRAM_NAME = "skaldo";

// Whether name, in the current directory, may take a report: a regular file, a symbolic link to
// one, or nothing yet. Otherwise (a directory, a device, a FIFO, a socket) says "cannot write
// NAME: REASON" on stderr and returns false. Changes nothing.
bool report_file_allowed(const char *name);

// Creates name in the current directory with exactly these bytes, replacing an older file only
// once every byte is written; where name is a symbolic link, the file it leads to is the one
// replaced. The bytes go first to a temporary file in that folder (see PROGRAM_NAME). A name that
// is no regular file, or a file that cannot be created, written or closed, is reported as one line
// on stderr, false is returned, no temporary file is left, and an older file of that name is left
// as it was.
bool write_report_file(const char *name, const void *bytes, size_t count);
