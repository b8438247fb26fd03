// Seeded gradient noise on a torus: textures made from it wrap seamlessly in both directions.
#pragma once
#include <cstdint>

// A well-mixed 32-bit hash of three words, the seed of every random choice the bakers make.
uint32_t tile_hash(uint32_t a, uint32_t b, uint32_t c);

// Gradient noise at (x, y) in lattice units, about -0.7..0.7, repeating every `cells` lattice
// cells in both directions; seed picks an independent field.
double tile_noise(uint32_t seed, int32_t cells, double x, double y);

// Octaves of tile_noise over a texture of `size` texels, starting with `cells` lattice cells across
// and doubling per octave at half the amplitude; the sum is scaled back to about -0.7..0.7.
double tile_fbm(uint32_t seed, int32_t size, int32_t cells, int32_t octaves, double x, double y);
