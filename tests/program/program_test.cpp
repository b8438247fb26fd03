// The built program run headless: console lines, the play report, the archive fallback, the tools.
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>
#include <sys/stat.h>

namespace {

const std::string BANNER = "SKALDORINE INVITATION\nDemo Editor export, DOS/VGA mode 13h port\n\n";
const std::string FAREWELL = "SKALDORINE INVITATION - see you at Brakvall.\n";

// No window and no audio device: the program must run as it does on a machine without them.
std::string headless(const std::string &dir, const std::string &program) {
    return "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR='" + dir + "' " + program;
}

std::string read_text(const std::string &path) {
    Bytes b;
    if (!read_bytes(path, b)) return "<missing>";
    return std::string(b.begin(), b.end());
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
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

// The program without its archive: the bytes before the appended data.
std::string write_bare_program(const std::string &dir) {
    Bytes program, archive;
    EXPECT_TRUE(read_bytes(SKALDO_PROGRAM, program));
    EXPECT_TRUE(read_bytes(SKALDO_ARCHIVE_FILE, archive));
    EXPECT_GT(program.size(), archive.size());
    Bytes bare(program.begin(), program.end() - static_cast<long>(archive.size()));
    std::string path = dir + "/bare";
    EXPECT_TRUE(write_bytes(path, bare));
    chmod(path.c_str(), 0755);
    return path;
}

TEST(Program, ShortSilentRunPrintsItsLinesAndWritesTheReport) {
    std::string dir = make_temp_dir();
    ProgramRun r = run_command(dir, headless(dir, SKALDO_PROGRAM " /s /runfor 1"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Precalculating...\n" + FAREWELL);
    std::string report = read_text(dir + "/PLAY.TXT");
    int frames = 0, sound = -1, in_memory = -1;
    double demo_time = 0, wall = 0;
    long laps = -1;
    ASSERT_EQ(std::sscanf(report.c_str(),
                          "%d frames, demo time %lf s, wall %lf s, sound %d (in memory %d), laps %ld",
                          &frames, &demo_time, &wall, &sound, &in_memory, &laps),
              6)
        << report;
    char again[160];
    std::snprintf(again, sizeof again,
                  "%d frames, demo time %.2f s, wall %.2f s, sound %d (in memory %d), laps %ld\n", frames,
                  demo_time, wall, sound, in_memory, laps);
    EXPECT_EQ(report, again);
    EXPECT_GT(frames, 0);
    EXPECT_GE(wall, 1.0);
    EXPECT_LT(wall, 1.1);
    EXPECT_EQ(sound, 0);
    EXPECT_EQ(in_memory, 0);
    EXPECT_EQ(laps, 0);
}

TEST(Program, WithoutItsArchiveItSaysSoAndFails) {
    std::string dir = make_temp_dir();
    write_bare_program(dir);
    ProgramRun r = run_command(dir, headless(dir, "./bare /s /runfor 1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER + "Cannot read the data appended to ./bare.\n");
    EXPECT_EQ(read_text(dir + "/PLAY.TXT"), "<missing>");
}

TEST(Program, FindsTheArchiveInSkaldoExeBesideIt) {
    std::string dir = make_temp_dir();
    write_bare_program(dir);
    Bytes program;
    ASSERT_TRUE(read_bytes(SKALDO_PROGRAM, program));
    ASSERT_TRUE(write_bytes(dir + "/SKALDO.EXE", program));
    ProgramRun r = run_command(dir, headless(dir, "./bare /s /runfor 0.2"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Precalculating...\n" + FAREWELL);
}

TEST(Program, ShotWithoutAValueOnlyEntersToolMode) {
    std::string dir = make_temp_dir();
    ProgramRun r = run_command(dir, headless(dir, SKALDO_PROGRAM " /shot"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Precalculating...\n") << "tool mode: no sound line, no farewell";
    EXPECT_EQ(read_text(dir + "/SHOT.PPM"), "<missing>");
}

TEST(Program, ToolsRunInOrderAndWriteTheirFiles) {
    std::string dir = make_temp_dir();
    ProgramRun r = run_command(dir, headless(dir, SKALDO_PROGRAM " /prof /shot 3 /bench"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Precalculating...\n");

    std::string shot = read_text(dir + "/SHOT.PPM");
    const std::string header = "P6\n320 200\n63\n";
    ASSERT_EQ(shot.size(), header.size() + 320u * 200u * 3u);
    EXPECT_EQ(shot.substr(0, header.size()), header);
    for (size_t i = header.size(); i < shot.size(); ++i) ASSERT_LE(static_cast<uint8_t>(shot[i]), 63) << i;

    const char *entries[] = {"dov-voxel",    "kw3-objects",    "maru-nebula",    "maru-dice",
                             "maru-sky",     "kw3-room",       "tebbo-maruroom", "tebbo-sphere",
                             "twister",      "ulm-ifs",        "ulm-particles",  "fye-fireclouds",
                             "maru-flare",   "ulm-polarvoxel", "dov-glenz",      "tebbo-tunnel",
                             "gaxxa-tunnel", "quantize",       "crossfade mix",  "copy to VGA"};
    std::vector<std::string> prof = lines_of(read_text(dir + "/PROF.TXT"));
    ASSERT_EQ(prof.size(), 20u);
    for (size_t i = 0; i < prof.size(); ++i)
        EXPECT_TRUE(matches_report_line(prof[i], "%-16s %6.1f ms\n", entries[i], 16)) << prof[i];

    const char *windows[] = {"titles",
                             "voxel + ifs",
                             "crossfades (4 fx)",
                             "objects + particles",
                             "nebula + fire clouds",
                             "dice + flare",
                             "sky + polar voxel",
                             "room + glenz",
                             "maruroom + tebbo tunnel",
                             "sphere + leaf tunnel",
                             "xfade sphere>twister",
                             "twister + titles"};
    std::vector<std::string> bench = lines_of(read_text(dir + "/BENCH.TXT"));
    ASSERT_EQ(bench.size(), 12u);
    for (size_t i = 0; i < bench.size(); ++i) {
        size_t width = std::max<size_t>(22, std::strlen(windows[i]));
        EXPECT_TRUE(matches_report_line(bench[i], "%-22s %5.1f fps\n", windows[i], width)) << bench[i];
    }
}

TEST(Program, ShotsInTheParticlesWindowAreReproducible) {
    std::string shots[2];
    for (std::string &shot : shots) {
        std::string dir = make_temp_dir();
        ProgramRun r = run_command(dir, headless(dir, SKALDO_PROGRAM " /shot 35"));
        ASSERT_EQ(r.status, 0) << r.err;
        shot = read_text(dir + "/SHOT.PPM");
    }
    EXPECT_EQ(shots[0].size(), 14u + 192000u);
    EXPECT_TRUE(shots[0] == shots[1]);
}

} // namespace
