// Sky internals: the routines behind its row of the effect table and its tables, for tests.
#pragma once
#include "pipeline/effect_table.h"

// The working frame: 368x272 pixels used of rows 512 long, centre (184, 136).
constexpr int32_t SKY_FRAME_WIDTH = 368;
constexpr int32_t SKY_FRAME_HEIGHT = 272;
constexpr int32_t SKY_FRAME_STRIDE = 512;
constexpr int32_t SKY_SLICES = 82;
constexpr int32_t SKY_MAP_ROWS = 544;
constexpr int32_t SKY_MAP_COLUMNS = 864;

// The generated textures the program carries (256 rows of 256 bytes each).
extern const uint8_t sky_cloud_source[65536];
extern const uint8_t sky_ground_texture[65536];

// Builds the height, light, cloud and colour tables. Reads no chunk; needs build_shared_tables
// (the sun's glows use the shared falloff).
void sky_precalc();
// Draws landscape, sky and sun for local time t into the working frame (every used pixel) and
// keeps the bank for the blit. Needs sky_precalc.
void sky_render(double t);
// Writes all 64,000 pixels of dst: the working frame turned by the bank of the last sky_render.
void sky_blit_rotated(PackedPixel *dst);

// Terrain height at world (x, z); within about +-1.9 over the map.
double sky_height(double x, double z);
// Sky colour levels (red, green, blue) at elevation e (0 horizon, 1 zenith) and cloud value m.
void sky_colour(double e, double m, double out[3]);

// The working frame as the last sky_render left it (SKY_FRAME_HEIGHT rows of SKY_FRAME_STRIDE).
const PackedPixel *sky_working_frame();

// What the last sky_render computed besides the frame.
struct SkyView {
    double cx, cy, cz, yaw, pitch, roll;
    int32_t horizon;        // first frame row below the sky, 0..272
    bool sun_visible;       // the sun lies in front of the view
    double sun_x, sun_y;    // its frame position when visible
    int32_t row_a[200];     // 16.16 frame column of destination column 0, per destination row
    int32_t row_b[200];     // 16.16 frame row of destination column 0, per destination row
    int32_t step_a, step_b; // their change per destination column
};
const SkyView &sky_view();

// Precalculated tables, all after sky_precalc.
double sky_slice_distance(int32_t j);                                       // j = 0..81
int32_t sky_slice_haze(int32_t j);                                          // 0..31
int16_t sky_height_cell(int32_t row, int32_t column);                       // 8.8 height of map cell
uint8_t sky_shade_cell(int32_t row, int32_t column);                        // 0..15
uint8_t sky_cloud_texel(int32_t row, int32_t column);                       // 512x512 enlarged clouds
PackedPixel sky_colour_entry(int32_t elevation, int32_t cloud);             // 256 x 128
PackedPixel sky_ground_colour(int32_t haze, int32_t ground, int32_t light); // 32 x 16 x 16
