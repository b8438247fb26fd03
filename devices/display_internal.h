// Test control of the null backend's clock; the program never drives it.
#pragma once
#include "devices/display.h"

// A driven clock that starts at start and advances by step seconds at every reading (step 0
// freezes it).
void null_clock_drive(double start, double step);
// Back to the real monotonic clock.
void null_clock_release();
