// IFS internals: the routines behind its row of the effect table, for tests and benchmarks.
#pragma once
#include "pipeline/effect_table.h"

// The morphing point cloud; overwrites every pixel of dst.
void ifs_precalc();
void ifs_render(double t, PackedPixel *dst);
// The hue blend weight at local time t: 0 at each whole second, rising to 256 just before the next.
int32_t ifs_hue_weight(double t);
