// Hostile input against the loaders and the program: each is refused with one line and exit status
// 1, before it can make the program allocate or read what it claims, and the same input gives the
// same result in every run. Outputs and interrupts from outside leave no report and no half file.
#include "archive/archive.h"
#include "archive/chunk_reader.h"
#include "effects/objects_internal.h"
#include "effects/voxel_internal.h"
#include "pipeline/quantizer.h"
#include "pipeline/titles.h"
#include "tests/support/fixtures.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override { build_shared_tables(); }
    void TearDown() override { archive_close(); }
    std::string dir = make_temp_dir();
};

// A chunk one byte longer than its format can need is bad data, however the file holds it: the
// bytes are a hole of zeros, which most loaders would otherwise read as a valid empty chunk.
TEST_F(BadInput, ChunksLongerThanTheirFormatCanNeedAreRefused) {
    const Bytes no_records(4, 0);
    const struct {
        const char *name;
        int64_t max_length;
        std::vector<ChunkData> before;
        void (*load)();
    } cases[] = {
        {"pal", PAL_CHUNK_BYTES, {}, load_scene_palettes},
        {"texts", TEXTS_MAX_BYTES, {}, load_text_sprites},
        {"images", IMAGES_MAX_BYTES, {}, load_title_assets},
        {"typers", TYPERS_MAX_BYTES, {{"images", no_records}}, load_title_assets},
        {"kw_bg", 65536, {}, objects_precalc},
        {"voxel", VOXEL_MAX_BYTES, {}, voxel_precalc},
    };
    for (const auto &c : cases) {
        const std::string path = dir + "/" + c.name + ".q9";
        ASSERT_TRUE(
            write_sparse_archive(path, c.before, c.name, static_cast<uint32_t>(c.max_length + 1), {}));
        ASSERT_TRUE(archive_open(path.c_str()));
        EXPECT_EXIT(c.load(), ::testing::ExitedWithCode(1), std::string("^bad data: ") + c.name + "\n$");
    }
}

TEST_F(BadInput, PaletteColoursAboveTheDacsRangeAreRefused) {
    Bytes pal(PAL_CHUNK_BYTES, 63);
    ASSERT_TRUE(open_test_archive({{"pal", pal}}));
    load_scene_palettes();
    EXPECT_EQ(scene_palettes[0], 63);
    pal[(SCENE_COUNT - 1) * SCENE_PALETTE_BYTES + 767] = 64;
    ASSERT_TRUE(open_test_archive({{"pal", pal}}));
    EXPECT_EXIT(load_scene_palettes(), ::testing::ExitedWithCode(1), "^bad data: pal\n$");
}

TEST_F(BadInput, StoredLengthsBeyondTwoGigabytesAreClamped) {
    const std::string path = dir + "/huge.q9";
    ASSERT_TRUE(write_sparse_archive(path, {}, "huge", 0x80000010u, {}));
    ASSERT_TRUE(archive_open(path.c_str()));
    EXPECT_EQ(chunk_length("huge"), INT32_MAX);
    EXPECT_EQ(chunk_stored_length("huge"), INT32_MAX);
}

// The program run from outside, as a user's shell runs it.
const std::string BANNER = "SKALDORINE INVITATION\nDemo Editor export, DOS/VGA mode 13h port\n\n";

ProgramRun run_program(const std::string &dir, const std::string &program, const std::string &options) {
    return run_command(dir, headless(dir, program + options));
}

