// Helpers for tests: temporary directories and files, small archives, running the program.
#pragma once
#include "archive/archive_writer.h"
#include <string>
#include <vector>

// A fresh empty directory under the system's temporary directory, removed with its content
// when the test program ends.
std::string make_temp_dir();

// Writes bytes to path; returns false on failure.
bool write_bytes(const std::string &path, const Bytes &bytes);
bool read_bytes(const std::string &path, Bytes &out);

// Writes an archive of the given chunks to a fresh temporary file and opens it.
bool open_test_archive(const std::vector<ChunkData> &chunks);

// Every chunk of the archive at path, in directory order (empty when it cannot be opened). Closes
// the archive opened before.
std::vector<ChunkData> read_archive_chunks(const std::string &path);

// Writes an archive at path holding the chunks before, then chunk name of length bytes of which
// only the first data.size() are written: the rest is a hole of zeros that takes no disk space.
bool write_sparse_archive(const std::string &path, const std::vector<ChunkData> &before, const char *name,
                          uint32_t length, const Bytes &data);

struct ProgramRun {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

// Runs command in directory dir with a shell, capturing both streams.
ProgramRun run_command(const std::string &dir, const std::string &command);

// run_command with the files the command writes limited to kilobytes each (as on a disk that is
// full after that many). The signal such a write raises keeps its default action, which ends the
// command unless the command itself ignores it. Only the command is limited: its streams reach
// .stdout and .stderr through pipes.
ProgramRun run_command_with_file_limit(const std::string &dir, const std::string &command, int kilobytes);
// False under ThreadSanitizer, whose runtime writes a 512 KB file of its own as a program starts: a
// smaller file-size limit ends the program there, before it runs at all.
#if defined(__SANITIZE_THREAD__)
constexpr bool FILE_LIMITS_WORK = false;
#else
constexpr bool FILE_LIMITS_WORK = true;
#endif

// command with the environment of a machine without a window or an audio device (SDL's dummy
// drivers), its runtime files in dir.
std::string headless(const std::string &dir, const std::string &command);

// The file at path as text, or "<missing>" when it cannot be read.
std::string read_text(const std::string &path);

// The names in dir, sorted, but run_command's .stdout and .stderr: what a command left there.
std::vector<std::string> files_in(const std::string &dir);

// What can stand where an output is to be written and is no regular file.
enum class SpecialFile { DIRECTORY, DEVICE, FIFO, SOCKET };
// Makes a thing of that kind at path. A device is a node like /dev/null's where the user may make
// one (root), else a symbolic link to /dev/null itself: either way a device is what a write there
// would replace. False when it cannot be made.
bool make_special_file(const std::string &path, SpecialFile kind);
// The type bits (S_IFMT) of what path leads to, links followed; 0 when nothing.
unsigned file_type_at(const std::string &path);

// Writes to path, executable, the program at program_path (whose appended archive is the file at
// archive_path) with an archive of chunks appended in place of its own. False when a file cannot
// be read or written.
bool write_program_with(const std::string &path, const char *program_path, const char *archive_path,
                        const std::vector<ChunkData> &chunks);

// The program at path with an archive that reads but holds a bad palette: its first chunk ("pal")
// begins with a colour above the DAC's 63.
Bytes program_with_bad_palette(const char *path);
