// The measurement tools in the process, with short windows: their reports' rows and formats.
#include "archive/archive.h"
#include "devices/display.h"
#include "devices/viewer.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include "shell/tools.h"
#include "tests/support/fixtures.h"
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string &path) {
    Bytes b;
    if (!read_bytes(path, b)) return {};
    std::vector<std::string> lines;
    std::istringstream in(std::string(b.begin(), b.end()));
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// True when line is exactly what format prints for label and the number the line holds.
bool matches_report_line(const std::string &line, const char *format, const char *label, size_t label_width) {
    if (line.size() <= label_width) return false;
    double value = 0;
    if (std::sscanf(line.c_str() + label_width, "%lf", &value) != 1) return false;
    char again[128];
    std::snprintf(again, sizeof again, format, label, value);
    return line == again;
}

int scratch_palette = -1;

class ToolsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(archive_open(SKALDO_ARCHIVE_FILE));
        load_scene_palettes();
        precalculate_all();
        devices_select(null_display_backend());
        set_video_mode(VIDEO_MODE_GRAPHICS);
    }
    static void TearDownTestSuite() { archive_close(); }
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    std::string dir;
};

TEST_F(ToolsTest, ProfileHasARowPerEntryAndStage) {
    ASSERT_TRUE(write_profile(RenderSettings{}, 0.002));
    std::vector<std::string> rows = lines_of(dir + "/PROF.TXT");
    ASSERT_EQ(rows.size(), static_cast<size_t>(TIMELINE_ENTRIES + 3));
    for (int i = 0; i < TIMELINE_ENTRIES; ++i) {
        const Effect *e = effect_for_kind(TIMELINE[i].kind);
        EXPECT_TRUE(matches_report_line(rows[i], "%-16s %6.1f ms\n", e ? e->label : "-", 16)) << rows[i];
    }
    const char *stages[] = {"quantize", "crossfade mix", "copy to VGA"};
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(matches_report_line(rows[TIMELINE_ENTRIES + k], "%-16s %6.1f ms\n", stages[k], 16))
            << rows[TIMELINE_ENTRIES + k];
}

