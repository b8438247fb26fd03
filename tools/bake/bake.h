// The baker's chunk makers: each returns the bytes of one chunk of the archive.
#pragma once
#include "archive/archive_writer.h"

Bytes bake_pal();    // 19 scene palettes and their inverse colour tables
Bytes bake_texts();  // opening and closing text sprites
Bytes bake_typers(); // typed text blocks
Bytes bake_images(); // title images
Bytes bake_kw_bg();  // the Objects background heights
Bytes bake_neb_a();  // the first Nebula cloud density tile
Bytes bake_neb_b();  // the second Nebula cloud density tile
Bytes bake_fire();   // the Fire clouds intensity tile
Bytes bake_voxel();  // the Voxel ray steps and wave table
Bytes bake_music();  // the soundtrack
