// Leaf tunnel internals: the routines behind its row of the effect table, the chunk layout the
// baker writes, and views of the tables for tests.
#pragma once
#include "pipeline/effect_table.h"

// The leaf chunks (brightness and vein phase): 256 x 256 bytes each, row-major; a row is a depth
// along the tunnel, a column an angle around it. Both wrap.
constexpr const char *LEAF_BRIGHTNESS_CHUNK = "leaf_n";
constexpr const char *LEAF_VEIN_CHUNK = "leaf_v";
constexpr int32_t LEAF_TEXTURE_SIZE = 256;
constexpr int32_t LEAF_CHUNK_BYTES = LEAF_TEXTURE_SIZE * LEAF_TEXTURE_SIZE;

// Reads the two leaf chunks (fatal "bad data: NAME" unless each holds exactly 65,536 bytes)
// and builds the leaf texture and the per-pixel coordinate and light maps.
void leaf_tunnel_precalc();
// Overwrites every pixel of dst with the tunnel at local time t; any t is accepted and the
// picture depends only on t. Needs leaf_tunnel_precalc.
void leaf_tunnel_render(double t, PackedPixel *dst);

// Table views for tests, valid after leaf_tunnel_precalc: the texel (row, column), and the
// coordinate word (depth high, angle low, 8.8 each) and light (0..255) of screen pixel (x, y).
PackedPixel leaf_texel(int32_t row, int32_t column);
uint32_t leaf_uv_at(int32_t x, int32_t y);
int32_t leaf_shade_at(int32_t x, int32_t y);
// The packed coordinate word added to every pixel's coordinates at local time t.
uint32_t leaf_frame_offset(double t);
