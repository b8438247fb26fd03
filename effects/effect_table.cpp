// The table of effects: one row per effect, in the order their precalculations run at start-up.
#include "pipeline/effect_table.h"

extern const Effect particles_effect, ifs_effect, voxel_effect, objects_effect, room_effect, sky_effect;

const Effect *const EFFECTS[] = {
    &particles_effect,
    &ifs_effect,
    &voxel_effect,
    &objects_effect,
    &room_effect,
    &sky_effect,
};
const int32_t EFFECT_COUNT = sizeof EFFECTS / sizeof EFFECTS[0];

const Effect *effect_for_kind(EffectKind kind) {
    for (const Effect *e : EFFECTS)
        if (e->kind == kind) return e;
    return nullptr;
}
