// The baker's chunk makers: each returns the bytes of one chunk of the archive.
#pragma once
#include "archive/archive_writer.h"

Bytes bake_pal();    // 19 scene palettes and their inverse colour tables
Bytes bake_texts();  // opening and closing text sprites
Bytes bake_typers(); // typed text blocks
Bytes bake_images(); // title images
Bytes bake_kw_bg();  // the Objects background heights
Bytes bake_voxel();  // the Voxel ray steps and wave table
Bytes bake_music();  // the soundtrack

Bytes bake_leaf_n();  // the leaf tunnel's leaf brightness
Bytes bake_leaf_v();  // the leaf tunnel's vein phase
Bytes bake_brown_a(); // the tunnel lining's brightness
Bytes bake_brown_b(); // the tunnel lining's modulation
