// What every benchmark of the show needs first: the baked archive open, the scene palettes loaded
// and every precalculation done, once per program.
#pragma once
#include "archive/archive.h"
#include "pipeline/quantizer.h"
#include "shell/demo.h"
#include <cstdio>
#include <cstdlib>

inline void prepare_show_once() {
    static bool done = false;
    if (done) return;
    if (!archive_open(SKALDO_ARCHIVE_FILE)) {
        std::fprintf(stderr, "cannot open %s\n", SKALDO_ARCHIVE_FILE);
        std::exit(1);
    }
    load_scene_palettes();
    precalculate_all();
    done = true;
}
