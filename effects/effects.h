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
