// Dice internals: the routines behind its row of the effect table and the rasterisers, for tests.
#pragma once
#include "pipeline/effect_table.h"

// The grain noise the program carries: 256x256 bytes, row-major, tiling in both directions.
constexpr int32_t DICE_NOISE_SIZE = 256;
extern const uint8_t dice_noise[DICE_NOISE_SIZE * DICE_NOISE_SIZE];

// Builds every table of the effect (reads no chunk). Needs nothing else.
void dice_precalc();

// Draws the scene at local time t into dice_frame, overwriting every pixel, and advances the
// shadow stamp. detail 0 draws the floor at full resolution, any other value computes it for every
// second column and doubles it; the cubes are drawn at full resolution either way. The picture
// depends on t and detail alone (a time that is not finite draws the scene at 0). Needs dice_precalc.
void dice_render(double t, int32_t detail);
extern LayerBuffer dice_frame;

// The grain of both textures at (x, y): 0.6..1.0 bands along x bent by the noise, times 1 - edge.
// Needs dice_precalc (the sine table).
double dice_grain(double x, double y, double edge);

// Table entries, for tests; arguments within the tables' ranges. Need dice_precalc.
uint8_t dice_floor_texel(int32_t row, int32_t column);                   // 0..1023 each
uint8_t dice_face_texel(int32_t face, int32_t row, int32_t column);      // 0..2, 0..63, 0..63
PackedPixel dice_floor_colour(int32_t level, int32_t texel);             // 0..127, 0..63
PackedPixel dice_face_colour(int32_t set, int32_t level, int32_t texel); // 0..3, 0..127, 0..63
int32_t dice_shade_level(int32_t index);                                 // curve entry 0..1024
float dice_lamp_entry(int32_t index);                                    // 0..576

// The floor's light word for a lamp and a fog factor (table values in 0..1): the shade in shadow
// in the high half, the shade in the light in the low half (8.8 levels). Needs dice_precalc.
uint32_t dice_light_word(double lamp, double fog);

// The scene at local time t as dice_render sets it up: the camera (eye, forward, right and up
// after the roll), each cube's centre and row-major rotation, and the cubes' drawing order,
// farthest first.
struct DiceSceneView {
    double eye[3], forward[3], right[3], up[3];
    double position[3][3];
    double rotation[3][9];
    int32_t order[3];
};
DiceSceneView dice_scene(double t);

// The shadow mask (320x200 bytes) and the stamp that marks the current frame's shadow in it.
const uint8_t *dice_shadow_mask_view();
uint8_t dice_shadow_stamp_value();
// Sets the stamp as if that many frames had been drawn since the last clearing of the mask.
void dice_set_shadow_stamp(uint8_t stamp);

// Marks the pixels whose centres lie inside the polygon of n (1..8) screen points with the current
// stamp; pixels on a left or top edge are inside, on a right or bottom edge outside.
void dice_fill_polygon(const double *xs, const double *ys, int32_t n);

// One projected corner of a face: screen position, texture position (0..64) and shade (0..127).
struct DiceVertex {
    double sx, sy, u, v, shade;
};

// Draws the triangle into dice_frame with face texture face (0..2) and highlight set (0..3),
// interpolating texture position and shade affinely from p0; texels are clamped at the edges.
// Needs dice_precalc.
void dice_fill_triangle(const DiceVertex &p0, const DiceVertex &p1, const DiceVertex &p2, int32_t face,
                        int32_t highlight);
