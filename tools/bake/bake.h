// The baker's chunk makers: each returns the bytes of one chunk of the archive.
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

Bytes bake_texts();  // opening and closing text sprites
Bytes bake_typers(); // typed text blocks
Bytes bake_images(); // title images
Bytes bake_pv_b();   // the Polar voxel heights
Bytes bake_pv_t1();  // the Polar voxel brightness channel
Bytes bake_pv_t2();  // the Polar voxel hue channel
Bytes bake_kw_bg();  // the Objects background heights
Bytes bake_neb_a();  // the first Nebula cloud density tile
Bytes bake_neb_b();  // the second Nebula cloud density tile
Bytes bake_fire();   // the Fire clouds intensity tile
Bytes bake_voxel();  // the Voxel ray steps and wave table
Bytes bake_music();  // the soundtrack

Bytes bake_leaf_n();  // the leaf tunnel's leaf brightness
Bytes bake_leaf_v();  // the leaf tunnel's vein phase
Bytes bake_brown_a(); // the tunnel lining's brightness
Bytes bake_brown_b(); // the tunnel lining's modulation
