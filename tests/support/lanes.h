// Reading packed pixels in tests: one lane, or all three as a comparable, printable triple.
#pragma once
#include "pipeline/pixels.h"
#include <ostream>

// Lane k (0 red, 1 green, 2 blue) of p, its guard bits included.
inline uint32_t lane(PackedPixel p, int k) {
    return (p >> (10 * k)) & 0x3FFu;
}

struct Lanes {
    uint32_t r, g, b;
    bool operator==(const Lanes &) const = default;
};

inline Lanes lanes(PackedPixel p) {
    return {lane(p, 0), lane(p, 1), lane(p, 2)};
}

inline std::ostream &operator<<(std::ostream &os, const Lanes &l) {
    return os << "(" << l.r << ", " << l.g << ", " << l.b << ")";
}
