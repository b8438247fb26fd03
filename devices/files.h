// Writing a file whole or not at all, which each platform does its own way: the new bytes go to a
// temporary file beside the old one, which then takes the file's name in one step.
#pragma once
#include <string>

// Where a new version of path is to be written, into *target: path itself or, where path is a
// symbolic link, the file the link leads to (followed to its end, so that the file the user pointed
// at is the one replaced; a link that leads nowhere yet gives the name it leads to). On Windows,
// where a link takes privileges to make, the name itself is the target. Returns false
// with the reason in *reason when that name exists and is no regular file, for a file there can
// only be replaced by a regular one: a directory ("Is a directory"), a device, a FIFO or a socket
// ("not a regular file"), or links that go round. Changes nothing.
bool file_write_target(const std::string &path, std::string *target, std::string *reason);

// Creates an empty file in the folder of target, under a short name of its own that says whose it
// is and that a file name of any length leaves room for: a dot, owner (the program's name), a dash
// and six random characters (".skaldo-k3Xa9Q"). It gets the permissions a new file would get and
// becomes the pending file (an earlier pending file is removed). Temporary files of owner's pattern
// in that folder left by runs that were killed, untouched for over a day, are removed on the first
// call for a folder. Returns the new file's path, or "" with the reason in *reason.
std::string pending_file_create(const std::string &target, const char *owner, std::string *reason);

// Gives the pending file the name target, replacing a file of that name in one step: the name
// holds the old file or the new one, never neither. Refuses, with *reason set, when target has
// meanwhile become something other than a regular file, or when the rename fails; the pending file
// is removed then. No longer pending either way.
bool pending_file_commit(const std::string &target, std::string *reason);

// Removes the pending file, if there is one. Safe in a signal handler (or a console's control
// handler): an interrupted run leaves no temporary file behind.
void pending_file_remove();
