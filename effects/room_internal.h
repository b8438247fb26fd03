// Room internals: the routines behind its row of the effect table and its tables, for tests.
#pragma once
#include "pipeline/effect_table.h"

constexpr int32_t ROOM_MAP_SIZE = 64;
constexpr int32_t ROOM_STEPS = 220;

// Builds the block map, the ray-march distances and the colours. Reads no chunk.
void room_precalc();
// Clears dst and fills all of it for local time t: the left half ray-marched, the right half its
// mirror image. Needs room_precalc.
void room_render(double t, PackedPixel *dst);

// One step of the map's generator: the next 32-bit state from state x.
uint32_t room_random_next(uint32_t x);

// Height level 0..3 of map cell (row z, column x), both 0..63. Needs room_precalc.
uint8_t room_map_cell(int32_t z, int32_t x);
// Overwrites map cell (row z, column x) with level 0..3: lets a test build a scene of its own
// (room_precalc puts the generated map back).
void room_set_map_cell(int32_t z, int32_t x, uint8_t level);

// Number of ray-march steps (220) and step n's distance and fade. Needs room_precalc.
int32_t room_step_count();
double room_step_distance(int32_t n);
float room_step_fade(int32_t n);

// Colour at step n of a cell of parity p (0 for x + z even) and level j, face f (0 top, 1 front).
PackedPixel room_colour(int32_t n, int32_t p, int32_t j, int32_t f);
