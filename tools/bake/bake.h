// The baker's chunk makers: each returns the bytes of one chunk of the archive.
#pragma once
#include "archive/archive_writer.h"

// The baker's one way to fail: prints "skaldo_bake: WHAT DETAIL" on stderr and exits with status 1.
[[noreturn]] void bake_fail(const char *what, const char *detail);

Bytes bake_texts();  // opening and closing text sprites
Bytes bake_typers(); // typed text blocks
Bytes bake_images(); // title images
Bytes bake_kw_bg();  // the Objects background heights
Bytes bake_voxel();  // the Voxel ray steps and wave table
Bytes bake_music();  // the soundtrack
