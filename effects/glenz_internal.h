// Glenz internals: the routines behind its row of the effect table, its script and its rasteriser, for
// tests.
#pragma once
#include "pipeline/effect_table.h"

constexpr int32_t GLENZ_SCRIPT_STEPS = 2140;
constexpr int32_t GLENZ_STEPS_PER_SECOND = 70;

// One step of the animation script.
struct GlenzKey {
    int32_t step;
    int32_t spin_a, spin_b, spin_c;    // 0.1 degree; spin_c is always 0
    int32_t drop_y;                    // height of both solids (negative is up)
    int32_t scale_x, scale_y, scale_z; // the first solid's squash
    int32_t grow;                      // the second solid's size
    int32_t shade_mode;                // 9 while the first solid is the larger, then 10
    int32_t first_dx, first_dy, first_dz;
    int32_t second_dx, second_dy, second_dz;
};
static_assert(sizeof(GlenzKey) == 16 * 4);

struct GlenzMatrix {
    int32_t m[3][3]; // 15-bit fixed point
};
struct GlenzVertex {
    int32_t x, y, z;
};
struct GlenzPoint {
    int32_t x, y;
};

// Builds the sine tables, the wave, the base palette and the script.
void glenz_precalc();

// Record n (0..2139) of the script: the state after step n + 1. Needs glenz_precalc.
const GlenzKey &glenz_script_record(int32_t n);

// The script record shown at local time t: floor(70 t) modulo 2140, 0 for negative or non-finite times.
int32_t glenz_record_index(double t);

// Draws the frame of local time t into image (320 x 200 bytes, cleared first) and fills palette
// (256 clean pixels) with the colour of every byte value. Keeps no state. Needs glenz_precalc.
void glenz_render(double t, uint8_t *image, PackedPixel *palette);

// The rotation of angles alpha, beta, gamma (0.1 degree, any integer). Needs glenz_precalc.
GlenzMatrix glenz_rotation(int32_t alpha, int32_t beta, int32_t gamma);

// Rotates/scales the count vertices in place by m (15-bit) and translates them by (tx, ty, tz).
void glenz_transform(const GlenzMatrix &m, GlenzVertex *vertices, int32_t count, int32_t tx, int32_t ty,
                     int32_t tz);

// Perspective projection of count vertices into points (the depth is held at 128 or more).
void glenz_project(const GlenzVertex *vertices, int32_t count, GlenzPoint *points);

// The first column whose pixel centre lies at or right of the edge (xa, ya)-(xb, yb) at the centre of
// row y. Needs yb > ya.
int32_t glenz_edge_x(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t y);

// XORs value into every pixel of the triangle that lies on the 320 x 200 image; a value of 0 or a
// triangle of zero height draws nothing.
void glenz_xor_triangle(uint8_t *image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, uint8_t value);
