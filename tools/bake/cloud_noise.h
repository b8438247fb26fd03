// Tileable gradient noise for the baker's cloud and fire textures.
#pragma once
#include <cstdint>

// Gradient noise at (x, y), in lattice cells, repeating every cells_x columns and cells_y rows of
// cells; seed picks the gradients. Roughly -0.7..0.7, 0 on every lattice point.
double cloud_noise(uint32_t seed, int32_t cells_x, int32_t cells_y, double x, double y);

// Maps every value of field (count values) through the monotone curve that sends the given
// quantiles (fractions 0..1, increasing) to the given byte levels, linearly in between, and
// writes the bytes to out. The lowest value becomes 0 and the highest 255.
void cloud_quantize(const double *field, int32_t count, const double *quantiles, const double *levels,
                    int32_t points, uint8_t *out);
