// The show as a sequence of frames at 60 per second, and the soundtrack samples under each frame.
#pragma once
#include "pipeline/effect_table.h"
#include <cstdint>

constexpr int32_t EXPORT_FPS = 60;

// Demo time of frame n: n / 60 seconds.
double frame_time(int32_t n);

// The number of frames of the show: frame n exists while its time is before DEMO_LENGTH (7485).
int32_t show_frame_count();

// The first frame whose time is at or after t (t from 0 to the end of the show).
int32_t first_frame_at(double t);

// Steps every effect whose picture depends on the frames before it (a row with a lap reset)
// through the frames 0 .. first - 1 exactly as a 60 fps play from the start of the show renders
// it (same entries, same local times, same order), so that frame first comes out as it would in
// that play. The effects must be freshly precalculated (or their precalculation started: each is
// waited for); their drawings go to a private layer.
void preroll_stateful_effects_to(int32_t first, const RenderSettings &settings);

// The first soundtrack sample that plays at or after the time of frame n (the audio clock counts
// samples at 1,000,000 / 45 Hz, rounded to the nearest sample).
int64_t frame_first_sample(int32_t n);

// Samples begin .. begin + count - 1 of MUSIC_CHUNK into out: silence (0x80) where the
// chunk has none, as the player plays past the soundtrack's end. Reads only what it needs.
void read_soundtrack(int64_t begin, int32_t count, uint8_t *out);

// The 6-bit palette as 8-bit channels (dac_expand), as the window shows them: three bytes per
// entry, red, green, blue.
void expand_palette(const uint8_t *palette6, uint8_t *rgb8);
