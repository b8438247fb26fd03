// Fire clouds internals: the routines behind its row of the effect table, its tables for tests,
// and the layout of its chunk, which the baker shares.
#pragma once
#include "pipeline/effect_table.h"

// The intensity tile: 256 rows (v, along the radius) of 256 intensity bytes (u, around the centre),
// row-major, tiling in both directions.
constexpr const char *FIRE_CHUNK = "fire";
constexpr int32_t FIRE_SIZE = 256;
constexpr int32_t FIRE_CHUNK_BYTES = FIRE_SIZE * FIRE_SIZE;

// The precalculated geometry of one offset (x, y) from the vortex centre.
struct FireMapCell {
    uint16_t u;      // angle plus spiral, 8.8 fixed point, 256 texture columns per turn
    uint16_t v;      // log radius, 8.8 fixed point
    uint16_t ripple; // level << 9 | w: the radial brightness window (0..63) and the ripple
                     // phase (256 steps per ripple), together the cell's place in the ripple table
};
constexpr int32_t FIRE_MAP_ROWS = 231;    // y = row - 115
constexpr int32_t FIRE_MAP_COLUMNS = 381; // x = column - 190

// Builds the colour tables, the map, the ripple table and the star field, and reads the chunk
// FIRE_CHUNK (bad data unless exactly 65,536 bytes), which stays loaded: the render reads it.
void fireclouds_precalc();

// The vortex at local time t; overwrites every pixel of dst. Needs fireclouds_precalc.
void fireclouds_render(double t, PackedPixel *dst);

// The star field's hash, in 32-bit wrap-around arithmetic.
uint32_t fire_hash(uint32_t x, uint32_t y);

// Table entries, for tests; all need fireclouds_precalc.
PackedPixel fire_color(int32_t j);      // j = 0..255
PackedPixel fire_star_color(int32_t j); // j = 0..255
FireMapCell fire_map_cell(int32_t row, int32_t column);
uint8_t fire_ripple(int32_t level, int32_t phase); // level 0..63, phase 0..255
bool fire_star_at(int32_t x, int32_t y);           // a screen pixel
