// Placeholder shared tables until the render helpers land.
#include "pipeline/pixels.h"

int32_t falloff_table[257];
float atan_table[1025];
void build_shared_tables() {}
int32_t band_of_cosine(double, double) { return 0; }
int32_t band_of_atan2(double, double, double) { return 0; }
void add_glow(PackedPixel *, double, double, double, double, double, double, double) {}
void add_glow_clipped(PackedPixel *, int32_t, int32_t, int32_t, double, double, double, double, double, double,
                      double) {}
