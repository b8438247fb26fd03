// Frame times, the pre-roll of stateful effects and the soundtrack under the frames.
#include "tools/export/export_frames.h"
#include "archive/archive.h"
#include "devices/display.h"
#include "devices/sound.h"
#include "pipeline/timeline.h"
#include "shell/demo.h"
#include "shell/precalc.h"
#include <cmath>
#include <cstring>

namespace {

// Where the pre-roll draws: nothing of an exported frame may depend on it.
LayerBuffer preroll_sink;

} // namespace

double frame_time(int32_t n) {
    return n / static_cast<double>(EXPORT_FPS);
}

int32_t show_frame_count() {
    return first_frame_at(DEMO_LENGTH);
}

int32_t first_frame_at(double t) {
    // The product may round either way; the frame times themselves decide.
    int32_t n = static_cast<int32_t>(std::ceil(t * EXPORT_FPS));
    if (n < 0) n = 0;
    while (n > 0 && frame_time(n - 1) >= t) --n;
    while (frame_time(n) < t) ++n;
    return n;
}

void preroll_stateful_effects_to(int32_t first, const RenderSettings &settings) {
    for (int32_t m = 0; m < first; ++m) {
        const double t = frame_time(m);
        const TimelineEntry *drawn[4];
        const int count = entries_drawn_at(t, drawn);
        for (int i = 0; i < count; ++i) {
            const Effect *effect = effect_for_kind(drawn[i]->kind);
            if (effect && effect->lap_reset) {
                precalc_wait(effect);
                render_entry(drawn[i], t, preroll_sink, settings);
            }
        }
    }
}

int64_t frame_first_sample(int32_t n) {
    return std::llround(frame_time(n) * SOUND_RATE);
}

void read_soundtrack(int64_t begin, int32_t count, uint8_t *out) {
    std::memset(out, SOUND_SILENCE, static_cast<size_t>(count));
    // chunk_read clips to the chunk and to the file; what it does not deliver stays silent.
    if (begin < 0 || begin > INT32_MAX) return;
    chunk_read(MUSIC_CHUNK, static_cast<int32_t>(begin), out, count);
}

void expand_palette(const uint8_t *palette6, uint8_t *rgb8) {
    for (int i = 0; i < PALETTE_BYTES; ++i) rgb8[i] = static_cast<uint8_t>(dac_expand(palette6[i]));
}
