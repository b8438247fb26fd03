// The script of the show: two tracks of effects, the scenes, the crossfades and the frame routine.
#include "pipeline/timeline.h"
#include "effects/effects.h"
#include "pipeline/quantizer.h"
#include "pipeline/titles.h"
#include <cstring>

// Every time of the script is a whole number of sixtieths of a second; writing them as such keeps
// each one the double nearest to its exact value.
const TimelineEntry TIMELINE[TIMELINE_ENTRIES] = {
    // Track A
    {1212 / 60.0, 591 / 60.0, 0.0, VOXEL, 0.0},
    {1803 / 60.0, 605 / 60.0, 0.0, OBJECTS, 1.5},
    {2408 / 60.0, 601 / 60.0, 0.0, NEBULA, 1.5},
    {3009 / 60.0, 603 / 60.0, 0.0, DICE, 1.5},
    {3612 / 60.0, 592 / 60.0, 0.0, SKY, 1.5},
    {4204 / 60.0, 609 / 60.0, 0.0, ROOM, 1.5},
    {4813 / 60.0, 598 / 60.0, 0.0, LAMP_ROOM, 1.5},
    {5411 / 60.0, 594 / 60.0, 0.0, SPHERE, 1.5},
    {6005 / 60.0, 1480 / 60.0, 0.0, TWISTER, 1.5},
    // Track B
    {1212 / 60.0, 591 / 60.0, 0.0, IFS, 0.0},
    {1803 / 60.0, 605 / 60.0, 0.0, PARTICLES, 1.5},
    {2408 / 60.0, 601 / 60.0, 0.0, FIRECLOUDS, 1.5},
    {3009 / 60.0, 603 / 60.0, 0.0, FLARE, 1.5},
    {3612 / 60.0, 592 / 60.0, 0.0, POLAR_VOXEL, 1.5},
    {4204 / 60.0, 609 / 60.0, 708 / 60.0, GLENZ, 1.5},
    {4813 / 60.0, 598 / 60.0, 0.0, TUNNEL, 1.5},
    {5411 / 60.0, 594 / 60.0, 0.0, LEAF_TUNNEL, 1.5},
};
static_assert(sizeof TIMELINE / sizeof TIMELINE[0] == TRACK_A_COUNT + TRACK_B_COUNT);

const char *const TIMELINE_LABELS[TIMELINE_ENTRIES + 1] = {
    "dov-voxel",      "kw3-objects",    "maru-nebula", "maru-dice",    "maru-sky",      "kw3-room",
    "tebbo-maruroom", "tebbo-sphere",   "twister",     "ulm-ifs",      "ulm-particles", "fye-fireclouds",
    "maru-flare",     "ulm-polarvoxel", "dov-glenz",   "tebbo-tunnel", "gaxxa-tunnel",  "titles",
};

// The show's length as the script has always summed the last track A entry's start and
// duration: a hair below 124.75, so a time of exactly 124.75 already lies past the end.
const double DEMO_LENGTH = 124.74999999999997;

const double SCENE_BOUNDS[SCENE_COUNT + 1] = {
    DEMO_LENGTH, 0.0,         379 / 60.0,  1212 / 60.0, 1803 / 60.0, 1893 / 60.0, 2408 / 60.0,
    2498 / 60.0, 3009 / 60.0, 3099 / 60.0, 3612 / 60.0, 3702 / 60.0, 4204 / 60.0, 4294 / 60.0,
    4813 / 60.0, 4903 / 60.0, 5411 / 60.0, 5501 / 60.0, 6005 / 60.0, 6095 / 60.0,
};

LayerBuffer layer_a;
LayerBuffer layer_b;
LayerBuffer scratch_layer;
static_assert(sizeof layer_a == 256000);

int scene_for_time(double t) {
    for (int s = SCENE_COUNT - 1; s >= 1; --s) {
        if (t >= SCENE_BOUNDS[s + 1]) return s;
    }
    return 0;
}

const TimelineEntry *find_entry(const TimelineEntry *track, int count, double t) {
    for (int i = count - 1; i >= 1; --i) {
        if (t >= track[i].start) return &track[i];
    }
    return &track[0];
}

void render_entry(const TimelineEntry *entry, double t, PackedPixel *dst) {
    const double local = t - entry->start + entry->offset;
    switch (entry->kind) {
    case IFS:
        ifs_render(local, dst);
        break;
    case OBJECTS:
        objects_render(local, dst);
        break;
    case PARTICLES:
        // The swarm keeps its own buffer because it lives on from frame to frame.
        particles_render(local);
        std::memcpy(dst, particles_buffer, sizeof(LayerBuffer));
        break;
    case VOXEL:
        voxel_render(local, dst);
        break;
    default:
        // A kind with no renderer in this build, or outside 0..16, leaves dst as it was.
        break;
    }
}

