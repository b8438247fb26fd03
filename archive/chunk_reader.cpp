// The bounded chunk reader.
#include "archive/chunk_reader.h"
#include "archive/archive.h"
#include "archive/chunk_bytes.h"
#include "archive/fatal.h"

ChunkReader chunk_open(const char *name, int64_t max_length) {
    const int32_t length = chunk_length(name);
    // Checked before chunk_load, so an oversized chunk is rejected before anything is allocated
    // for it.
    if (length > max_length) fatal_error("bad data", name);
    const uint8_t *data = chunk_load(name, nullptr);
    return ChunkReader{name, data, length, 0};
}

void chunk_bad_data(const ChunkReader &r) {
    fatal_error("bad data", r.name);
}

void chunk_need(const ChunkReader &r, int64_t n) {
    // Compares n with length - pos, which pos <= length keeps non-negative, so a huge n cannot
    // overflow a sum.
    if (n < 0 || n > r.length - r.pos) chunk_bad_data(r);
}

const uint8_t *chunk_take(ChunkReader &r, int64_t n) {
    chunk_need(r, n);
    const uint8_t *p = r.data + r.pos;
    r.pos += n;
    return p;
}

uint8_t chunk_u8(ChunkReader &r) {
    return *chunk_take(r, 1);
}

int16_t chunk_i16(ChunkReader &r) {
    return get_i16(chunk_take(r, 2));
}

int32_t chunk_i32(ChunkReader &r) {
    return get_i32(chunk_take(r, 4));
}

float chunk_f32(ChunkReader &r) {
    return get_f32(chunk_take(r, 4));
}

double chunk_f64(ChunkReader &r) {
    return get_f64(chunk_take(r, 8));
}

const uint8_t *chunk_map(const char *name, int64_t length) {
    ChunkReader r = chunk_open(name, length);
    // chunk_open rejects a longer chunk and chunk_take a shorter one: for length 64000, a
    // 63999-byte chunk fails here.
    const uint8_t *data = chunk_take(r, length);
    return data;
}

int32_t chunk_count(ChunkReader &r, int32_t table_size) {
    const int32_t count = chunk_i32(r);
    if (count < 0) chunk_bad_data(r);
    // A stored count of 500 with table_size 256 gives 256; the caller reads 256 records and the
    // rest stay unread.
    return count < table_size ? count : table_size;
}
