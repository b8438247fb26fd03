// The bounded reader every loader reads its chunk through: little-endian fields, each checked
// against what is left of the chunk before it is read.
#pragma once
#include <cstdint>

struct ChunkReader {
    const char *name;    // the chunk, for the error message
    const uint8_t *data; // the loaded chunk (owned by the archive)
    int64_t length;
    int64_t pos; // never beyond length
};

// Loads chunk name and starts at its first byte. A chunk longer than max_length (the most its
// format can need) is "bad data: NAME" before anything is allocated; a missing chunk or a short
// read is fatal as for chunk_load.
ChunkReader chunk_open(const char *name, int64_t max_length);

// "bad data: NAME" for this chunk; never returns.
[[noreturn]] void chunk_bad_data(const ChunkReader &r);

// Bad data unless at least n more bytes are left.
void chunk_need(const ChunkReader &r, int64_t n);

// The next n bytes (bad data when fewer are left or n is negative); advances past them.
const uint8_t *chunk_take(ChunkReader &r, int64_t n);

// The next field, little-endian (bad data when the chunk ends first).
uint8_t chunk_u8(ChunkReader &r);
int16_t chunk_i16(ChunkReader &r);
int32_t chunk_i32(ChunkReader &r);
float chunk_f32(ChunkReader &r);
double chunk_f64(ChunkReader &r);

// The bytes of a chunk that is a map of exactly length bytes (a texture, a height field): a
// chunk of any other length is "bad data: NAME".
const uint8_t *chunk_map(const char *name, int64_t length);

// A record count: bad data when negative; limited to table_size (records beyond it are not read).
int32_t chunk_count(ChunkReader &r, int32_t table_size);
