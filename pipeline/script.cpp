// The script of the show: two tracks of effects and the scenes.
#include "pipeline/timeline.h"

// Every time of the script is a whole number of sixtieths of a second; writing them as such keeps
// each one the double nearest to its exact value.
const TimelineEntry TIMELINE[TIMELINE_ENTRIES] = {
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
static_assert(sizeof TIMELINE / sizeof TIMELINE[0] == TRACK_A_COUNT + TRACK_B_COUNT);

// The show's length as the script has always summed the last track A entry's start and
// duration: a hair below 124.75, so a time of exactly 124.75 already lies past the end.
const double DEMO_LENGTH = 124.74999999999997;

const double SCENE_BOUNDS[SCENE_COUNT + 1] = {
    DEMO_LENGTH, 0.0,         379 / 60.0,  1212 / 60.0, 1803 / 60.0, 1893 / 60.0, 2408 / 60.0,
    2498 / 60.0, 3009 / 60.0, 3099 / 60.0, 3612 / 60.0, 3702 / 60.0, 4204 / 60.0, 4294 / 60.0,
    4813 / 60.0, 4903 / 60.0, 5411 / 60.0, 5501 / 60.0, 6005 / 60.0, 6095 / 60.0,
};
