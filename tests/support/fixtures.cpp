// Helpers for tests: temporary directories and files, small archives, running the program.
#include "tests/support/fixtures.h"
#include "archive/archive.h"
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <fstream>
#include <iterator>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Every directory a test made, removed with everything in it when the test program ends (not
// when a death test's child process exits: the parent still uses them).
struct TempDirs {
    // Paths in the order mkdtemp made them; make_temp_dir is the only code that adds to this list.
    std::vector<std::string> made;
    // This is the pid of the process that built this static object. A forked child inherits the
    // copy with the parent's pid, so the destructor can tell the two processes apart.
    pid_t owner = getpid();
    ~TempDirs() {
        // A forked child that exits normally also runs static destructors. Returning here leaves
        // the directories to the parent, which goes on using them.
        if (getpid() != owner) return;
        std::error_code ignored;
        // The error_code overload does not throw, so a directory that cannot be removed neither
        // stops the rest nor throws during shutdown.
        for (const std::string &dir : made) std::filesystem::remove_all(dir, ignored);
    }
} temp_dirs;
} // namespace

std::string make_temp_dir() {
    // mkdtemp replaces the trailing six X's in place, so the string's own buffer is passed, and
    // afterwards it holds the path that was made.
    std::string pattern = (std::filesystem::temp_directory_path() / "skaldo-test-XXXXXX").string();
    // On failure a fixed path is returned instead of an empty one, and nothing is recorded for
    // removal.
    if (!mkdtemp(pattern.data())) return "/nonexistent";
    temp_dirs.made.push_back(pattern);
    return pattern;
}

bool write_bytes(const std::string &path, const Bytes &bytes) {
    // trunc makes a shorter write replace an older, longer file rather than overlay its start.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the write covers both a failed open and a failed write.
    return static_cast<bool>(f);
}

