// The archive appended to the program: trailer, directory, loads and partial reads.
#include "archive/archive.h"
#include "archive/archive_stream.h"
#include "archive/chunk_bytes.h"
#include "archive/fatal.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

struct ChunkStore {
    FILE *file = nullptr;
    int64_t file_size = 0;
    int count = 0;
    ChunkEntry entries[ARCHIVE_MAX_CHUNKS];
};

ChunkStore store;
// Loads run on the precalculation's threads while the sound streams on the main one: the file
// position and the loaded copies are theirs only under this lock. The directory itself does not
// change between opening and closing, so finding an entry needs no lock. No fatal error is raised
// while it is held: the exit waits for the precalculation's threads, which may be waiting for it.
std::mutex store_lock;

// Seeks and reads; returns the bytes delivered. Every operation seeks first because loads and
// streaming reads share the file position. Called under store_lock once the archive is open.
size_t read_at(FILE *f, int64_t position, uint8_t *dst, size_t count) {
    if (position < 0 || fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return 0;
    return std::fread(dst, 1, count, f);
}

// Bytes of the entry's data that the file really holds.
int64_t bytes_in_file(const ChunkEntry &e) {
    int64_t left = store.file_size - e.data_offset;
    int64_t length = e.length;
    return left < 0 ? 0 : (length < left ? length : left);
}

} // namespace

bool archive_open_stream(FILE *f) {
    if (!f) return false;
    int64_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    if (size < ARCHIVE_TRAILER_SIZE ||
        read_at(f, size - ARCHIVE_TRAILER_SIZE, trailer, sizeof trailer) != sizeof trailer ||
        std::memcmp(trailer + 4, ARCHIVE_MAGIC, ARCHIVE_MAGIC_LENGTH) != 0) {
        std::fclose(f);
        return false;
    }
    int64_t payload = get_u32(trailer);
    int64_t payload_start = size - ARCHIVE_TRAILER_SIZE - payload;
    if (payload_start < 0) { // claims more than the file holds: not an archive
        std::fclose(f);
        return false;
    }

    ChunkStore fresh;
    fresh.file = f;
    fresh.file_size = size;
    int64_t p = 0;
    while (p + CHUNK_HEAD_SIZE <= payload && fresh.count < ARCHIVE_MAX_CHUNKS) {
        uint8_t head[CHUNK_HEAD_SIZE];
        if (read_at(f, payload_start + p, head, sizeof head) != sizeof head) break;
        ChunkEntry &e = fresh.entries[fresh.count++];
        std::memcpy(e.name, head, CHUNK_NAME_LENGTH);
        e.name[CHUNK_NAME_LENGTH] = '\0';
        e.data_offset = payload_start + p + CHUNK_HEAD_SIZE;
        e.length = get_u32(head + 16);
        e.loaded = nullptr;
        p += CHUNK_HEAD_SIZE + static_cast<int64_t>(e.length);
    }
    if (fresh.count == 0) {
        std::fclose(f);
        return false;
    }
    archive_close();
    const std::lock_guard<std::mutex> hold(store_lock);
    store = fresh;
    return true;
}

bool archive_open(const char *path) {
    // Only a regular file has an end to read the trailer from; opening a FIFO would wait for a
    // writer forever, and a device could be endless.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return archive_open_stream(std::fopen(path, "rb"));
}

void archive_close() {
    const std::lock_guard<std::mutex> hold(store_lock);
    for (int i = 0; i < store.count; ++i) std::free(store.entries[i].loaded);
    if (store.file) std::fclose(store.file);
    store = ChunkStore();
}

int archive_chunk_count() {
    return store.count;
}

const ChunkEntry *archive_entry(int i) {
    return i >= 0 && i < store.count ? &store.entries[i] : nullptr;
}

int chunk_index(const char *name) {
    for (int i = 0; i < store.count; ++i)
        if (std::strncmp(name, store.entries[i].name, CHUNK_NAME_LENGTH) == 0) return i;
    fatal_error("missing data", name);
}

const uint8_t *chunk_load(const char *name, int32_t *out_length) {
    ChunkEntry &e = store.entries[chunk_index(name)];
    if (out_length) *out_length = chunk_length(name);
    // A length that runs past the end of the file cannot be read whole: report it as the short
    // read it is, without allocating what the file claims.
    if (bytes_in_file(e) < static_cast<int64_t>(e.length)) fatal_error("read error", name);
    bool no_memory = false;
    {
        const std::lock_guard<std::mutex> hold(store_lock);
        if (e.loaded) return e.loaded;
        uint8_t *block = static_cast<uint8_t *>(std::malloc(e.length ? e.length : 1));
        if (block && read_at(store.file, e.data_offset, block, e.length) == e.length) {
            e.loaded = block;
            return block;
        }
        no_memory = !block;
        std::free(block);
    }
    if (no_memory) {
        char line[96];
        std::snprintf(line, sizeof line, "Not enough memory (%s, %ld bytes).", name,
                      static_cast<long>(e.length));
        fatal_line(line);
    }
    fatal_error("read error", name);
}

int32_t chunk_length(const char *name) {
    const ChunkEntry &e = store.entries[chunk_index(name)];
    return e.length > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(e.length);
}

int32_t chunk_stored_length(const char *name) {
    const int64_t stored = bytes_in_file(store.entries[chunk_index(name)]);
    return stored > INT32_MAX ? INT32_MAX : static_cast<int32_t>(stored);
}

void chunk_free(const char *name) {
    ChunkEntry &e = store.entries[chunk_index(name)];
    const std::lock_guard<std::mutex> hold(store_lock);
    std::free(e.loaded);
    e.loaded = nullptr;
}

int32_t chunk_read(const char *name, int32_t offset, uint8_t *destination, int32_t count) {
    const ChunkEntry &e = store.entries[chunk_index(name)];
    int64_t length = chunk_length(name);
    if (offset < 0 || count <= 0 || offset >= length) return 0;
    if (offset + static_cast<int64_t>(count) > length) count = static_cast<int32_t>(length - offset);
    const std::lock_guard<std::mutex> hold(store_lock);
    return static_cast<int32_t>(
        read_at(store.file, e.data_offset + offset, destination, static_cast<size_t>(count)));
}
