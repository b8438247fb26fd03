// Polar voxel internals: the routines behind its row of the effect table, the chunk layout the baker
// writes, and the per-frame parameters and shading for tests.
#pragma once
#include "pipeline/effect_table.h"

// The three map chunks (heights, and the texture's brightness and hue channels): 512 x 512 bytes
// each, row-major, position p = row * 512 + column.
constexpr const char *POLAR_HEIGHT_CHUNK = "pv_b";
constexpr const char *POLAR_BRIGHTNESS_CHUNK = "pv_t1";
constexpr const char *POLAR_HUE_CHUNK = "pv_t2";
constexpr int32_t POLAR_MAP_SIZE = 512;
constexpr int32_t POLAR_MAP_BYTES = POLAR_MAP_SIZE * POLAR_MAP_SIZE;

// The polar picture: 256 rays of 152 radii.
constexpr int32_t POLAR_ANGLES = 256;
constexpr int32_t POLAR_RADII = 152;

// Loads the three map chunks (each exactly POLAR_MAP_BYTES, else "bad data: NAME") and builds every
// table from them: the render reads only the tables, so start-up frees the chunks after it.
void polarvoxel_precalc();

// Overwrites every pixel of dst with the landscape seen from the camera at local time t. Needs
// polarvoxel_precalc.
void polarvoxel_render(double t, PackedPixel *dst);

// What a frame derives from its local time before casting a ray.
struct PolarFrame {
    double step_length;     // S, 2.4 .. 13.4 map cells per four samples
    double height_contrast; // Hc, 0.8 .. 1.2
    double camera_u;        // U0, row coordinate
    double camera_v;        // V0, column coordinate
    double heading;         // theta0, radians
    int32_t weight_bump;    // wb, 0 .. 256
    int32_t weight_map;     // wc = 255 - wb
    int32_t light_offset;   // dl, centres the light pool on the camera
    int32_t height_scale;   // hs, Hc in 8.8
    int32_t height_zero;    // hz, keeps level 128 in place as Hc stretches
};
PolarFrame polarvoxel_frame(double t);

// The blended height at map position p (taken modulo 262,144) for blend weights wb (0..256) and
// wc = 255 - wb, as every frame has them.
int32_t polarvoxel_height(int32_t p, int32_t wb, int32_t wc);

struct PolarColor {
    int32_t red, green, blue;
};
// The colour of the sample at map position p (modulo 262,144) and sample index k (0..127): texture
// plus the light pool shifted by the slope, faded with distance. Each lane is 0..254. The weights
// are a frame's: wb in 0..256, wc = 255 - wb.
PolarColor polarvoxel_shade(int32_t p, int32_t k, int32_t wb, int32_t wc, int32_t dl);

// Table entries the tests pin down.
int32_t polarvoxel_distance_profile(int32_t k);        // k = 0..127
int32_t polarvoxel_screen_entry(int32_t x, int32_t y); // index into the polar picture: radius + 152 * angle
// The 16.16 step of a span: d * 65536 / n truncated toward zero, for d in -254..254 and n in 1..255.
int32_t polarvoxel_span_step(int32_t d, int32_t n);
