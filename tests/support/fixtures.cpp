// Helpers for tests: temporary directories and files, small archives, running the program.
#include "tests/support/fixtures.h"
#include "archive/archive.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace {
// Every directory a test made, removed with everything in it when the test program ends.
struct TempDirs {
    std::vector<std::string> made;
    ~TempDirs() {
        std::error_code ignored;
        for (const std::string &dir : made) std::filesystem::remove_all(dir, ignored);
    }
} temp_dirs;
} // namespace

std::string make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skaldo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return "/nonexistent";
    temp_dirs.made.push_back(pattern);
    return pattern;
}

bool write_bytes(const std::string &path, const Bytes &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool read_bytes(const std::string &path, Bytes &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool open_test_archive(const std::vector<ChunkData> &chunks) {
    std::string path = make_temp_dir() + "/test.q9";
    return write_bytes(path, archive_build(chunks)) && archive_open(path.c_str());
}

static std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

ProgramRun run_command(const std::string &dir, const std::string &command) {
    ProgramRun r;
    std::string full = "cd '" + dir + "' && " + command + " > .stdout 2> .stderr < /dev/null";
    int status = std::system(full.c_str());
    if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = slurp(dir + "/.stdout");
    r.err = slurp(dir + "/.stderr");
    return r;
}
