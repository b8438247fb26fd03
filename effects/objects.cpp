// Placeholder until the effect lands: draws black.
#include "effects/effects.h"
#include <cstring>

#include "archive/archive.h"
void objects_precalc() { chunk_load("kw_bg", nullptr); }
void objects_render(double, PackedPixel *dst) { std::memset(dst, 0, sizeof(LayerBuffer)); }
