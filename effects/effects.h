// The effects' precalculation steps and render routines, dispatched by the timeline.
#pragma once
#include "pipeline/pixels.h"

// Voxel: flight over a height field. Needs the chunk "voxel"; overwrites every pixel of dst.
void voxel_precalc();
void voxel_render(double t, PackedPixel *dst);

// IFS: the morphing point cloud; overwrites every pixel of dst.
void ifs_precalc();
void ifs_render(double t, PackedPixel *dst);

// Objects: the wobbling environment-mapped blob over its contour background. Needs "kw_bg".
void objects_precalc();
void objects_render(double t, PackedPixel *dst);

// Particles: the stateful swarm. particles_render advances the simulation to local time t and
// draws into particles_buffer only; the dispatch copies that buffer out.
void particles_precalc();
void particles_render(double t);
void restore_particles_snapshot();
extern LayerBuffer particles_buffer;
