// The table of effects as the frame routine and the shell see it. The rows live in effects/: the
// pipeline only declares them, the way a program links a driver in place of a null one.
#pragma once
#include "pipeline/effect_list.h"
#include "pipeline/pixels.h"
#include <cstdint>

// One kind per row of the list of effects, with the row's fixed number.
enum class EffectKind : int32_t {
#define SKALDO_EFFECT_KIND(KIND, name, number, scene) KIND = number,
    SKALDO_EFFECTS(SKALDO_EFFECT_KIND)
#undef SKALDO_EFFECT_KIND
};
// The number of kinds, one per row of the list: the table of effects holds one effect of each.
#define SKALDO_EFFECT_ONE(KIND, name, number, scene) +1
constexpr int32_t EFFECT_KIND_COUNT = 0 SKALDO_EFFECTS(SKALDO_EFFECT_ONE);
#undef SKALDO_EFFECT_ONE

// True when the rows' numbers are 0 .. EFFECT_KIND_COUNT - 1, each once.
constexpr bool effect_kind_numbers_are_dense() {
    bool seen[EFFECT_KIND_COUNT] = {};
#define SKALDO_EFFECT_SEEN(KIND, name, number, scene)                                                        \
    if (number < 0 || number >= EFFECT_KIND_COUNT || seen[number]) return false;                             \
    seen[number] = true;
    SKALDO_EFFECTS(SKALDO_EFFECT_SEEN)
#undef SKALDO_EFFECT_SEEN
    return true;
}
static_assert(
    effect_kind_numbers_are_dense(),
    "pipeline/effect_list.h: give the new effect's row the next kind number, the count of rows before it");

// What the benchmark windows call the effect of kind: the row's scene name ("?" for no row).
const char *effect_scene_name(EffectKind kind);

// What a render reads besides its local time.
struct RenderSettings {
    int32_t detail = 0; // 0 full, 1 reduced (set by the demo loop from the frame time)
};

// One effect. Every row has a kind, a label and a render; the rest is optional (null).
// The chunks an effect's precalculation reads as maps of one fixed size (with chunk_map), and that
// size: the fuzz targets and the chunk tests take an effect's maps from here.
struct EffectMaps {
    const char *chunks[3]; // null after the last
    int64_t bytes;         // the one size its precalculation accepts for each of them
};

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
    // Its map chunks; none for an effect that reads no map.
    EffectMaps maps = {};
};

// The render of a row whose routine takes only the local time and the layer:
// simple_render<tunnel_render>.
template <void (*RENDER)(double t, PackedPixel *dst)>
void simple_render(double t, PackedPixel *dst, const RenderSettings &) {
    RENDER(t, dst);
}

// Every effect of the program, one per row of the list, in the fixed order of their precalculation.
constexpr int32_t EFFECT_COUNT = EFFECT_KIND_COUNT;
extern const Effect *const EFFECTS[EFFECT_COUNT];

// The effect of kind, or null for a value that is no row's kind (nothing is drawn then).
const Effect *effect_for_kind(EffectKind kind);
