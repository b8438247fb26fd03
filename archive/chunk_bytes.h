// Little-endian fields of chunk records, read byte by byte: neither the host's byte order nor a
// record's alignment inside its chunk matters.
#pragma once
#include <cstdint>
#include <cstring>

inline uint32_t get_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline int32_t get_i32(const uint8_t *p) {
    return static_cast<int32_t>(get_u32(p));
}

inline int16_t get_i16(const uint8_t *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

inline float get_f32(const uint8_t *p) {
    uint32_t u = get_u32(p);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline double get_f64(const uint8_t *p) {
    uint64_t u = static_cast<uint64_t>(get_u32(p)) | static_cast<uint64_t>(get_u32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}
