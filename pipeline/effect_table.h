// The table of effects as the frame routine and the shell see it. The rows live in effects/: the
// pipeline only declares them, the way a program links a driver in place of a null one.
#pragma once
#include "pipeline/pixels.h"
#include <cstdint>

enum class EffectKind : int32_t {
    DICE = 0,
    FIRECLOUDS = 1,
    FLARE = 2,
    GLENZ = 3,
    TUNNEL = 4,
    IFS = 5,
    NEBULA = 6,
    LEAF_TUNNEL = 7,
    OBJECTS = 8,
    PARTICLES = 9,
    POLAR_VOXEL = 10,
    ROOM = 11,
    SKY = 12,
    SPHERE = 13,
    LAMP_ROOM = 14,
    TWISTER = 15,
    VOXEL = 16,
};
// The number of kinds, one past the last (keep it after the last kind): the table of effects holds
// at most one effect of each, which bounds what is sized by the table.
constexpr int32_t EFFECT_KIND_COUNT = static_cast<int32_t>(EffectKind::VOXEL) + 1;

// What a render reads besides its local time.
struct RenderSettings {
    int32_t detail = 0; // 0 full, 1 reduced (set by the demo loop from the frame time)
};

// One effect. Every row has a kind, a label and a render; the rest is optional (null).
struct Effect {
    EffectKind kind;
    const char *label; // its timeline entry's label: the row name of PROF.TXT
    // Builds the effect's tables once at start-up; may load chunks (fatal on bad data).
    void (*precalc)();
    // Fills dst (a LayerBuffer) for local time t as the effect promises; needs precalc.
    void (*render)(double t, PackedPixel *dst, const RenderSettings &settings);
    // Chunks read only by precalc, freed once every precalculation has run (null-terminated).
    const char *precalc_only_chunks[3];
    // Set for an effect whose picture depends on the frames before: puts the state back where a
    // new lap starts. Such an effect is also stepped through the frames before a screenshot.
    void (*lap_reset)();
};

// The render of a row whose routine takes only the local time and the layer:
// simple_render<tunnel_render>.
template <void (*RENDER)(double t, PackedPixel *dst)>
void simple_render(double t, PackedPixel *dst, const RenderSettings &) {
    RENDER(t, dst);
}

// Every effect of the program, in the fixed order of their precalculation.
extern const Effect *const EFFECTS[];
extern const int32_t EFFECT_COUNT;

// The effect of kind, or null when the program has none for it (nothing is drawn then).
const Effect *effect_for_kind(EffectKind kind);
