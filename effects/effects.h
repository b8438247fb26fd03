// The effects' precalculation steps and render routines, dispatched by the timeline.
#pragma once
#include "pipeline/pixels.h"

// Voxel: flight over a height field. Needs the chunk "voxel"; overwrites every pixel of dst.
void voxel_precalc();
void voxel_render(double t, PackedPixel *dst);
// Where the rays of the frame at local time t start: the camera position (u, v, 0..65535) before
// its last step. Moves the camera as voxel_render would; needs voxel_precalc.
void voxel_ray_origin(double t, int32_t *u, int32_t *v);

// IFS: the morphing point cloud; overwrites every pixel of dst.
void ifs_precalc();
void ifs_render(double t, PackedPixel *dst);
// The hue blend weight at local time t: 0 at each whole second, rising to 256 just before the next.
int32_t ifs_hue_weight(double t);

// Objects: the wobbling environment-mapped blob over its contour background. Needs "kw_bg".
void objects_precalc();
void objects_render(double t, PackedPixel *dst);

// Particles: the stateful swarm. particles_render advances the simulation to local time t and
// draws into particles_buffer only; the dispatch copies that buffer out.
void particles_precalc();
void particles_render(double t);
void restore_particles_snapshot();
extern LayerBuffer particles_buffer;

// --- Objects internals, exposed for the rasteriser's own tests ---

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

// --- Particles internals, exposed for tests ---

// One particle's state: position, velocity (per tick), ticks of life left, colour levels.
struct ParticleView {
    int32_t x, y, z, vx, vy, vz, life;
    uint8_t red, green, blue;
};

// Particle j (0..3999) as it is now.
ParticleView particles_peek(int32_t j);

// Overwrites the ticks of life left of particle j (0..3999).
void particles_set_life(int32_t j, int32_t life);

// Number of ticks simulated so far (180 right after particles_precalc).
int32_t particles_tick_count();