// A name that no report may take is refused before anything is drawn, and what has the name stays
// as it was: /dev/null replaced by a shot, or a FIFO whose reader then waits for ever, is what
// replacing it would do.
TEST(BadInputProgram, AReportsNameThatIsNoRegularFileIsRefusedBeforeAnything) {
    const struct {
        const char *options, *file;
        SpecialFile kind;
        const char *reason;
    } cases[] = {
        {" /shot 5", "SHOT.PPM", SpecialFile::DEVICE, "not a regular file"},
        {" /shot 5", "SHOT.PPM", SpecialFile::FIFO, "not a regular file"},
        {" /shot 5", "SHOT.PPM", SpecialFile::SOCKET, "not a regular file"},
        {" /shot 5", "SHOT.PPM", SpecialFile::DIRECTORY, "Is a directory"},
        {" /shot 5 /bench", "BENCH.TXT", SpecialFile::FIFO, "not a regular file"},
        {" /prof", "PROF.TXT", SpecialFile::DEVICE, "not a regular file"},
        {" /windows", "WINDOWS.TXT", SpecialFile::SOCKET, "not a regular file"},
        {" /s /runfor 0.05", "PLAY.TXT", SpecialFile::FIFO, "not a regular file"},
    };
    for (const auto &c : cases) {
        const std::string dir = make_temp_dir(), path = dir + "/" + c.file;
        ASSERT_TRUE(make_special_file(path, c.kind)) << c.file << ": " << std::strerror(errno);
        const unsigned before = file_type_at(path);
        // A run that went on would take half a minute (and a FIFO's reader would wait for ever).
        ProgramRun r = run_program(dir, "timeout -s KILL 120 " SKALDO_PROGRAM, c.options);
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_EQ(r.err, "cannot write " + std::string(c.file) + ": " + c.reason + "\n") << c.options;
        EXPECT_EQ(r.out, BANNER) << c.options << ": nothing is precalculated or drawn";
        EXPECT_EQ(file_type_at(path), before) << c.options;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{c.file}) << c.options;
    }
}

// A name that is a symbolic link gets the new file where the link leads, and stays a link.
TEST(BadInputProgram, AReportsNameThatIsALinkWritesTheFileItLeadsTo) {
    const std::string dir = make_temp_dir();
    ASSERT_EQ(mkdir((dir + "/kept").c_str(), 0755), 0);
    ASSERT_TRUE(write_bytes(dir + "/kept/shot.ppm", {'o', 'l', 'd'}));
    ASSERT_EQ(symlink("kept/shot.ppm", (dir + "/SHOT.PPM").c_str()), 0);
    ASSERT_EQ(symlink("kept/play.txt", (dir + "/PLAY.TXT").c_str()), 0); // leads nowhere yet
    ASSERT_EQ(run_program(dir, SKALDO_PROGRAM, " /shot 5").status, 0);
    ASSERT_EQ(run_program(dir, SKALDO_PROGRAM, " /s /runfor 0.05").status, 0);
    struct stat st;
    for (const char *link : {"/SHOT.PPM", "/PLAY.TXT"})
        EXPECT_TRUE(lstat((dir + link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link;
    EXPECT_EQ(read_text(dir + "/kept/shot.ppm").size(), 14u + 192000u);
    EXPECT_NE(read_text(dir + "/kept/play.txt").find(" frames, demo time "), std::string::npos);
    EXPECT_EQ(files_in(dir + "/kept"), (std::vector<std::string>{"play.txt", "shot.ppm"}));
}

// Ctrl+C and SIGTERM end a tool (or a play) at once: no report, no temporary file, and the status
// a shell expects of a program that the signal ended (130, 143). The signal comes a second after
// the start, in the precalculation or in the tool: either way the result is the same.
TEST(BadInputProgram, AnInterruptEndsAToolOrAPlayAndWritesNothing) {
    const struct {
        const char *options, *signal, *file;
        int status;
    } cases[] = {
        {" /bench", "INT", "BENCH.TXT", 130},
        {" /prof", "TERM", "PROF.TXT", 143},
        {" /windows", "INT", "WINDOWS.TXT", 130},
        {" /s /runfor 60", "TERM", "PLAY.TXT", 143},
    };
    for (const auto &c : cases) {
        const std::string dir = make_temp_dir();
        // A program that went on regardless would be killed after a minute more (status 137).
        ProgramRun r = run_program(
            dir, std::string("timeout --preserve-status -k 60 -s ") + c.signal + " 1 " SKALDO_PROGRAM,
            c.options);
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_EQ(r.err, "") << c.options;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{})
            << c.options << ": " << c.file << " or a temporary file";
    }
}

// Bad data behind the titles gives its line and status 1 however short the run, and whether or
// not the run needed the damaged table: every run of the same file ends the same way, with no
// report written.
TEST(BadInputProgram, DamagedDataFailsEveryRunTheSameWay) {
    std::vector<ChunkData> voxel_count = read_archive_chunks(SKALDO_ARCHIVE_FILE);
    std::vector<ChunkData> kw_bg_cut = voxel_count;
    for (ChunkData &c : voxel_count)
        if (c.name == "voxel") std::memset(c.data.data(), 0xFF, 4); // a record count of -1
    for (ChunkData &c : kw_bg_cut)
        if (c.name == "kw_bg") c.data.resize(100);
    const struct {
        const std::vector<ChunkData> *chunks;
        const char *options, *line, *file;
    } cases[] = {
        {&voxel_count, " /shot 5 /shot 5 /shot 5", "bad data: voxel\n", "SHOT.PPM"},
        {&voxel_count, " /shot 0", "bad data: voxel\n", "SHOT.PPM"},
        {&kw_bg_cut, " /s /runfor 0.2", "bad data: kw_bg\n", "PLAY.TXT"},
        {&kw_bg_cut, " /s /runfor 0", "bad data: kw_bg\n", "PLAY.TXT"},
    };
    for (const auto &c : cases) {
        const std::string dir = make_temp_dir();
        ASSERT_TRUE(write_program_with(dir + "/broken", SKALDO_PROGRAM, SKALDO_ARCHIVE_FILE, *c.chunks));
        for (int run = 0; run < 3; ++run) {
            ProgramRun r = run_program(dir, "./broken", c.options);
            EXPECT_EQ(r.status, 1) << c.options << ", run " << run;
            EXPECT_EQ(r.err, c.line) << c.options << ", run " << run;
            EXPECT_EQ(files_in(dir), std::vector<std::string>{"broken"}) << c.options << ": " << c.file;
        }
    }
}

// Temporary files that killed runs left (hidden, named after the program) are removed once nothing
// has written to them for a day; everything else in the folder stays.
TEST(BadInputProgram, StaleTemporaryFilesOfTheProgramAreRemoved) {
    const std::string dir = make_temp_dir();
    const char *old_names[] = {".skaldo-k3Xa9Q", ".skaldo-export-k3Xa9Q", ".skaldo-k3Xa9", "notes.txt"};
    for (const char *name : old_names) {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(write_bytes(path, {'x'}));
        const timeval two_days_ago[2] = {{std::time(nullptr) - 2 * 86400, 0},
                                         {std::time(nullptr) - 2 * 86400, 0}};
        ASSERT_EQ(utimes(path.c_str(), two_days_ago), 0);
    }
    ASSERT_TRUE(write_bytes(dir + "/.skaldo-n0wR1t", {'x'})); // a run under way beside this one
    ASSERT_EQ(run_program(dir, SKALDO_PROGRAM, " /shot 5").status, 0);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{".skaldo-export-k3Xa9Q", ".skaldo-k3Xa9",
                                                       ".skaldo-n0wR1t", "SHOT.PPM", "notes.txt"}));
}

