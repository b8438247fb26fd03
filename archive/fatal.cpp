// The one way the program fails on bad input.
#include "archive/fatal.h"
#include <cstdio>
#include <cstdlib>

namespace {
FatalHandler fatal_handler = nullptr;
// Only builds with helper threads need a handler per thread; the one-thread web
// module is built without atomics, where wasm cannot hold thread-local storage.
#if defined(SKALDO_THREADS)
thread_local
#endif
    FatalHandler thread_fatal_handler = nullptr;
} // namespace

void fatal_line(const char *line) {
    if (thread_fatal_handler) thread_fatal_handler(line);
    if (fatal_handler) fatal_handler(line);
    std::fprintf(stderr, "%s\n", line);
    std::exit(1);
}

void fatal_error(const char *what, const char *name) {
    char line[96];
    std::snprintf(line, sizeof line, "%s: %s", what, name);
    fatal_line(line);
}

void fatal_no_memory(const char *what) {
    char line[96];
    std::snprintf(line, sizeof line, "Not enough memory (%s).", what);
    fatal_line(line);
}

void set_fatal_handler(FatalHandler handler) {
    fatal_handler = handler;
}

FatalHandler set_thread_fatal_handler(FatalHandler handler) {
    const FatalHandler before = thread_fatal_handler;
    thread_fatal_handler = handler;
    return before;
}
