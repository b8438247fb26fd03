// Objects internals: the routines behind its row of the effect table and the rasteriser, for tests.
#pragma once
#include "pipeline/effect_table.h"

// The background's heights: 256 rows of 256 bytes, row-major.
constexpr const char *OBJECTS_BG_CHUNK = "kw_bg";
constexpr int32_t OBJECTS_BG_SIZE = 256;
constexpr int32_t OBJECTS_BG_BYTES = OBJECTS_BG_SIZE * OBJECTS_BG_SIZE;

// Objects: the wobbling environment-mapped blob over its contour background. Needs
// OBJECTS_BG_CHUNK (bad data unless exactly OBJECTS_BG_BYTES), which start-up frees after it.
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
