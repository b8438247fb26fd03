// The built program run headless: console lines, the play report, the archive fallback, the tools.
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>
#include <sys/stat.h>

namespace {

const std::string BANNER = "SKALDORINE INVITATION\nDemo Editor export, DOS/VGA mode 13h port\n\n";
const std::string FAREWELL = "SKALDORINE INVITATION - see you at Brakvall.\n";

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

// Damaged tails of the program: each is no archive, said in one line on stderr before anything else.
TEST(Program, AnUnreadableArchiveIsOneLineOnStandardError) {
    Bytes program;
    ASSERT_TRUE(read_bytes(SKALDO_PROGRAM, program));
    const size_t n = program.size();
    const auto with_payload_size = [&](uint32_t size) {
        Bytes b = program;
        for (int i = 0; i < 4; ++i) b[n - 12 + i] = static_cast<uint8_t>(size >> (8 * i));
        return b;
    };
    const struct {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"no archive", {}},
        {"a wrong magic",
         [&] {
             Bytes b = program;
             b[n - 8] ^= 0x20;
             return b;
         }()},
        {"a payload size of 0", with_payload_size(0)},
        {"a payload larger than the file", with_payload_size(static_cast<uint32_t>(n))},
        {"a cut file", Bytes(program.begin(), program.end() - 1000)},
        {"junk after the trailer",
         [&] {
             Bytes b = program;
             b.insert(b.end(), 7, 'x');
             return b;
         }()},
    };
    for (const auto &c : cases) {
        std::string dir = make_temp_dir();
        if (c.bytes.empty())
            write_bare_program(dir);
        else
            ASSERT_TRUE(write_bytes(dir + "/bare", c.bytes));
        chmod((dir + "/bare").c_str(), 0755);
        ProgramRun r = run_command(dir, headless(dir, "./bare /s /runfor 1"));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, BANNER) << c.what;
        EXPECT_EQ(r.err, "Cannot read the data appended to ./bare.\n") << c.what;
        EXPECT_EQ(read_text(dir + "/PLAY.TXT"), "<missing>") << c.what;
    }
}

// Started through PATH, argv[0] is a bare name: a file of that name in the current folder is not
// the program, and its data must not be read in place of the program's own.
TEST(Program, ReadsItsOwnFileNotOneNamedLikeItInTheCurrentFolder) {
    std::string bin = make_temp_dir(), here = make_temp_dir();
    Bytes program;
    ASSERT_TRUE(read_bytes(SKALDO_PROGRAM, program));
    ASSERT_TRUE(write_bytes(bin + "/skaldo", program));
    chmod((bin + "/skaldo").c_str(), 0755);
    ASSERT_TRUE(write_bytes(here + "/skaldo", program_with_bad_palette(SKALDO_PROGRAM)));
    chmod((here + "/skaldo").c_str(), 0755);
    ASSERT_EQ(run_command(here, headless(here, "./skaldo /s /runfor 0.1")).err, "bad data: pal\n");
    ProgramRun r = run_command(here, headless(here, "PATH='" + bin + "':\"$PATH\" skaldo /s /runfor 0.1"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Precalculating...\n" + FAREWELL);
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

TEST(Program, ShotWritesTheFrameAsA6BitPixmap) {
    std::string dir = make_temp_dir();
    ProgramRun r = run_command(dir, headless(dir, SKALDO_PROGRAM " /shot 3"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Precalculating...\n");
    std::string shot = read_text(dir + "/SHOT.PPM");
    const std::string header = "P6\n320 200\n63\n";
    ASSERT_EQ(shot.size(), header.size() + 320u * 200u * 3u);
    EXPECT_EQ(shot.substr(0, header.size()), header);
    for (size_t i = header.size(); i < shot.size(); ++i) ASSERT_LE(static_cast<uint8_t>(shot[i]), 63) << i;
}

// A full disk (here a file size limit, whose signal the program ignores, so that its writes fail as
// they do on a full disk): the report fails, no temporary file stays, and the file of an earlier
// run stays whole under its name. A later tool still runs.
TEST(Program, AReportThatRunsOutOfSpaceLeavesTheEarlierFileWhole) {
    if (!FILE_LIMITS_WORK) GTEST_SKIP() << "no file-size limit leaves room for ThreadSanitizer's own file";
    // 100 KB holds no 192,014-byte shot; the one-line report gets no room at all.
    const struct {
        const char *file, *options, *err;
        int kilobytes;
    } cases[] = {{"SHOT.PPM", " /shot 5 /shot 6", "cannot write SHOT.PPM\ncannot write SHOT.PPM\n", 100},
                 {"PLAY.TXT", " /s /runfor 0.05", "cannot write PLAY.TXT\n", 0}};
    for (const auto &c : cases) {
        std::string dir = make_temp_dir();
        const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
        ASSERT_TRUE(write_bytes(dir + "/" + c.file, earlier));
        ProgramRun r = run_command_with_file_limit(
            dir, headless(dir, SKALDO_PROGRAM + std::string(c.options)), c.kilobytes);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_text(dir + "/" + c.file), "earlier") << c.file;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{c.file}) << "a temporary file was left";
    }
}

// A mask that leaves the owner no writing (the browser's file system starts with 0777) still lets
// the program write its shot through its temporary file, which keeps the owner's reading and
// writing; a usual mask gives the shot the mode of any new file.
TEST(Program, AShotIsWrittenUnderAMaskThatWithholdsWriting) {
    for (const char *mask : {"0777", "0022"}) {
        std::string dir = make_temp_dir();
        ProgramRun r =
            run_command(dir, std::string("umask ") + mask + "; " + headless(dir, SKALDO_PROGRAM " /shot 5"));
        EXPECT_EQ(r.status, 0) << mask << ": " << r.err;
        struct stat st {};
        ASSERT_EQ(stat((dir + "/SHOT.PPM").c_str(), &st), 0) << mask;
        EXPECT_EQ(st.st_mode & 0777, std::string(mask) == "0777" ? 0600u : 0644u) << mask;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"SHOT.PPM"}) << mask;
    }
}

// The effects' tables are built behind the titles: a broken chunk found there still ends the
// program with its one line and status 1, in play and in tool mode alike.
TEST(Program, BadDataFoundBehindTheTitlesEndsItWithItsLine) {
    std::string dir = make_temp_dir();
    std::vector<ChunkData> chunks = read_archive_chunks(SKALDO_ARCHIVE_FILE);
    for (ChunkData &c : chunks)
        if (c.name == "kw_bg") c.data.resize(100);
    Bytes program;
    ASSERT_TRUE(read_bytes(write_bare_program(dir), program));
    const Bytes archive = archive_build(chunks);
    program.insert(program.end(), archive.begin(), archive.end());
    ASSERT_TRUE(write_bytes(dir + "/broken", program));
    chmod((dir + "/broken").c_str(), 0755);
    for (const char *options : {" /s /runfor 30", " /shot 35"}) {
        ProgramRun r = run_command(dir, headless(dir, "./broken" + std::string(options)));
        EXPECT_EQ(r.status, 1) << options;
        EXPECT_EQ(r.err, "bad data: kw_bg\n") << options;
        EXPECT_EQ(r.out.substr(0, BANNER.size() + 17), BANNER + "Precalculating...") << options;
        EXPECT_EQ(read_text(dir + "/SHOT.PPM"), "<missing>");
        EXPECT_EQ(read_text(dir + "/PLAY.TXT"), "<missing>");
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
