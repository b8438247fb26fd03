// The start-up precalculation: the tables the titles need at once, the effects' tables behind them.
#pragma once
#include "pipeline/effect_table.h"

// Starts the precalculation. What the first frames need is built here and now: the shared
// tables, the title sprites, images and typed texts, and the dither tables. Then come the
// effects' precalculations in their fixed order (the table of effects) and, after the last, the
// release of the chunks only they read. In a build with threads these run on helper threads
// while the caller goes on (the titles need none of them) and waits only where it needs a table;
// in a build without, they run here before this returns. Needs an open archive, which stays open
// and is not reopened until precalc_finish. Bad data is fatal with the line the steps would give
// run one after another: a helper's failure ends the program from the calling thread, at its next
// wait or poll, once every step before the failed one has ended. A step whose tables find no
// memory (std::bad_alloc) fails the same way, with "Not enough memory (LABEL tables).". A run
// still under way is completed first.
void precalc_start();

// Returns once the effect's tables are built (at once for an effect without a precalculation, or
// when no run is under way). While its step has not begun, the calling thread runs the steps up to
// it itself, in their order.
void precalc_wait(const Effect *effect);

// Returns once every step has run, the release of the chunks included.
void precalc_wait_all();

// Ends the program when a helper's failure is due to be reported; otherwise returns at once.
void precalc_poll();

// Lets the steps under way end, begins no more on helpers and ends the helper threads; the steps
// not begun are left to the waits, and a failure not yet reported stays unreported: a run that is
// to end with every table checked calls precalc_wait_all first. Called before the program ends,
// and by its exit.
void precalc_finish();

// In a start-up trace build (scripts/startup-time), notes what on stderr with the monotonic clock
// and the calling thread's CPU time, in nanoseconds; otherwise does nothing.
void startup_trace(const char *what);
