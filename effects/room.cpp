// Room: a flight down a corridor through a field of blocks on a checkerboard floor, ray-marched
// per column over the left half of the view and mirrored into the right half.
#include "effects/room_internal.h"
#include "pipeline/words.h"
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t ROOM_SEED = 23758;
constexpr int32_t ROOM_LEVELS = 4;
constexpr int32_t ROOM_HORIZON = 24;
constexpr double ROOM_LEVEL_HEIGHT = 0.22;
constexpr double ROOM_FADE_DISTANCE = 22.0;
constexpr double ROOM_FAR = 40.0;
constexpr int32_t ROOM_HALF_WIDTH = SCREEN_WIDTH / 2;
constexpr double ROOM_BASE[2][3] = {{95, 100, 160}, {150, 150, 215}}; // even, odd x + z

struct RoomStep {
    double distance;
    float fade;
};

uint8_t room_map[ROOM_MAP_SIZE * ROOM_MAP_SIZE];
RoomStep room_steps[ROOM_STEPS];
int32_t room_steps_used = 0;
// Built once: the colours depend only on the step's fade, never on the time.
PackedPixel room_colours[ROOM_STEPS][2][ROOM_LEVELS][2];
// Rebuilt per frame, as they follow the eye height: per step the distance in 8.8 and the screen
// row of the top of each height level, side by side for the march.
struct RoomFrameStep {
    int32_t distance;
    int16_t rows[ROOM_LEVELS];
};
RoomFrameStep room_frame_steps[ROOM_STEPS];
static_assert(sizeof room_map == 4096 && sizeof room_colours == 220 * 16 * 4 &&
              sizeof room_frame_steps == 220 * 12);

// The frame's step distances in 8.8, one after the other for the vector march.
alignas(16) int32_t room_distances[ROOM_STEPS];
static_assert(ROOM_STEPS % 4 == 0);

constexpr uint32_t ROOM_CELL_BITS = 0xFFFu;
constexpr int32_t ROOM_PARITY_SHIFT = 12;

// For the first `steps` steps of a column with direction (dx, dz) from (px, pz): the map cell
// (cz mod 64) * 64 + (cx mod 64) of the step in the low 12 bits, its parity (cx + cz) mod 2 above.
// Cell coordinates are in 8.8: bits 8..13 pick the map cell, bit 8 the parity. The products stay
// far inside 32 bits (|dx|, |dz| < 2^15, distances < 2^14).
void room_column_cells(uint32_t *cells, int32_t steps, uint32_t px, uint32_t pz, int32_t dx, int32_t dz) {
    for (int32_t n = 0; n < steps; n += 4) {
        Words d;
        std::memcpy(&d, room_distances + n, sizeof d);
        const Words sx =
            px + reinterpret_cast<Words>(reinterpret_cast<SignedWords>(d * static_cast<uint32_t>(dx)) >> 14);
        const Words sz =
            pz + reinterpret_cast<Words>(reinterpret_cast<SignedWords>(d * static_cast<uint32_t>(dz)) >> 14);
        const Words cell =
            ((sz >> 2) & 0xFC0u) | ((sx >> 8) & 63u) | ((((sx ^ sz) >> 8) & 1u) << ROOM_PARITY_SHIFT);
        std::memcpy(cells + n, &cell, sizeof cell);
    }
}

double room_draw(uint32_t *state) {
    *state = room_random_next(*state);
    return *state / 4294967296.0;
}

} // namespace

uint32_t room_random_next(uint32_t x) {
    x += 157u;
    return ((x << 11) | (x >> 21)) ^ 157u;
}

void room_precalc() {
    uint32_t state = ROOM_SEED;
    for (int32_t i = 0; i < ROOM_MAP_SIZE * ROOM_MAP_SIZE; ++i) {
        const int32_t v = floor_to_int(1000 * room_draw(&state));
        room_map[i] = v < 180 ? static_cast<uint8_t>(floor_to_int(3 * room_draw(&state)) + 1) : 0;
    }
    // The corridor the camera sways along stays clear.
    for (int32_t z = 0; z < ROOM_MAP_SIZE; ++z)
        for (int32_t x = 30; x <= 33; ++x) room_map[z * ROOM_MAP_SIZE + x] = 0;

    double d = 0.6;
    room_steps_used = 0;
    for (;;) {
        const double fade = d < ROOM_FADE_DISTANCE ? std::pow(1 - d / ROOM_FADE_DISTANCE, 1.4) : 0.0;
        room_steps[room_steps_used++] = {d, static_cast<float>(fade)};
        if (room_steps_used == ROOM_STEPS) break;
        const double next = d + (0.012 * d + 0.03);
        if (next >= ROOM_FAR) break;
        d = next;
    }

    for (int32_t n = 0; n < room_steps_used; ++n)
        for (int32_t p = 0; p < 2; ++p)
            for (int32_t j = 0; j < ROOM_LEVELS; ++j)
                for (int32_t f = 0; f < 2; ++f) {
                    const double factor =
                        room_steps[n].fade * (f == 1 ? 0.55 : 1.0) * (j >= 1 && f == 0 ? 1.15 : 1.0);
                    const double *base = ROOM_BASE[p];
                    room_colours[n][p][j][f] = pack_rgb(base[0] * factor, base[1] * factor, base[2] * factor);
                }
}

