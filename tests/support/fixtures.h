// Helpers for tests: temporary directories and files, small archives, running the program.
#pragma once
#include "archive/archive_writer.h"
#include <string>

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
// full after that many), the signal such a write raises ignored so that it fails as on a full
// disk. Only the command is limited: its streams reach .stdout and .stderr through pipes.
ProgramRun run_command_with_file_limit(const std::string &dir, const std::string &command, int kilobytes);

// The program at path with an archive that reads but holds a bad palette: its first chunk ("pal")
// begins with a colour above the DAC's 63.
Bytes program_with_bad_palette(const char *path);
