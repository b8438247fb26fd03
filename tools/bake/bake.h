// What the baker's chunk makers share: the hash and fade of their noise and the one way to fail.
#pragma once
#include "archive/archive_writer.h"

// The avalanche of a 32-bit hash: every input bit reaches every output bit. The makers of noise
// hash their lattice corners with it, each with its own seed and mixing of coordinates.
inline uint32_t bake_mix(uint32_t h) {
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// The smooth step 6f^5 - 15f^4 + 10f^3 of gradient noise: flat at both ends, so cells join smoothly.
inline double bake_fade(double f) {
    return f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
}

// The baker's one way to fail: prints "skaldo_bake: WHAT DETAIL" on stderr and exits with status 1.
[[noreturn]] void bake_fail(const char *what, const char *detail);

// A chunk's maker: the bytes of one chunk of the archive, made from code and seeds alone.
using ChunkMaker = Bytes (*)();

// Registers make as the maker of the chunk called name; called once per chunk from the maker's own
// file, through BAKE_CHUNK, before main. The baker writes the chunks of the shipped archive in
// their fixed order and then every other registered chunk in the order of its name, so that a new
// effect's chunk needs nothing beyond its maker's file. Returns true.
bool bake_register(const char *name, ChunkMaker make);
#define BAKE_CHUNK(name, make)                                                                               \
    [[maybe_unused]] static const bool bake_registered_##make = bake_register(name, make)