bool read_bytes(const std::string &path, Bytes &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    // istreambuf_iterator reads raw bytes without skipping whitespace, so binary content comes
    // back unchanged.
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool open_test_archive(const std::vector<ChunkData> &chunks) {
    // Each call gets its own directory, so the archive file stays on disk while it is open, until
    // the test program ends.
    std::string path = make_temp_dir() + "/test.q9";
    // archive_open runs only when the write succeeded.
    return write_bytes(path, archive_build(chunks)) && archive_open(path.c_str());
}

std::vector<ChunkData> read_archive_chunks(const std::string &path) {
    std::vector<ChunkData> chunks;
    if (!archive_open(path.c_str())) return chunks;
    for (int i = 0; i < archive_chunk_count(); ++i) {
        const char *name = archive_entry(i)->name;
        int32_t length = 0;
        const uint8_t *data = chunk_load(name, &length);
        // The bytes are copied here, so the returned chunks no longer depend on data once
        // archive_close runs below.
        chunks.push_back({name, Bytes(data, data + length)});
    }
    archive_close();
    return chunks;
}

bool write_sparse_archive(const std::string &path, const std::vector<ChunkData> &before, const char *name,
                          uint32_t length, const Bytes &data) {
    // A normal archive of before is built and its trailer cut off, so one more entry can follow
    // its last chunk.
    Bytes head = archive_build(before);
    head.erase(head.end() - ARCHIVE_TRAILER_SIZE, head.end());
    const size_t at = head.size();
    // The 16-byte name field is zero-filled first. A longer name is cut to 16 bytes, and a name of
    // exactly 16 bytes has no terminating zero.
    head.resize(at + 16, 0);
    std::memcpy(head.data() + at, name, std::min<size_t>(std::strlen(name), 16));
    put_i32(head, static_cast<int32_t>(length));
    head.insert(head.end(), data.begin(), data.end());
    Bytes trailer;
    // The trailer goes after the entry's 20 header bytes (16 name, 4 length) plus the full length,
    // not data.size(). For example, at 100 and length 1000000 put it at offset 1000120.
    const int64_t end = static_cast<int64_t>(at) + 20 + length;
    // Converting through uint32_t keeps the low 32 bits of end.
    put_i32(trailer, static_cast<int32_t>(static_cast<uint32_t>(end)));
    trailer.insert(trailer.end(), ARCHIVE_MAGIC, ARCHIVE_MAGIC + ARCHIVE_MAGIC_LENGTH);
    trailer.insert(trailer.end(), {0, 0});
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Seeking past the written bytes before writing the trailer leaves a gap that reads back as
    // zeros. fseeko takes an off_t, so offsets beyond long's range still work.
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
              fseeko(f, static_cast<off_t>(end), SEEK_SET) == 0 &&
              std::fwrite(trailer.data(), 1, trailer.size(), f) == trailer.size();
    // fclose runs even after a failed write, and a failure to flush at close also makes the result
    // false.
    return std::fclose(f) == 0 && ok;
}

namespace {

// A missing or unreadable file gives an empty string, because the failed stream yields no
// characters.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

ProgramRun run_command(const std::string &dir, const std::string &command) {
    ProgramRun r;
    // The directory is single-quoted, so it may hold spaces but no single quote. Input from
    // /dev/null makes a command that reads stdin see end of file at once.
    std::string full = "cd '" + dir + "' && " + command + " > .stdout 2> .stderr < /dev/null";
    int status = std::system(full.c_str());
    // status stays -1 when system itself fails or the shell does not exit normally.
    if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = slurp(dir + "/.stdout");
    r.err = slurp(dir + "/.stderr");
    return r;
}

ProgramRun run_command_with_file_limit(const std::string &dir, const std::string &command, int kilobytes) {
    // Inside the group, 2>&1 1>&3 sends the command's stderr into the first pipe, whose cat writes
    // it to stderr, and its stdout to fd 3. The outer 3>&1 points fd 3 at the last pipe. The
    // limited group runs in its own subshell as part of a pipeline, so ulimit does not reach the
    // cats. pipefail keeps the command's failing status rather than cat's.
    return run_command(dir, "bash -o pipefail -c \"{ { ulimit -f " + std::to_string(kilobytes) + "; " +
                                command + "; } 2>&1 1>&3 3>&- | cat >&2; } 3>&1 | cat\"");
}

std::string headless(const std::string &dir, const std::string &command) {
    return "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR='" + dir + "' " + command;
}

std::string read_text(const std::string &path) {
    Bytes b;
    // The marker tells a missing file apart from an empty one, which gives "".
    if (!read_bytes(path, b)) return "<missing>";
    return std::string(b.begin(), b.end());
}

std::vector<std::string> files_in(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error_code overload, a missing or unreadable dir gives an empty list instead of
    // throwing.
    for (const auto &entry : std::filesystem::directory_iterator(dir, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name != ".stdout" && name != ".stderr") names.push_back(name);
    }
    // Sorted because directory_iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

bool make_special_file(const std::string &path, SpecialFile kind) {
    switch (kind) {
    case SpecialFile::DIRECTORY:
        return mkdir(path.c_str(), 0755) == 0;
    case SpecialFile::DEVICE:
        // 1 and 3 are /dev/null's major and minor numbers on Linux. Making a character device
        // needs privilege, so an ordinary user falls back to the symlink. If path already exists,
        // both calls fail.
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
               symlink("/dev/null", path.c_str()) == 0;
    case SpecialFile::FIFO:
        return mkfifo(path.c_str(), 0644) == 0;
    case SpecialFile::SOCKET: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the path plus its terminating zero, so a path that does not fit fails
        // instead of being cut (on Linux sun_path is 108 bytes, allowing 107 characters).
        if (path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool made =
            fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        // bind created the socket file, and closing the descriptor leaves that file on disk.
        if (fd >= 0) close(fd);
        return made;
    }
    }
    // Reached only for a value outside the enum's four.
    return false;
}

unsigned file_type_at(const std::string &path) {
    struct stat st;
    // stat follows links, so the DEVICE fallback's symlink reports S_IFCHR, while a missing path
    // or dangling link gives 0.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

bool write_program_with(const std::string &path, const char *program_path, const char *archive_path,
                        const std::vector<ChunkData> &chunks) {
    Bytes program, archive;
    // The program's last archive.size() bytes are taken to be that archive and dropped, with no
    // check that they match.
    if (!read_bytes(program_path, program) || !read_bytes(archive_path, archive) ||
        program.size() <= archive.size())
        return false;
    program.resize(program.size() - archive.size());
    const Bytes replaced = archive_build(chunks);
    program.insert(program.end(), replaced.begin(), replaced.end());
    // Marked executable so run_command can launch the result.
    return write_bytes(path, program) && chmod(path.c_str(), 0755) == 0;
}

Bytes program_with_bad_palette(const char *path) {
    Bytes program;
    // A program that cannot be read, or is under 1000 bytes, is returned unchanged.
    if (!read_bytes(path, program) || program.size() < 1000) return program;
    const size_t n = program.size();
    // This is a little-endian 32-bit read at n-12. The size_t cast on the top byte keeps the shift
    // out of int's sign bit.
    const size_t payload = program[n - 12] | program[n - 11] << 8 | program[n - 10] << 16 |
                           static_cast<size_t>(program[n - 9]) << 24;
    // If the value at n-12 counts the archive bytes before it, then n-12-payload is the archive's
    // first byte, and +20 skips an entry's 16-byte name and 4-byte length to reach the first
    // chunk's first data byte. For example, n 50000 and payload 30000 give 20008. 0xFF lies above
    // the DAC's 63.
    program[n - 12 - payload + 20] = 0xFF;
    return program;
}
