// Twister internals: the routine behind its row of the effect table and a view of its palette.
#pragma once
#include "pipeline/effect_table.h"

// Overwrites every pixel of dst with the twisting bar at local time t; any t is accepted and the
// picture depends only on t. Builds the palette on its first call (no precalculation).
void twister_render(double t, PackedPixel *dst);

// Palette entry 0..255: 32 shades of each of the four faces from 0, a background ramp of 64 from
// 128, black elsewhere. Valid after the first twister_render.
PackedPixel twister_palette_entry(int32_t index);
