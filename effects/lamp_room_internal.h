// Lamp room internals: the routines behind its row of the effect table and the tracer's pieces, for
// tests.
#pragma once
#include "effects/raytrace.h"
#include "pipeline/effect_table.h"

// Lamp room: a dotted box room swept by a lamp's beam around a faceted ball, with rising sparks.
// Overwrites every pixel of dst for local time t (any value), then adds the sparks. No
// precalculation; needs build_shared_tables.
void lamp_room_render(double t, PackedPixel *dst);

// Sets the per-frame state of local time t: camera, lamp, beam, wall offsets, ball constants and
// the wall ramp. The routines below read that state; lamp_room_render calls this first.
void lamp_room_frame_setup(double t);

// The camera of the current frame.
const RayCamera &lamp_room_camera();

// Fills the wall-plane offsets and the ball ray constants from the current camera position.
void lamp_room_setup();

// Projects point with the current camera: writes depth; when it is at least 0.05 also the screen
// position, returning 1, else returns 0.
int32_t lamp_room_project(const RayVector &point, double *sx, double *sy, double *depth);

// Which room surface a ray from the camera meets first, where, and how much light falls there.
struct LampRoomWallHit {
    int32_t axis; // 0 walls x = +-3, 1 floor and ceiling, 2 walls z = +-4
    int32_t side; // 1 for x = 3, the ceiling, z = 4
    double u, v;  // (z, y), (x, z) or (x, y) of the hit point
    double light;
};

// Traces direction d (any length, not zero) from the camera to the room surfaces. The camera must
// be inside the room.
void lamp_room_trace_wall(const RayVector &d, LampRoomWallHit *hit);

// The colour of a surface point with surface coordinates u, v under light: the dot grid dims a
// dot to a tenth, then the light selects an entry of the wall ramp (clamped to 0..2048).
PackedPixel lamp_room_wall_colour(double u, double v, double light);

// Traces direction d (any length, not zero) to the ball: 1 and its facet's colour in *colour on a
// hit, 0 (colour untouched) on a miss.
int32_t lamp_room_trace_ball(const RayVector &d, PackedPixel *colour);
