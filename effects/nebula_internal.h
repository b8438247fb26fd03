// Nebula internals: the routines behind its row of the effect table, its tables for tests, and
// the layout of its cloud chunks, which the baker shares.
#pragma once
#include "pipeline/effect_table.h"

// The two cloud chunks: 256 rows of 256 density bytes each, row-major, tiling in both directions.
// Densities of NEBULA_CLEAR_DENSITY and below are clear in every sheet.
constexpr const char *NEBULA_CLOUD_A_CHUNK = "neb_a";
constexpr const char *NEBULA_CLOUD_B_CHUNK = "neb_b";
constexpr int32_t NEBULA_SOURCE_SIZE = 256;
constexpr int32_t NEBULA_CHUNK_BYTES = NEBULA_SOURCE_SIZE * NEBULA_SOURCE_SIZE;
constexpr int32_t NEBULA_CLEAR_DENSITY = 120;

// Builds the palette, the two enlarged cloud textures and the light burst's tables. Reads the
// two cloud chunks (bad data when either is shorter or longer than 65,536 bytes) and
// leaves them loaded for start-up to free.
void nebula_precalc();

// Five cloud sheets and the light burst at local time t; overwrites every pixel of dst with
// 2x2 blocks whose lanes are multiples of 8. Reads only the tables; needs nebula_precalc.
void nebula_render(double t, PackedPixel *dst);

// Palette entry i (0..255) as red | green << 8 | blue << 16. Needs nebula_precalc.
uint32_t nebula_palette_entry(int32_t i);

// Texel (row, column), both 0..511, of the enlarged texture made from NEBULA_CLOUD_A_CHUNK (which 0)
// or NEBULA_CLOUD_B_CHUNK (which 1). Needs nebula_precalc.
uint8_t nebula_texture_texel(int32_t which, int32_t row, int32_t column);

// The burst's scaled radius and angle index at offset (x, y) from its centre, x in -120..104
// and y in -60..70 grid cells. Needs nebula_precalc.
int32_t nebula_light_radius_at(int32_t x, int32_t y);
int32_t nebula_light_angle_at(int32_t x, int32_t y);
