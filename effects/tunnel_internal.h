// Tunnel internals: the routines behind its row of the effect table, the chunk layout the baker
// writes, and views of the tables for tests.
#pragma once
#include "pipeline/effect_table.h"

// The lining chunks (brightness and modulation): 256 x 256 levels each, row-major; a row is a
// position along the tunnel, a column a position around it. Both wrap.
constexpr const char *TUNNEL_BRIGHTNESS_CHUNK = "brown_a";
constexpr const char *TUNNEL_MODULATION_CHUNK = "brown_b";
constexpr int32_t TUNNEL_TEXTURE_SIZE = 256;
constexpr int32_t TUNNEL_CHUNK_BYTES = TUNNEL_TEXTURE_SIZE * TUNNEL_TEXTURE_SIZE;

// Reads the two lining chunks (fatal "bad data: NAME" unless each holds exactly 65,536 bytes)
// and builds the lining, the per-pixel coordinate, step and fog tables. Needs the shared tables.
void tunnel_precalc();
// Overwrites every pixel of dst with the lining for local time t, then adds the 48 lights.
// Any t is accepted; the picture depends only on t. Needs tunnel_precalc.
void tunnel_render(double t, PackedPixel *dst);

// The lining alone, the first step of tunnel_render: every pixel of dst becomes the fogged
// average of its four texture taps, its coordinates moved by offset (a packed coordinate word).
void tunnel_draw_lining(uint32_t offset, PackedPixel *dst);

// Table views for tests, valid after tunnel_precalc: the lining texel (row, column), and the
// coordinate word, step word and fog level (0..10) of screen pixel (x, y).
PackedPixel tunnel_texel(int32_t row, int32_t column);
uint32_t tunnel_map_at(int32_t x, int32_t y);
uint32_t tunnel_step_at(int32_t x, int32_t y);
int32_t tunnel_fog_at(int32_t x, int32_t y);
// The packed coordinate word added to every pixel's coordinates at local time t.
uint32_t tunnel_frame_offset(double t);
