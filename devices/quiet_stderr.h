// Shuts the standard error stream for a scope (POSIX descriptors).
#pragma once
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// The libraries under SDL report their probing of absent displays, sound servers and cards
// straight to the standard error stream (a dozen lines on a machine without them). That is no
// error of ours: a missing display or output only makes the show run without it. The stream is
// shut while SDL probes; SDL's own failures still come back through its return values.
struct QuietStandardError {
    int saved = -1;
    QuietStandardError() {
        std::fflush(stderr);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd < 0) return;
        saved = dup(STDERR_FILENO);
        if (saved >= 0) dup2(null_fd, STDERR_FILENO);
        close(null_fd);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;
};
