// The frame routine: the layers of both tracks with their crossfades, quantized and shown.
#include "devices/display.h"
#include "pipeline/quantizer.h"
#include "pipeline/timeline.h"
#include "pipeline/titles.h"
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

alignas(16) LayerBuffer layer_a;
alignas(16) LayerBuffer layer_b;
alignas(16) LayerBuffer scratch_layer;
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

void render_entry(const TimelineEntry *entry, double t, PackedPixel *dst, const RenderSettings &settings) {
    // A kind the program has no effect for leaves dst as it was.
    if (const Effect *e = effect_for_kind(entry->kind))
        e->render(t - entry->start + entry->offset, dst, settings);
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
                        PackedPixel *scratch, const RenderSettings &settings) {
    render_entry(e, t, dst, settings);
    if (previous == nullptr) return;
    const int w = crossfade_weight(e, t);
    if (w >= 16) return;
    // The outgoing effect runs on past its own duration, on its own local time.
    render_entry(previous, t, scratch, settings);
    crossfade_blend(dst, dst, scratch, w);
}

void crossfade_blend(PackedPixel *output, const PackedPixel *new_layer, const PackedPixel *old_layer, int w) {
#if defined(__SSE2__)
    // Four pixels per vector, weighted in 16-bit halves: red in the low half and 16 x blue in the
    // high half where they lie, green moved down to the low half as 16 x green. No weighted sum
    // exceeds 16 * 255 * 16 = 65280, so every half holds its sum whole and the floor of the
    // division by 16 is again a shift of the field.
    static_assert(SCREEN_PIXELS % 4 == 0);
    const __m128i w_new = _mm_set1_epi16(static_cast<int16_t>(w));
    const __m128i w_old = _mm_set1_epi16(static_cast<int16_t>(16 - w));
    const __m128i red_blue = _mm_set1_epi32(0x3FF003FF);
    const __m128i green = _mm_set1_epi32(0x3FF0);
    const __m128i red_blue_result = _mm_set1_epi32(0x0FF000FF);
    const __m128i green_result = _mm_set1_epi32(0xFF00);
    for (int i = 0; i < SCREEN_PIXELS; i += 4) {
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i *>(new_layer + i));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(old_layer + i));
        const __m128i rb = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(n, red_blue), w_new),
                                         _mm_mullo_epi16(_mm_and_si128(o, red_blue), w_old));
        const __m128i g = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(n, 6), green), w_new),
                                        _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(o, 6), green), w_old));
        const __m128i out = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(rb, 4), red_blue_result),
                                         _mm_slli_epi32(_mm_and_si128(g, green_result), 2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(output + i), out);
    }
#else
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
#endif
}

void render_layers(double t, const RenderSettings &settings) {
    if (t < TRACK_A[0].start) {
        clear_pixels(layer_a, SCREEN_PIXELS);
        draw_title_images(0, t, layer_a);
        draw_text_sprites(0, t, layer_a);
        clear_pixels(layer_b, SCREEN_PIXELS);
        draw_title_images(1, t, layer_b);
    } else {
        const TimelineEntry *a = find_entry(TRACK_A, TRACK_A_COUNT, t);
        render_entry_faded(a, a == TRACK_A ? nullptr : a - 1, t, layer_a, scratch_layer, settings);
        const TimelineEntry *last_b = &TRACK_B[TRACK_B_COUNT - 1];
        if (t >= last_b->start + last_b->duration) {
            // Track B is over: its layer carries the closing texts on black.
            clear_pixels(layer_b, SCREEN_PIXELS);
            draw_text_sprites(1, t, layer_b);
        } else {
            const TimelineEntry *b = find_entry(TRACK_B, TRACK_B_COUNT, t);
            render_entry_faded(b, b == TRACK_B ? nullptr : b - 1, t, layer_b, scratch_layer, settings);
        }
    }
    draw_typers(t, layer_a, layer_b);
}

void render_frame(double t, int *current_palette, bool vsync, const RenderSettings &settings) {
    const int s = scene_for_time(t);
    render_layers(t, settings);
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
