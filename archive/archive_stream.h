// The archive reader over an open stream: what the file and the in-memory openers share.
#pragma once
#include <cstdio>

// archive_open on an open stream (null: false). Takes f over: closes it when the directory cannot
// be read, otherwise keeps it until archive_close or the next open.
bool archive_open_stream(FILE *f);
