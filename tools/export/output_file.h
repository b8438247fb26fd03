// Output files that appear under their final name only when complete.
#pragma once
#include <string>

// Creates an empty temporary file for final_path (pending_file_create, devices/files.h: in its
// folder, so that the rename is atomic, under a short name of the exporter's own,
// ".skaldo-export-" and six characters) and remembers it as the one pending file. Where
// final_path is a symbolic link, the file it leads to is the one that will be replaced. Returns
// the temporary path, or an empty string with *error set to "cannot write FINAL: REASON" when
// final_path names something that is no regular file (a directory, a device, a FIFO, a socket:
// never replaced) or its folder does not take a new file. The file gets the permissions a newly
// created file would get.
std::string output_begin(const std::string &final_path, std::string *error);

// Renames the pending file to the file output_begin was given for final_path, replacing an older
// file of that name. Returns false with *error set when it cannot (the pending file is removed
// then).
bool output_commit(const std::string &final_path, std::string *error);

// Removes the pending file, if there is one, and the directory given to output_directory_made
// while no file has been committed since.
void output_discard();

// Remembers dir as made by this run for its files: a failure (output_discard, an interrupt, a
// fatal data error) before the first output_commit removes it again. Returns false, remembering
// nothing, for a path too long to keep.
bool output_directory_made(const std::string &dir);

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP) or a fatal data error removes the pending
// file (and a directory made but still without a committed file) before the program ends, and a
// write beyond a file-size limit fails (SIGXFSZ ignored) instead of ending the program.
void output_guard_install();
