// The measurement tools: the screenshot, the per-entry profile and the benchmark windows.
#pragma once

// Renders demo time t (after the Particles pre-roll inside its window) and writes SHOT.PPM.
void take_screenshot(double t);
// Times every timeline entry and three pipeline stages; writes PROF.TXT.
void write_profile();
// Plays twelve windows of the show as fast as it can; writes BENCH.TXT.
void write_benchmark();
