// The bakers' small seeded generator: xorshift32, the same numbers on every machine whatever its
// standard library, so the same source bakes the same bytes.
#pragma once
#include <cstdint>

struct XorshiftRandom {
    uint32_t state; // the seed; never 0 (which stays 0)
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [0, 1), from the top 24 bits.
    double unit() { return (next() >> 8) / 16777216.0; }
    // A sum of four uniforms less 2: bell-shaped in [-2, 2).
    double bell() {
        double v = 0.0;
        for (int32_t i = 0; i < 4; ++i) v += next() / 4294967296.0;
        return v - 2.0;
    }
};
