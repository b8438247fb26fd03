// The page's side of the browser backend, written in JavaScript (devices/web/page_library.js).
#pragma once
#include <cstdint>

extern "C" {
// Draws 320x200 pixels of 4 bytes each (red, green, blue, alpha) on the page's canvas.
void web_page_draw(const uint32_t *rgba);
// Makes width x height 0xAARRGGBB pixels the page's icon.
void web_page_set_icon(const uint32_t *argb, int width, int height);
// The position bar: the show's length, its scene starts and each scene's effect labels (separated
// by spaces), then the time of each frame drawn.
void web_page_outline(double length, const double *scene_starts, const char *const *scene_names, int count);
void web_page_position(double t, int paused);
// A measuring tool's report so far (UTF-8 lines) after done of total steps.
void web_page_progress(const char *report, int done, int total);

// The audio output over the player's ring: unsigned 8-bit mono at rate Hz. Returns 0 when the
// page plays no sound (the viewer asked for none, or the browser has no AudioWorklet).
int web_audio_open(const uint8_t *ring, int32_t ring_size, int32_t rate);
// A count since the last start of the samples heard, as a double (it outgrows 32 bits only after
// days); never decreases, never passes what the output has taken from the ring.
double web_audio_played();
void web_audio_start();
void web_audio_halt();
void web_audio_resume();
void web_audio_stop();
void web_audio_close();
}
