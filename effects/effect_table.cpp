// The table of effects: one row per row of the list of effects (pipeline/effect_list.h), in the
// order their precalculations run at start-up.
#include "pipeline/effect_table.h"

// Each effect's file defines its row, name_effect, at its end.
#define SKALDO_EFFECT_DECLARATION(KIND, name, number, scene) extern const Effect name##_effect;
SKALDO_EFFECTS(SKALDO_EFFECT_DECLARATION)
#undef SKALDO_EFFECT_DECLARATION

const Effect *const EFFECTS[] = {
#define SKALDO_EFFECT_ROW(KIND, name, number, scene) &name##_effect,
    SKALDO_EFFECTS(SKALDO_EFFECT_ROW)
#undef SKALDO_EFFECT_ROW
};
static_assert(sizeof EFFECTS / sizeof EFFECTS[0] == EFFECT_COUNT, "one effect per row of the list");

const Effect *effect_for_kind(EffectKind kind) {
    for (const Effect *e : EFFECTS)
        if (e->kind == kind) return e;
    return nullptr;
}

const char *effect_scene_name(EffectKind kind) {
    switch (kind) {
#define SKALDO_EFFECT_SCENE(KIND, name, number, scene)                                                       \
    case EffectKind::KIND:                                                                                   \
        return scene;
        SKALDO_EFFECTS(SKALDO_EFFECT_SCENE)
#undef SKALDO_EFFECT_SCENE
    }
    return "?";
}
