// The one way the program fails on bad input: one line on stderr and exit status 1.
#pragma once

// Prints line and a newline on stderr and exits with status 1. A handler installed with
// set_fatal_handler is called with the line first; a test or fuzz target throws or jumps out of
// it, and a handler that returns (one that shows the line elsewhere too) is followed by the exit.
// A handler of the calling thread (set_thread_fatal_handler) comes before that one.
[[noreturn]] void fatal_line(const char *line);

// fatal_line with "WHAT: NAME" (what is "bad data", "read error" or "missing data").
[[noreturn]] void fatal_error(const char *what, const char *name);

// fatal_line with "Not enough memory (WHAT)." for an allocation that failed (what names what was
// being made; a chunk's loader gives its name and length in its own form of the line).
[[noreturn]] void fatal_no_memory(const char *what);

// Installs handler (null restores the default). Tests and fuzz targets use it to observe an
// orderly rejection without ending the process.
using FatalHandler = void (*)(const char *line);
void set_fatal_handler(FatalHandler handler);

// Installs handler for the calling thread only (null removes it) and returns the one it replaces.
// A thread that works for another throws out of it to hand the line over, so that the program
// ends from the thread that owns the work.
FatalHandler set_thread_fatal_handler(FatalHandler handler);
