// The two tracks of timeline entries, the scenes, the layers, the crossfades and the frame routine.
#pragma once
#include <cstdint>
#include "pipeline/effect_table.h"

struct TimelineEntry {
    double start;    // demo seconds
    double duration; // seconds
    double offset;   // added to the local time
    EffectKind kind; // a kind without an effect draws nothing
    double fade;     // crossfade from the previous entry of the track, 0 for a track's first
};

constexpr int TRACK_A_COUNT = 9;
constexpr int TRACK_B_COUNT = 8;
constexpr int TIMELINE_ENTRIES = TRACK_A_COUNT + TRACK_B_COUNT;
constexpr int SCENE_COUNT = 19;

// Track A (entries 0..8) then track B (9..16).
extern const TimelineEntry TIMELINE[TIMELINE_ENTRIES];
inline const TimelineEntry *const TRACK_A = TIMELINE;
inline const TimelineEntry *const TRACK_B = TIMELINE + TRACK_A_COUNT;
// Element 0 is DEMO_LENGTH, elements 1..19 the starts of scenes 0..18.
extern const double SCENE_BOUNDS[SCENE_COUNT + 1];
extern const double DEMO_LENGTH;

// The layers of the frame (module state for the whole run), aligned for 16-byte vectors.
alignas(16) extern LayerBuffer layer_a;
alignas(16) extern LayerBuffer layer_b;
alignas(16) extern LayerBuffer scratch_layer;

// The scene of demo time t: 0..18 (negative times give 0).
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
