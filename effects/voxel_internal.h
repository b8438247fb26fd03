// Voxel internals: the routines behind its row of the effect table, for tests and benchmarks.
#pragma once
#include "pipeline/effect_table.h"

// The chunk VOXEL_CHUNK: int32 record count, int32 initial slope, the records (int32 distance, step,
// base, shade), then the wave table of VOXEL_WAVE_SIZE int16.
constexpr const char *VOXEL_CHUNK = "voxel";
constexpr int32_t VOXEL_WAVE_SIZE = 1024;
constexpr int32_t VOXEL_HEADER_BYTES = 8;
constexpr int32_t VOXEL_RECORD_BYTES = 16;
constexpr int32_t VOXEL_WAVE_BYTES = VOXEL_WAVE_SIZE * 2;
constexpr int32_t VOXEL_MAX_RECORDS = 4096; // the shipped chunk has 128; more is refused as bad data
constexpr int64_t VOXEL_MAX_BYTES =
    VOXEL_HEADER_BYTES + VOXEL_MAX_RECORDS * VOXEL_RECORD_BYTES + VOXEL_WAVE_BYTES;

// Builds the tables and reads VOXEL_CHUNK (fatal when bad); overwrites every pixel of dst.
void voxel_precalc();
void voxel_render(double t, PackedPixel *dst);
// Where the rays of the frame at local time t start: the camera position (u, v, 0..65535) before
// its last step. Moves the camera as voxel_render would; needs voxel_precalc.
void voxel_ray_origin(double t, int32_t *u, int32_t *v);
