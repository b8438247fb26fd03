// The two tracks of timeline entries, the scenes, the layers, the crossfades and the frame routine.
#pragma once
#include <cstdint>
#include "pipeline/script.h"

// Track A (entries 0 .. TRACK_A_COUNT - 1) then track B.
inline constexpr const TimelineEntry *TRACK_A = TIMELINE;
inline constexpr const TimelineEntry *TRACK_B = TIMELINE + TRACK_A_COUNT;

// The layers of the frame (module state for the whole run), aligned for 16-byte vectors.
alignas(16) extern LayerBuffer layer_a;
alignas(16) extern LayerBuffer layer_b;
alignas(16) extern LayerBuffer scratch_layer;

// The scene of demo time t: 0 .. SCENE_COUNT - 1 (negative times give 0).
int scene_for_time(double t);

// The entry of the track current at t (the first entry before its start).
const TimelineEntry *find_entry(const TimelineEntry *track, int count, double t);

// Renders entry at demo time t into dst through the table of effects, at its local time.
void render_entry(const TimelineEntry *entry, double t, PackedPixel *dst, const RenderSettings &settings);

// The weight in sixteenths of entry e against the previous entry at demo time t: 1..15 during
// its fade (t - start < fade, truncated and clamped), 16 once the fade is over or for no fade.
int crossfade_weight(const TimelineEntry *e, double t);

// Renders e, and during its fade the previous entry into scratch, blended into dst.
void render_entry_faded(const TimelineEntry *e, const TimelineEntry *previous, double t, PackedPixel *dst,
                        PackedPixel *scratch, const RenderSettings &settings);

// Per lane floor((new * w + old * (16 - w)) / 16) of clean layers; output may be new_layer.
void crossfade_blend(PackedPixel *output, const PackedPixel *new_layer, const PackedPixel *old_layer, int w);

// Fills layer_a and layer_b for demo time t.
void render_layers(double t, const RenderSettings &settings);

// Composes the frame of t, quantizes it with the scene's table and shows it. current_palette
// is the scene palette now in the DAC (-1 before the first frame) and is updated.
void render_frame(double t, int *current_palette, bool vsync, const RenderSettings &settings);
