// The chunk archive appended to the program: its directory, whole-chunk loads and partial reads.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int ARCHIVE_MAX_CHUNKS = 32;
constexpr int CHUNK_NAME_LENGTH = 16;
constexpr int ARCHIVE_TRAILER_SIZE = 12;
constexpr int CHUNK_HEAD_SIZE = 20;
// The six characters at offset 4 of the trailer (no terminator in the file).
constexpr char ARCHIVE_MAGIC[] = "Q9DATA";
constexpr int ARCHIVE_MAGIC_LENGTH = sizeof ARCHIVE_MAGIC - 1;

struct ChunkEntry {
    char name[CHUNK_NAME_LENGTH + 1]; // always terminated
    int64_t data_offset;              // absolute position of the data in the file
    uint32_t length;                  // data length in bytes, as stored (untrusted)
    uint8_t *loaded;                  // owned copy, null while not loaded
};

// Opens the archive at the end of the file at path and reads its directory. Returns false
// (printing nothing) when the file is not a regular file or cannot be read, has no trailer with
// ARCHIVE_MAGIC, claims a payload larger than the file, or holds no chunk. A successful call
// replaces any archive opened before. Nothing here trusts the file: every offset is checked
// against its size.
bool archive_open(const char *path);

// archive_open on size bytes in memory (fuzz targets and tests): the bytes must stay valid and
// unchanged until the archive is closed or another is opened.
bool archive_open_buffer(const uint8_t *data, size_t size);

// The operations below may run on several threads at once (loads, frees and partial reads take
// turns at the file); opening and closing may not run beside any other.

// Closes the archive and frees every loaded chunk (tests and tools reopen archives).
void archive_close();

// Number of directory entries (0 while no archive is open).
int archive_chunk_count();

// Directory entry i, 0 <= i < archive_chunk_count().
const ChunkEntry *archive_entry(int i);

// Directory index of the first entry whose name matches name in its first 16 characters.
// A name with no entry prints "missing data: NAME" on stderr and exits with status 1.
int chunk_index(const char *name);

// The chunk's data in memory, loaded on first use and kept until chunk_free. An empty chunk
// loads as a 1-byte block. out_length, when given, receives the length. A chunk that cannot be
// allocated or read whole is fatal ("Not enough memory (...)" / "read error: NAME", status 1).
const uint8_t *chunk_load(const char *name, int32_t *out_length);

// Length of the chunk in bytes (fatal when missing); a stored length above 2^31 - 1 reads as that.
int32_t chunk_length(const char *name);

// How many of the chunk's bytes the file really holds: its length unless it runs past the end
// of the file. Lets a caller decide between loading and streaming without a fatal short read.
int32_t chunk_stored_length(const char *name);

// Releases the loaded copy, if any; a later chunk_load reads the file again.
void chunk_free(const char *name);

// Reads up to count bytes from offset bytes into the chunk's data into destination, clipped to
// the chunk's end. Returns the number of bytes the file delivered (0 at or past the end, or
// for a negative offset or count). Never touches the loaded copy.
int32_t chunk_read(const char *name, int32_t offset, uint8_t *destination, int32_t count);
