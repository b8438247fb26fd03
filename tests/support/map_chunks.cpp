// The effects that read their chunks as maps of one fixed size.
#include "tests/support/map_chunks.h"
#include "effects/fireclouds_internal.h"
#include "effects/leaf_tunnel_internal.h"
#include "effects/nebula_internal.h"
#include "effects/objects_internal.h"
#include "effects/polar_voxel_internal.h"
#include "effects/tunnel_internal.h"

// Each row gives an effect, the single size all its chunks must have, and up to three chunk names.
// Slots left unnamed are null by aggregate initialization.
const MapChunkEffect MAP_CHUNK_EFFECTS[] = {
    {EffectKind::OBJECTS, OBJECTS_BG_BYTES, {OBJECTS_BG_CHUNK}},
    {EffectKind::NEBULA, NEBULA_CHUNK_BYTES, {NEBULA_CLOUD_A_CHUNK, NEBULA_CLOUD_B_CHUNK}},
    {EffectKind::FIRECLOUDS, FIRE_CHUNK_BYTES, {FIRE_CHUNK}},
    {EffectKind::POLAR_VOXEL, POLAR_MAP_BYTES, {POLAR_HEIGHT_CHUNK, POLAR_BRIGHTNESS_CHUNK, POLAR_HUE_CHUNK}},
    {EffectKind::TUNNEL, TUNNEL_CHUNK_BYTES, {TUNNEL_BRIGHTNESS_CHUNK, TUNNEL_MODULATION_CHUNK}},
    {EffectKind::LEAF_TUNNEL, LEAF_CHUNK_BYTES, {LEAF_BRIGHTNESS_CHUNK, LEAF_VEIN_CHUNK}},
};
// Counted from the array here, where its size is known, since users see only the extern
// declaration.
const int MAP_CHUNK_EFFECT_COUNT = sizeof MAP_CHUNK_EFFECTS / sizeof MAP_CHUNK_EFFECTS[0];
