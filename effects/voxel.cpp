// Placeholder until the effect lands: draws black.
#include "effects/effects.h"
#include <cstring>

#include "archive/archive.h"
void voxel_precalc() { chunk_load("voxel", nullptr); }
void voxel_render(double, PackedPixel *dst) { std::memset(dst, 0, sizeof(LayerBuffer)); }
