// The built program run headless: console lines, the play report, the archive fallback, the tools.
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <regex>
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

int count_lines(const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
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
    EXPECT_TRUE(
        std::regex_match(report, std::regex("[1-9][0-9]* frames, demo time 1\\.[0-9]{2} s, wall 1\\.[0-9]{2} "
                                            "s, sound 0 \\(in memory 0\\), laps 0\n")))
        << report;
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
    std::string prof = read_text(dir + "/PROF.TXT");
    ASSERT_EQ(count_lines(prof), 20) << prof;
    std::string expected_prof;
    for (const char *label : entries) {
        char padded[32];
        std::snprintf(padded, sizeof padded, "%-16s ", label);
        expected_prof += std::string(padded) + "[ 0-9]{3}[0-9]+\\.[0-9] ms\n";
    }
    EXPECT_TRUE(std::regex_match(prof, std::regex(expected_prof))) << prof;

    const char *windows[] = {"titles",
                             "voxel \\+ ifs",
                             "crossfades \\(4 fx\\)",
                             "objects \\+ particles",
                             "nebula \\+ fire clouds",
                             "dice \\+ flare",
                             "sky \\+ polar voxel",
                             "room \\+ glenz",
                             "maruroom \\+ tebbo tunnel",
                             "sphere \\+ leaf tunnel",
                             "xfade sphere>twister",
                             "twister \\+ titles"};
    std::string bench = read_text(dir + "/BENCH.TXT");
    ASSERT_EQ(count_lines(bench), 12) << bench;
    std::string expected_bench;
    for (const char *label : windows) expected_bench += std::string(label) + " +[0-9]+\\.[0-9] fps\n";
    EXPECT_TRUE(std::regex_match(bench, std::regex(expected_bench))) << bench;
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
