// Test hooks of the precalculation: a run over a table of effects of the test's own.
#pragma once
#include "pipeline/effect_table.h"

// precalc_start without the titles' tables, over effects[0 .. count - 1] in place of the program's
// table of effects (the array and its rows must outlive the run).
void precalc_start_effects(const Effect *const *effects, int32_t count);