// Under a limit on its address space, wherever memory runs out (a chunk, an effect's table on a
// helper thread, the program itself), the program ends with one "Not enough memory" line and
// status 1, or it runs to its end; below what it takes to load it, the loader refuses it. The
// limits tried: the smallest that runs, found by halving, and the steps below it, where the last
// allocations (the effects' tables) fail.
TEST(BadInputProgram, RunningOutOfMemoryAnywhereIsOneLineAndStatus1) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve their shadow memory up front: no address-space limit leaves room";
#endif
    const std::string dir = make_temp_dir();
    // Runs a shot under the limit and checks how it ended; true when it ran to its end.
    auto runs_under = [&dir](int kilobytes) {
        ProgramRun r = run_command(dir, "ulimit -v " + std::to_string(kilobytes) + " && " +
                                            headless(dir, SKALDO_PROGRAM " /shot 0"));
        const bool shot = read_text(dir + "/SHOT.PPM") != "<missing>";
        std::remove((dir + "/SHOT.PPM").c_str());
        if (r.status == 127) {
            EXPECT_NE(r.err.find("error while loading shared libraries"), std::string::npos)
                << kilobytes << " KB";
            return false;
        }
        if (r.status == 0) {
            EXPECT_TRUE(shot) << kilobytes << " KB";
            return true;
        }
        EXPECT_EQ(r.status, 1) << kilobytes << " KB: " << r.err;
        EXPECT_EQ(r.err.rfind("Not enough memory (", 0), 0u) << kilobytes << " KB: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << kilobytes << " KB: " << r.err;
        EXPECT_FALSE(shot) << kilobytes << " KB";
        return false;
    };
    int fails = 16 * 1024, runs = 512 * 1024;
    ASSERT_TRUE(runs_under(runs));
    while (runs - fails > 128) {
        const int middle = fails + (runs - fails) / 2;
        (runs_under(middle) ? runs : fails) = middle;
    }
    for (int kilobytes = runs - 50; kilobytes > runs - 600; kilobytes -= 50) runs_under(kilobytes);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

} // namespace
