// The effects that read their chunks as maps of one fixed size, and those chunks: the fuzz targets
// and the chunk tests walk this table, so a new map chunk needs only its row here.
#pragma once
#include "pipeline/effect_table.h"
#include <cstdint>

struct MapChunkEffect {
    EffectKind kind;
    int64_t chunk_bytes;   // the one size its precalculation accepts for each of its chunks
    const char *chunks[3]; // its map chunks, null after the last
};

extern const MapChunkEffect MAP_CHUNK_EFFECTS[];
extern const int MAP_CHUNK_EFFECT_COUNT;