// A stop asked for while the profile measures ends it at once: nothing written, and false.
int stops_asked = 0;
TEST_F(ToolsTest, AProfileThatIsStoppedWritesNothing) {
    stops_asked = 0;
    EXPECT_FALSE(write_profile(RenderSettings{}, 0.5, [] { return ++stops_asked == 3; }));
    EXPECT_EQ(stops_asked, 3);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

TEST_F(ToolsTest, BothBenchmarksHaveARowPerWindow) {
    const struct {
        bool (*write)(const RenderSettings &, double);
        const char *file;
    } BENCHMARKS[] = {{write_benchmark, "/BENCH.TXT"}, {write_window_benchmark, "/WINDOWS.TXT"}};
    for (const auto &b : BENCHMARKS) {
        ASSERT_TRUE(b.write(RenderSettings{}, 0.002));
        std::vector<std::string> rows = lines_of(dir + b.file);
        ASSERT_EQ(rows.size(), 12u) << b.file;
        for (size_t i = 0; i < rows.size(); ++i) {
            const char *label = bench_label(static_cast<int>(i));
            size_t width = std::max<size_t>(22, std::strlen(label));
            EXPECT_TRUE(matches_report_line(rows[i], "%-22s %5.1f fps\n", label, width)) << rows[i];
        }
    }
}

// The windows' labels name what the script shows at their times, in the words the reports have
// always used.
TEST(BenchLabels, NameTheScenesTheWindowsShow) {
    const struct {
        int window;
        const char *label;
    } cases[] = {{0, "titles"},
                 {1, "voxel + ifs"},
                 {2, "crossfades (4 fx)"},
                 {8, "maruroom + tebbo tunnel"},
                 {10, "xfade sphere>twister"},
                 {11, "twister + titles"}};
    for (const auto &c : cases) EXPECT_STREQ(bench_label(c.window), c.label) << c.window;
}

// What a page showed of the benchmark's progress.
std::vector<std::string> progress_reports;
std::vector<int> progress_done;
void note_progress(const char *report, int done, int total) {
    EXPECT_EQ(total, BENCH_WINDOWS);
    progress_reports.push_back(report);
    progress_done.push_back(done);
}
const ViewerHooks PROGRESS_PAGE = {nullptr, nullptr, note_progress, nullptr};

TEST_F(ToolsTest, TheBenchmarkInSlicesReportsItsProgressAndWritesTheSameRows) {
    viewer_select(&PROGRESS_PAGE);
    BenchmarkRun run;
    benchmark_begin(&run, RenderSettings{}, 0.01, BENCH_SHOW);
    int steps = 0;
    while (benchmark_step(&run, 0.001)) ++steps;
    viewer_select(nullptr);
    ASSERT_TRUE(benchmark_end(&run));
    EXPECT_GE(steps, BENCH_WINDOWS - 1) << "every window takes a slice of its own at least";
    ASSERT_EQ(progress_reports.size(), static_cast<size_t>(steps + 1));
    for (size_t i = 1; i < progress_done.size(); ++i) {
        EXPECT_GE(progress_done[i], progress_done[i - 1]);
        // The report so far is the start of the final one, a line per window done.
        EXPECT_EQ(run.report.compare(0, progress_reports[i].size(), progress_reports[i]), 0);
        EXPECT_EQ(std::count(progress_reports[i].begin(), progress_reports[i].end(), '\n'), progress_done[i]);
    }
    EXPECT_EQ(progress_done.back(), BENCH_WINDOWS);
    std::vector<std::string> rows = lines_of(dir + "/BENCH.TXT");
    ASSERT_EQ(rows.size(), 12u);
    for (int w = 0; w < BENCH_WINDOWS; ++w) {
        const size_t width = std::max<size_t>(22, std::strlen(bench_label(w)));
        EXPECT_TRUE(matches_report_line(rows[w], "%-22s %5.1f fps\n", bench_label(w), width)) << rows[w];
    }
}

// Esc (or closing the window) stops a run of the tools wherever it is: in a benchmark's window,
// or before the next tool. That tool writes nothing, no later tool runs, and the run ends with one
// line and status 1.
void esc_on_progress(const char *, int, int) {
    devices_push_key(KEY_ESC);
}
const ViewerHooks ESC_PAGE = {nullptr, nullptr, esc_on_progress, nullptr};

TEST(ToolRunDeathTest, EscStopsTheToolsAndNothingMoreIsWritten) {
    const struct {
        std::vector<const char *> arguments;
        bool esc_at_start; // else at the benchmark's first slice
        const char *line;
    } cases[] = {
        {{"skaldo", "/bench", "/shot", "5"}, false, "^stopped: BENCH.TXT not written\n$"},
        {{"skaldo", "/windows"}, false, "^stopped: WINDOWS.TXT not written\n$"},
        {{"skaldo", "/prof", "/shot", "5"}, true, "^stopped: PROF.TXT not written\n$"},
    };
    for (const auto &c : cases) {
        const std::string dir = make_temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        EXPECT_EXIT(
            {
                viewer_select(&ESC_PAGE);
                if (c.esc_at_start) devices_push_key(KEY_ESC);
                std::vector<char *> argv;
                for (const char *a : c.arguments) argv.push_back(const_cast<char *>(a));
                std::exit(skaldo_main(static_cast<int>(argv.size()), argv.data(), SKALDO_PROGRAM));
            },
            ::testing::ExitedWithCode(1), c.line);
        EXPECT_EQ(files_in(dir), std::vector<std::string>{}) << c.arguments[1];
    }
}

// The show started at T shows, as its first frame, what a screenshot of T shows: the stateful
// swarm is brought there the same way.
std::vector<uint8_t> first_frame;
void render_and_keep(double t, int *current_palette, bool vsync, const RenderSettings &settings) {
    render_frame(t, current_palette, vsync, settings);
    first_frame.assign(read_shown_frame(), read_shown_frame() + SCREEN_PIXELS);
    devices_push_key(KEY_ESC);
}

TEST_F(ToolsTest, StartingAtATimeShowsItsScreenshot) {
    for (double t : {35.0, 22.5}) {
        reset_effects_for_lap();
        ASSERT_TRUE(take_screenshot(t, RenderSettings{}));
        const std::vector<uint8_t> shot(read_shown_frame(), read_shown_frame() + SCREEN_PIXELS);
        render_and_keep(0.5, &scratch_palette, false, RenderSettings{}); // another frame between
        while (read_key() != KEY_NONE) {
        }
        Options o;
        o.from = t;
        run_demo_loop(o, false, render_and_keep);
        EXPECT_TRUE(first_frame == shot) << t;
    }
}

} // namespace