int crossfade_weight(const TimelineEntry *e, double t) {
    const double d = t - e->start;
    if (d >= e->fade) return 16;
    const double w = 16 * d / e->fade;
    // Clamping before the conversion gives the truncated weight clamped to 1..15, and keeps
    // the conversion defined for any d.
    if (!(w >= 1.0)) return 1;
    if (w >= 15.0) return 15;
    return static_cast<int>(w);
}

void render_entry_faded(const TimelineEntry *e, const TimelineEntry *previous, double t, PackedPixel *dst,
                        PackedPixel *scratch) {
    render_entry(e, t, dst);
    if (previous == nullptr) return;
    const int w = crossfade_weight(e, t);
    if (w >= 16) return;
    // The outgoing effect runs on past its own duration, on its own local time.
    render_entry(previous, t, scratch);
    crossfade_blend(dst, dst, scratch, w);
}

void crossfade_blend(PackedPixel *output, const PackedPixel *new_layer, const PackedPixel *old_layer, int w) {
    // Two pixels per 64-bit word: lanes 0 and 2 of both pixels weighted by one multiplication,
    // lane 1 by another. A clean lane's weighted sum stays below 4096, so no field carries into
    // the next and the floor of the division by 16 is a shift of the field.
    constexpr uint64_t RED_BLUE = 0x3FF003FF3FF003FFull;
    constexpr uint64_t GREEN = 0x000FFC00000FFC00ull;
    constexpr uint64_t RED_BLUE_RESULT = 0x0FF000FF0FF000FFull;
    constexpr uint64_t GREEN_RESULT = 0x0003FC000003FC00ull;
    const uint64_t w_new = static_cast<uint64_t>(w);
    const uint64_t w_old = static_cast<uint64_t>(16 - w);
    // Walked from the end with a negative index, so the loop test is the step itself.
    output += SCREEN_PIXELS;
    new_layer += SCREEN_PIXELS;
    old_layer += SCREEN_PIXELS;
    for (intptr_t i = -SCREEN_PIXELS; i != 0; i += 2) {
        uint64_t n, o;
        std::memcpy(&n, new_layer + i, sizeof n);
        std::memcpy(&o, old_layer + i, sizeof o);
        const uint64_t rb = (n & RED_BLUE) * w_new + (o & RED_BLUE) * w_old;
        const uint64_t g = (n & GREEN) * w_new + (o & GREEN) * w_old;
        const uint64_t out = ((rb >> 4) & RED_BLUE_RESULT) | ((g >> 4) & GREEN_RESULT);
        std::memcpy(output + i, &out, sizeof out);
    }
}

void render_layers(double t) {
    if (t < TRACK_A[0].start) {
        std::memset(layer_a, 0, sizeof layer_a);
        draw_title_images(0, t, layer_a);
        draw_text_sprites(0, t, layer_a);
        std::memset(layer_b, 0, sizeof layer_b);
        draw_title_images(1, t, layer_b);
    } else {
        const TimelineEntry *a = find_entry(TRACK_A, TRACK_A_COUNT, t);
        render_entry_faded(a, a == TRACK_A ? nullptr : a - 1, t, layer_a, scratch_layer);
        const TimelineEntry *last_b = &TRACK_B[TRACK_B_COUNT - 1];
        if (t >= last_b->start + last_b->duration) {
            // Track B is over: its layer carries the closing texts on black.
            std::memset(layer_b, 0, sizeof layer_b);
            draw_text_sprites(1, t, layer_b);
        } else {
            const TimelineEntry *b = find_entry(TRACK_B, TRACK_B_COUNT, t);
            render_entry_faded(b, b == TRACK_B ? nullptr : b - 1, t, layer_b, scratch_layer);
        }
    }
    draw_typers(t, layer_a, layer_b);
}

void render_frame(double t, int *current_palette, bool vsync) {
    const int s = scene_for_time(t);
    render_layers(t);
    quantize_frame(inverse_tables + s * INVERSE_TABLE_BYTES);
    const bool scene_changed = s != *current_palette;
    // A new palette goes in during the retrace, so no frame shows with the old one half-loaded.
    if (vsync || scene_changed) wait_vertical_retrace();
    if (scene_changed) {
        upload_palette(scene_palettes + s * SCENE_PALETTE_BYTES);
        *current_palette = s;
    }
    present_frame(indexed_frame);
}