void room_render(double t, PackedPixel *dst) {
    const double x = 32 + 3 * std::sin(0.23 * t);
    const double z = 2.2 * t;
    const double eye = 2.6 + 0.4 * std::sin(0.4 * t);
    const double heading = 0.35 * std::sin(0.17 * t);
    // Positions wrap as unsigned words: only the low bits of a cell coordinate select a cell of
    // the repeating map, and they survive the wrap.
    const uint32_t px = static_cast<uint32_t>(round_to_int(256 * x));
    const uint32_t pz = static_cast<uint32_t>(round_to_int(256 * z));

    const int32_t steps = room_steps_used;
    for (int32_t n = 0; n < steps; ++n) {
        const double d = room_steps[n].distance;
        room_frame_steps[n].distance = room_distances[n] = round_to_int(256 * d);
        for (int32_t j = 0; j < ROOM_LEVELS; ++j) {
            const int32_t row = floor_to_int(ROOM_HORIZON + 180 * (eye - ROOM_LEVEL_HEIGHT * j) / d);
            room_frame_steps[n].rows[j] = static_cast<int16_t>(row < 0               ? 0
                                                               : row > SCREEN_HEIGHT ? SCREEN_HEIGHT
                                                                                     : row);
        }
    }

    const double ca = std::cos(heading), sa = std::sin(heading);
    for (int32_t col = 0; col < ROOM_HALF_WIDTH; ++col) {
        const double r = 0.9 * (col - 160 + 0.5) / 160;
        const int32_t dx = round_to_int(16384 * (r * ca + sa));
        const int32_t dz = round_to_int(16384 * (ca - r * sa));
        // Each span goes to this column and to its mirror image on the right half.
        PackedPixel *const left = dst + col;
        PackedPixel *const right = dst + (SCREEN_WIDTH - 1 - col);
        // The cells of all the column's steps first, four steps at a time in vector lanes (the
        // same 32-bit products and shifts as one at a time), then the march through them.
        alignas(16) uint32_t cells[ROOM_STEPS];
        room_column_cells(cells, steps, px, pz, dx, dz);
        int32_t limit = SCREEN_HEIGHT;
        int32_t previous = 0;
        const RoomFrameStep *step = room_frame_steps;
        for (int32_t n = 0; n < steps; ++n, ++step) {
            const int32_t level = room_map[cells[n] & ROOM_CELL_BITS];
            const int32_t y = step->rows[level];
            if (y < limit) {
                const int32_t front = level > previous ? 1 : 0;
                const PackedPixel colour = room_colours[n][cells[n] >> ROOM_PARITY_SHIFT][level][front];
                for (int32_t row = y; row < limit; ++row) {
                    left[row * SCREEN_WIDTH] = colour;
                    right[row * SCREEN_WIDTH] = colour;
                }
                limit = y;
                // The march ends when the column is full (limit only changes here).
                if (limit <= 0) break;
            }
            previous = level;
        }
        // Above the highest span the picture is black: the layer is cleared only there.
        for (int32_t row = 0; row < limit; ++row) {
            left[row * SCREEN_WIDTH] = 0;
            right[row * SCREEN_WIDTH] = 0;
        }
    }
}

uint8_t room_map_cell(int32_t z, int32_t x) {
    return room_map[z * ROOM_MAP_SIZE + x];
}
void room_set_map_cell(int32_t z, int32_t x, uint8_t level) {
    room_map[z * ROOM_MAP_SIZE + x] = level;
}
int32_t room_step_count() {
    return room_steps_used;
}
double room_step_distance(int32_t n) {
    return room_steps[n].distance;
}
float room_step_fade(int32_t n) {
    return room_steps[n].fade;
}
PackedPixel room_colour(int32_t n, int32_t p, int32_t j, int32_t f) {
    return room_colours[n][p][j][f];
}

extern const Effect room_effect = {
    EffectKind::ROOM, "kw3-room", room_precalc, simple_render<room_render>, {}, nullptr,
};
