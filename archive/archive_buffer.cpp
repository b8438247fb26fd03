// An archive held in memory (fuzz targets and tests), read through a stream over its bytes.
// A file of its own: fmemopen is POSIX, and a build whose C library lacks it leaves this file out
// (the program itself never opens an archive from memory).
#include "archive/archive.h"
#include "archive/archive_stream.h"
#include <cstdio>

bool archive_open_buffer(const uint8_t *data, size_t size) {
    if (!data || size == 0) return false;
    // A read-only stream over the caller's bytes: every later read goes through the same code.
    return archive_open_stream(fmemopen(const_cast<uint8_t *>(data), size, "rb"));
}
