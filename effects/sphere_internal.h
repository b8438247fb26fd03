// Sphere internals: the routines behind its row of the effect table and the tracer's pieces, for
// tests.
#pragma once
#include "effects/raytrace.h"
#include "pipeline/effect_table.h"

// Sphere: a faceted ball bobbing over an endless lattice floor, circled by rings of sparks.
// Overwrites every pixel of dst for local time t (any value), then adds the sparks. Builds its
// tables on the first call; needs build_shared_tables.
void sphere_render(double t, PackedPixel *dst);

// Builds the tables once (later calls do nothing) and sets the per-frame state of local time t:
// camera, ball centre and the ball ray constants. sphere_render calls this first; the routines
// below read that state.
void sphere_frame_setup(double t);

// The camera of the current frame.
const RayCamera &sphere_camera();

// Traces unit direction u from the camera to the ball: on a hit returns 1 with the facet's colour
// and the distance along the ray; on a miss returns 0 and leaves both alone.
int32_t sphere_trace_ball(const RayVector &u, PackedPixel *colour, double *distance);

// The floor colour at (hx, hz), seen at distance dist (>= 0) along a ray whose unit direction has
// the y component ny: lattice, fog towards the horizon colour and the ball's light pool. From 63.9
// on only the horizon colour remains.
PackedPixel sphere_floor_colour(double hx, double hz, double dist, double ny);

// The same floor's line and ground colours at one point, unrounded to lanes: 8.8 fixed point.
struct FloorColourPair {
    int32_t bright_red, bright_green, bright_blue, dark_red, dark_green, dark_blue;
};
void sphere_floor_sample(double hx, double hz, double dist, double ny, FloorColourPair *pair);

// Packs three 8.8 fixed-point levels: each shifted right by 8 (arithmetic), clamped to 0..255.
PackedPixel pack_fixed_rgb(int32_t red, int32_t green, int32_t blue);

// Whether a spark at screen (sx, sy) and depth lies behind the ball, by the depth buffer of the
// last sphere_render: only for a centre on the screen, when depth - 0.05 exceeds its block's ball
// distance.
bool sphere_spark_hidden(double sx, double sy, double depth);

// The three tables (valid after the first sphere_frame_setup or sphere_render).
float sphere_inv_length_entry(int32_t row, int32_t column); // block row 0..99, column 0..159
float sphere_fog_entry(int32_t i);                          // 0..1023
float sphere_pool_entry(int32_t i);                         // 0..1023
