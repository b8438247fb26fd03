// Flare internals: the routines behind its row of the effect table, for tests.
#pragma once
#include "pipeline/effect_table.h"

// Builds the polar maps and the profiles. Needs build_shared_tables (the ghosts use add_glow).
void flare_precalc();

// Overwrites every pixel of dst with the flare at local time t over its background, then adds the
// lens ghosts. The picture depends on t alone (a time that is not finite draws the flare at 0).
// Needs flare_precalc.
void flare_render(double t, PackedPixel *dst);

// The flare's centre at local time t, unrounded (x in 38.4..281.6, y in 24..144).
void flare_centre(double t, double *x, double *y);

// Adds the seven lens ghosts of a flare centred at (fx, fy) into the clean layer dst: glows and
// rings of glows on the line from the flare through the screen centre. Needs build_shared_tables.
void flare_draw_ghosts(PackedPixel *dst, double fx, double fy);
