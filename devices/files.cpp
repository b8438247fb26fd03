// Replacing a file on POSIX systems, whose rename replaces the target in one step.
#include "devices/files.h"
#include <cstdio>

bool replace_file(const char *from, const char *to) {
    return std::rename(from, to) == 0;
}
