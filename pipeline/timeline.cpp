// Placeholder timeline until the frame pipeline lands: presents a cleared frame.
#include "pipeline/timeline.h"
#include "pipeline/quantizer.h"

const double DEMO_LENGTH = 124.74999999999997;
LayerBuffer layer_a, layer_b, scratch_layer;

void render_frame(double, int *current_palette, bool vsync) {
    quantize_frame(inverse_tables);
    if (vsync || *current_palette != 0) wait_vertical_retrace();
    if (*current_palette != 0) {
        upload_palette(scene_palettes);
        *current_palette = 0;
    }
    present_frame(indexed_frame);
}
const TimelineEntry TIMELINE[TIMELINE_ENTRIES] = {};
const char *const TIMELINE_LABELS[TIMELINE_ENTRIES + 1] = {
    "dov-voxel",    "kw3-objects",   "maru-nebula",    "maru-dice",  "maru-sky",       "kw3-room",
    "tebbo-maruroom", "tebbo-sphere", "twister",       "ulm-ifs",    "ulm-particles",  "fye-fireclouds",
    "maru-flare",   "ulm-polarvoxel", "dov-glenz",     "tebbo-tunnel", "gaxxa-tunnel", "titles"};
void render_entry(const TimelineEntry *, double, PackedPixel *) {}
void crossfade_blend(PackedPixel *, const PackedPixel *, const PackedPixel *, int) {}
