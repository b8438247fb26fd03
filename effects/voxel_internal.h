// Voxel internals: the routines behind its row of the effect table, for tests and benchmarks.
#pragma once
#include "pipeline/effect_table.h"

// Builds the tables and reads the chunk "voxel" (fatal when bad); overwrites every pixel of dst.
void voxel_precalc();
void voxel_render(double t, PackedPixel *dst);
// Where the rays of the frame at local time t start: the camera position (u, v, 0..65535) before
// its last step. Moves the camera as voxel_render would; needs voxel_precalc.
void voxel_ray_origin(double t, int32_t *u, int32_t *v);
