// Writes chunk archives in the appended layout (used by the baker and by tests' fixtures).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct ChunkData {
    std::string name; // at most 16 characters
    Bytes data;
};

// The payload (chunks back to back, 16-byte NUL-padded name, 32-bit little-endian length, data)
// followed by the 12-byte trailer: payload size, ARCHIVE_MAGIC, two zero bytes.
Bytes archive_build(const std::vector<ChunkData> &chunks);

// Little-endian appenders for chunk formats.
void put_i32(Bytes &out, int32_t v);
void put_i16(Bytes &out, int16_t v);
void put_f32(Bytes &out, float v);
void put_f64(Bytes &out, double v);
