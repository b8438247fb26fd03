// Placeholder until the effect lands: draws black.
#include "effects/effects.h"
#include <cstring>

void ifs_precalc() {}
void ifs_render(double, PackedPixel *dst) { std::memset(dst, 0, sizeof(LayerBuffer)); }
