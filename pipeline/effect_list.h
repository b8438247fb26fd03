// The list of effects, one row each: the kinds, their count, the table of effects and the names the
// benchmark windows give them are all made from it, so an effect is added by adding its row.
#pragma once

// Rows run in the order the precalculations run at start-up (the effects without one last):
//   EFFECT(KIND, name, number, "scene name")
// KIND is the EffectKind enumerator; name is the effect's file, effects/name.cpp, which defines the
// row of the table `extern const Effect name_effect`; number is the kind's fixed value, each of
// 0 .. count - 1 once (a new effect takes the count); the scene name is what the benchmark windows
// call it.
// clang-format off
#define SKALDO_EFFECTS(EFFECT)                                  \
    EFFECT(GLENZ,       glenz,       3,  "glenz")               \
    EFFECT(PARTICLES,   particles,   9,  "particles")           \
    EFFECT(LEAF_TUNNEL, leaf_tunnel, 7,  "leaf tunnel")         \
    EFFECT(TUNNEL,      tunnel,      4,  "tebbo tunnel")        \
    EFFECT(FLARE,       flare,       2,  "flare")               \
    EFFECT(FIRECLOUDS,  fireclouds,  1,  "fire clouds")         \
    EFFECT(IFS,         ifs,         5,  "ifs")                 \
    EFFECT(POLAR_VOXEL, polar_voxel, 10, "polar voxel")         \
    EFFECT(VOXEL,       voxel,       16, "voxel")               \
    EFFECT(OBJECTS,     objects,     8,  "objects")             \
    EFFECT(NEBULA,      nebula,      6,  "nebula")              \
    EFFECT(ROOM,        room,        11, "room")                \
    EFFECT(DICE,        dice,        0,  "dice")                \
    EFFECT(SKY,         sky,         12, "sky")                 \
    EFFECT(LAMP_ROOM,   lamp_room,   14, "maruroom")            \
    EFFECT(SPHERE,      sphere,      13, "sphere")              \
    EFFECT(TWISTER,     twister,     15, "twister")
// clang-format on
