// The script of the show: two tracks of effects, and the scenes and counts that follow from them.
#pragma once
#include "pipeline/effect_table.h"
#include <cstdint>

struct TimelineEntry {
    double start;    // demo seconds
    double duration; // seconds
    double offset;   // added to the local time
    EffectKind kind; // a kind without an effect draws nothing
    double fade;     // crossfade from the previous entry of the track, 0 for a track's first
};

// Track A, then track B. A track opens with the one entry without a crossfade (fade 0); every later
// entry of it crossfades from the one before. Every time of the script is a whole number of
// sixtieths of a second; writing them as such keeps each one the double nearest to its exact value.
// The counts, the scenes, the profile's times and the benchmark windows follow from this table.
inline constexpr TimelineEntry TIMELINE[] = {
    // Track A
    {1212 / 60.0, 591 / 60.0, 0.0, EffectKind::VOXEL, 0.0},
    {1803 / 60.0, 605 / 60.0, 0.0, EffectKind::OBJECTS, 1.5},
    {2408 / 60.0, 601 / 60.0, 0.0, EffectKind::NEBULA, 1.5},
    {3009 / 60.0, 603 / 60.0, 0.0, EffectKind::DICE, 1.5},
    {3612 / 60.0, 592 / 60.0, 0.0, EffectKind::SKY, 1.5},
    {4204 / 60.0, 609 / 60.0, 0.0, EffectKind::ROOM, 1.5},
    {4813 / 60.0, 598 / 60.0, 0.0, EffectKind::LAMP_ROOM, 1.5},
    {5411 / 60.0, 594 / 60.0, 0.0, EffectKind::SPHERE, 1.5},
    {6005 / 60.0, 1480 / 60.0, 0.0, EffectKind::TWISTER, 1.5},
    // Track B
    {1212 / 60.0, 591 / 60.0, 0.0, EffectKind::IFS, 0.0},
    {1803 / 60.0, 605 / 60.0, 0.0, EffectKind::PARTICLES, 1.5},
    {2408 / 60.0, 601 / 60.0, 0.0, EffectKind::FIRECLOUDS, 1.5},
    {3009 / 60.0, 603 / 60.0, 0.0, EffectKind::FLARE, 1.5},
    {3612 / 60.0, 592 / 60.0, 0.0, EffectKind::POLAR_VOXEL, 1.5},
    {4204 / 60.0, 609 / 60.0, 708 / 60.0, EffectKind::GLENZ, 1.5},
    {4813 / 60.0, 598 / 60.0, 0.0, EffectKind::TUNNEL, 1.5},
    {5411 / 60.0, 594 / 60.0, 0.0, EffectKind::LEAF_TUNNEL, 1.5},
};

// The show's length as the script has always summed the last track A entry's start and
// duration: a hair below 124.75, so a time of exactly 124.75 already lies past the end.
inline constexpr double DEMO_LENGTH = 124.74999999999997;
// The title sequence's two scenes: the images from 0, the opening texts from this time on.
inline constexpr double OPENING_TEXT_START = 379 / 60.0;
constexpr int TITLE_SCENE_COUNT = 2;

constexpr int TIMELINE_ENTRIES = static_cast<int>(sizeof TIMELINE / sizeof TIMELINE[0]);

// The index of track B's first entry: the second entry without a crossfade.
constexpr int script_track_b_first() {
    for (int i = 1; i < TIMELINE_ENTRIES; ++i)
        if (TIMELINE[i].fade == 0.0) return i;
    return TIMELINE_ENTRIES;
}
constexpr int TRACK_A_COUNT = script_track_b_first();
constexpr int TRACK_B_COUNT = TIMELINE_ENTRIES - TRACK_A_COUNT;

// True when the script has the shape every reader of it relies on: both tracks start together
// at the first entry's start, their entries follow one another without gap in time order, and the
// entries after each track's first crossfade in.
constexpr bool script_is_well_formed() {
    if (TRACK_A_COUNT < 1 || TRACK_B_COUNT < 1 || TIMELINE[0].fade != 0.0) return false;
    if (TIMELINE[TRACK_A_COUNT].start != TIMELINE[0].start) return false;
    for (int i = 1; i < TIMELINE_ENTRIES; ++i) {
        if (i == TRACK_A_COUNT) continue;
        const TimelineEntry &e = TIMELINE[i], &before = TIMELINE[i - 1];
        const double gap = e.start - (before.start + before.duration);
        if (!(e.fade > 0.0) || gap > 1e-9 || gap < -1e-9) return false;
    }
    const TimelineEntry &last_a = TIMELINE[TRACK_A_COUNT - 1];
    const double end_gap = last_a.start + last_a.duration - DEMO_LENGTH;
    return end_gap < 1e-9 && end_gap > -1e-9;
}
static_assert(script_is_well_formed(),
              "pipeline/script.h: a track's entries follow one another without gap, each after its first "
              "with a crossfade (fade > 0), both tracks start together and track A ends at DEMO_LENGTH");

// The scenes, each with its own palette: the title sequence's, then one from each track A entry's
// start and, for an entry that crossfades in, one more from its crossfade's end.
constexpr int script_scene_count() {
    int count = TITLE_SCENE_COUNT;
    for (int i = 0; i < TRACK_A_COUNT; ++i) count += TIMELINE[i].fade > 0.0 ? 2 : 1;
    return count;
}
constexpr int SCENE_COUNT = script_scene_count();

struct SceneBoundTable {
    double bound[SCENE_COUNT + 1];
};
constexpr SceneBoundTable script_scene_bounds() {
    SceneBoundTable t{};
    t.bound[0] = DEMO_LENGTH;
    t.bound[1] = 0.0;
    t.bound[2] = OPENING_TEXT_START;
    int s = 3;
    for (int i = 0; i < TRACK_A_COUNT; ++i) {
        t.bound[s++] = TIMELINE[i].start;
        if (TIMELINE[i].fade > 0.0) t.bound[s++] = TIMELINE[i].start + TIMELINE[i].fade;
    }
    return t;
}
inline constexpr SceneBoundTable SCENE_BOUND_TABLE = script_scene_bounds();
// Element 0 is DEMO_LENGTH, elements 1..SCENE_COUNT the starts of scenes 0..SCENE_COUNT - 1.
inline constexpr const double (&SCENE_BOUNDS)[SCENE_COUNT + 1] = SCENE_BOUND_TABLE.bound;

// The entry showing kind on either track, or null when the script has none.
constexpr const TimelineEntry *script_entry_of(EffectKind kind) {
    for (const TimelineEntry &e : TIMELINE)
        if (e.kind == kind) return &e;
    return nullptr;
}
