// The table of effects: one row per effect, in the order their precalculations run at start-up
// (the effects without a precalculation last).
#include "pipeline/effect_table.h"

// clang-format off
extern const Effect glenz_effect;
extern const Effect particles_effect;
extern const Effect leaf_tunnel_effect;
extern const Effect tunnel_effect;
extern const Effect flare_effect;
extern const Effect fireclouds_effect;
extern const Effect ifs_effect;
extern const Effect polarvoxel_effect;
extern const Effect voxel_effect;
extern const Effect objects_effect;
extern const Effect nebula_effect;
extern const Effect room_effect;
extern const Effect dice_effect;
extern const Effect sky_effect;
extern const Effect lamp_room_effect;
extern const Effect sphere_effect;
extern const Effect twister_effect;

const Effect *const EFFECTS[] = {
    &glenz_effect,
    &particles_effect,
    &leaf_tunnel_effect,
    &tunnel_effect,
    &flare_effect,
    &fireclouds_effect,
    &ifs_effect,
    &polarvoxel_effect,
    &voxel_effect,
    &objects_effect,
    &nebula_effect,
    &room_effect,
    &dice_effect,
    &sky_effect,
    &lamp_room_effect,
    &sphere_effect,
    &twister_effect,
};
// clang-format on
const int32_t EFFECT_COUNT = sizeof EFFECTS / sizeof EFFECTS[0];
static_assert(sizeof EFFECTS / sizeof EFFECTS[0] <= EFFECT_KIND_COUNT, "one effect per kind at most");

const Effect *effect_for_kind(EffectKind kind) {
    for (const Effect *e : EFFECTS)
        if (e->kind == kind) return e;
    return nullptr;
}
