// Builds archives in the appended layout.
#include "archive/archive_writer.h"
#include "archive/archive.h"
#include <cstring>
#include <stdexcept>

// Low byte first: 0x01020304 appends 04 03 02 01, and a negative value goes out as its
// two's-complement pattern.
void put_i32(Bytes &out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void put_i16(Bytes &out, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

void put_f32(Bytes &out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_i32(out, static_cast<int32_t>(u));
}

// Low 32 bits first, then the high ones, matching get_f64, which joins two get_u32 reads in that
// order.
void put_f64(Bytes &out, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    put_i32(out, static_cast<int32_t>(static_cast<uint32_t>(u)));
    put_i32(out, static_cast<int32_t>(static_cast<uint32_t>(u >> 32)));
}

Bytes archive_build(const std::vector<ChunkData> &chunks) {
    Bytes out;
    for (const ChunkData &c : chunks) {
        // A shorter name is zero-padded by the initialiser below; a 16-character name has no
        // terminator in the file, and the reader adds its own.
        if (c.name.size() > 16)
            throw std::invalid_argument("chunk name longer than 16 characters: " + c.name);
        uint8_t name[16] = {};
        std::memcpy(name, c.name.data(), c.name.size());
        out.insert(out.end(), name, name + 16);
        put_i32(out, static_cast<int32_t>(c.data.size()));
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    // The payload covers only the chunk records; the reader subtracts it and the 12-byte trailer
    // (4 + 6 + 2) from the file size to find the first record.
    uint32_t payload = static_cast<uint32_t>(out.size());
    put_i32(out, static_cast<int32_t>(payload));
    out.insert(out.end(), ARCHIVE_MAGIC, ARCHIVE_MAGIC + ARCHIVE_MAGIC_LENGTH);
    out.push_back(0);
    out.push_back(0);
    return out;
}
