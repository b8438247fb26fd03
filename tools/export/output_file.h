// Output files that appear under their final name only when complete.
#pragma once
#include <string>

// Creates an empty temporary file beside final_path (same directory, so that the rename is
// atomic) and remembers it as the one pending file. Returns its path, or an empty string with
// *error set to "cannot write FINAL: REASON" when the directory does not take a new file.
// The file gets the permissions a newly created file would get.
std::string output_begin(const std::string &final_path, std::string *error);

// Renames the pending file to final_path, replacing an older file of that name. Returns false
// with *error set when it cannot (the pending file is removed then).
bool output_commit(const std::string &final_path, std::string *error);

// Removes the pending file, if there is one, and the directory given to output_directory_made
// while no file has been committed since.
void output_discard();

// Remembers dir as made by this run for its files: a failure (output_discard, an interrupt, a
// fatal data error) before the first output_commit removes it again. Returns false, remembering
// nothing, for a path too long to keep.
bool output_directory_made(const std::string &dir);

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP) or a fatal data error removes the pending
// file (and a directory made but still without a committed file) before the program ends.
void output_guard_install();
