// Objects internals: the routines behind its row of the effect table and the rasteriser, for tests.
#pragma once
#include "pipeline/effect_table.h"

// Objects: the wobbling environment-mapped blob over its contour background. Needs "kw_bg".
void objects_precalc();
void objects_render(double t, PackedPixel *dst);

// One projected vertex of the blob: screen position, depth, and the screen-plane components
// of its unit normal (the environment map's coordinates).
struct ObjectsScreenVertex {
    double sx, sy, depth, u, v;
};

// Fills triangle A, B, C (A is the reference of the plane interpolation; the caller has culled
// back faces, so the signed area is positive) into dst with the strict depth test against the
// depth buffer left by the last objects_render or objects_reset_depth. Needs objects_precalc.
void objects_draw_triangle(PackedPixel *dst, const ObjectsScreenVertex &a, const ObjectsScreenVertex &b,
                           const ObjectsScreenVertex &c);

// Sets every depth of the depth buffer to the farthest value (the largest signed 32-bit value).
void objects_reset_depth();

// Entry (row, column) of the environment map, both 0..127. Needs objects_precalc.
PackedPixel objects_envmap_entry(int32_t row, int32_t column);
