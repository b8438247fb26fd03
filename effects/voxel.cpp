// Voxel: a camera flight over a height field made of two skewed height profiles, ray cast per column.
#include "effects/voxel_internal.h"
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/chunk_reader.h"

namespace {

constexpr int32_t VOXEL_SINE_SIZE = 1024;
constexpr int32_t VOXEL_PROFILE_SIZE = 32768;
constexpr int32_t VOXEL_COLUMNS = 160;
constexpr int32_t VOXEL_ROWS = 200;
constexpr int32_t VOXEL_VIEW_TOP = 60;   // first cast row shown
constexpr int32_t VOXEL_VIEW_ROWS = 140; // cast rows shown
constexpr int32_t VOXEL_SCREEN_TOP = 52; // screen row of the first shown row
static_assert(VOXEL_ROWS - VOXEL_VIEW_TOP == VOXEL_VIEW_ROWS &&
              VOXEL_SCREEN_TOP + VOXEL_VIEW_ROWS <= SCREEN_HEIGHT);
constexpr int32_t VOXEL_SLOPE_STEP = 2560; // slope gained per drawn row (16.16)
// The heading turns in steps of voxel_sine (a whole turn): a quarter turn on is the cosine.
constexpr int32_t VOXEL_QUARTER_TURN = VOXEL_SINE_SIZE / 4;
// The v axis stands 177 steps (about 62 degrees) off the right angle to the u axis: where u steps
// by the sine of the heading, v steps by the sine of the heading plus a quarter turn plus 177, so
// the ridges of the two profiles cross obliquely.
constexpr int32_t VOXEL_V_AXIS_SKEW = 177;

// The profiles' generator: the C library's classic linear congruential step, whose high half
// gives a little noise.
constexpr uint32_t VOXEL_LCG_MULTIPLIER = 214013u;
constexpr uint32_t VOXEL_LCG_INCREMENT = 2531011u;
// Each profile sums two slow waves read from the chunk's wave table: entry k of a profile reads the
// wave at (k * speed) >> 15, so a speed of 7168 moves 7/32 of a wave entry per profile entry. The
// divisors weigh the waves against each other; a final fraction (5/9, 7/9) scales each profile.
constexpr int32_t VOXEL_WAVE_SHIFT = 15;
constexpr int32_t VOXEL_U_FAST_SPEED = 7168, VOXEL_U_FAST_DIVISOR = 8;
constexpr int32_t VOXEL_U_SLOW_SPEED = 3072, VOXEL_U_SLOW_DIVISOR = 7;
constexpr int32_t VOXEL_U_SCALE_NUMERATOR = 5, VOXEL_U_SCALE_DENOMINATOR = 9;
constexpr int32_t VOXEL_V_FAST_SPEED = 5120, VOXEL_V_FAST_DIVISOR = 5;
constexpr int32_t VOXEL_V_SLOW_SPEED = 2048, VOXEL_V_SLOW_DIVISOR = 6;
constexpr int32_t VOXEL_V_SCALE_NUMERATOR = 7, VOXEL_V_SCALE_DENOMINATOR = 9;
// The u profile's grain: up to 7 levels of the generator's noise, ramped across each 256 entries.
constexpr int32_t VOXEL_GRAIN_MASK = 7;
constexpr int32_t VOXEL_GRAIN_ROW = 256;

// Camera replays beyond this many steps (about 479,000 s of local time) stop there, so the turn
// accumulator and the phase stay far inside 32 bits whatever time the caller passes.
constexpr int32_t VOXEL_MAX_STEP = 1 << 24;

struct VoxelRayStep {
    int32_t distance, step, base, shade;
};

int32_t voxel_sine[VOXEL_SINE_SIZE];
int16_t voxel_profile_u[VOXEL_PROFILE_SIZE];
int16_t voxel_profile_v[VOXEL_PROFILE_SIZE];
PackedPixel voxel_palette[256];
// Each palette entry twice, for the two layer pixels of a cast column in one store.
uint64_t voxel_pixel_pairs[256];
static_assert(sizeof voxel_sine == 1024 * 4 && sizeof voxel_profile_u == 32768 * 2 &&
              sizeof voxel_profile_v == 32768 * 2 && sizeof voxel_palette == 256 * 4);

// The chunk's content, decoded once: the render reads only these, so start-up frees the chunk.
int32_t voxel_record_count = 0;
int32_t voxel_initial_slope = 0;
VoxelRayStep voxel_records[VOXEL_MAX_RECORDS];
int16_t voxel_wave[VOXEL_WAVE_SIZE];

// The camera; step counter -1 means "not started", so the first call replays from step 0.
int32_t voxel_step_counter = -1;
int32_t voxel_phase = 0;
int32_t voxel_turn = 0;
int32_t voxel_heading = 0;
int32_t voxel_u = 0, voxel_v = 0;
int32_t voxel_previous_u = 0, voxel_previous_v = 0;

void voxel_load_chunk() {
    ChunkReader r = chunk_open(VOXEL_CHUNK, VOXEL_MAX_BYTES);
    int32_t count = chunk_i32(r);
    if (count < 0 || count > VOXEL_MAX_RECORDS) chunk_bad_data(r);
    voxel_record_count = count;
    voxel_initial_slope = chunk_i32(r);
    chunk_need(r, count * VOXEL_RECORD_BYTES + VOXEL_WAVE_BYTES);
    for (int32_t k = 0; k < count; ++k) {
        VoxelRayStep &s = voxel_records[k];
        s.distance = chunk_i32(r);
        s.step = chunk_i32(r);
        s.base = chunk_i32(r);
        s.shade = chunk_i32(r);
    }
    for (int32_t i = 0; i < VOXEL_WAVE_SIZE; ++i) voxel_wave[i] = chunk_i16(r);
}

void voxel_build_profiles() {
    const int16_t *W = voxel_wave;
    uint32_t state = 1;
    for (int32_t k = 0; k < VOXEL_PROFILE_SIZE; ++k) {
        state = state * VOXEL_LCG_MULTIPLIER + VOXEL_LCG_INCREMENT;
        int32_t r = static_cast<int32_t>(state >> 16);
        int32_t x = k % VOXEL_GRAIN_ROW;
        auto wave = [W, k](int32_t speed) {
            return W[(k * speed >> VOXEL_WAVE_SHIFT) & (VOXEL_WAVE_SIZE - 1)];
        };
        int32_t u = ((wave(VOXEL_U_FAST_SPEED) / VOXEL_U_FAST_DIVISOR) +
                     ((r & VOXEL_GRAIN_MASK) * x / VOXEL_GRAIN_ROW) +
                     (wave(VOXEL_U_SLOW_SPEED) / VOXEL_U_SLOW_DIVISOR)) *
                    VOXEL_U_SCALE_NUMERATOR / VOXEL_U_SCALE_DENOMINATOR;
        int32_t v = ((wave(VOXEL_V_FAST_SPEED) / VOXEL_V_FAST_DIVISOR) +
                     (wave(VOXEL_V_SLOW_SPEED) / VOXEL_V_SLOW_DIVISOR)) *
                    VOXEL_V_SCALE_NUMERATOR / VOXEL_V_SCALE_DENOMINATOR;
        voxel_profile_u[k] = static_cast<int16_t>(u);
        voxel_profile_v[k] = static_cast<int16_t>(v);
    }
}

int32_t clamp_component(int32_t c) {
    return c < 0 ? 0 : c > 63 ? 63 : c;
}

void voxel_build_palette() {
    uint8_t rgb[256][3] = {};
    for (int32_t i = 0; i < 256; ++i) {
        int32_t e = 223 - (22 * i / 26);
        int32_t distance = std::abs(i - 220);
        rgb[e][0] = static_cast<uint8_t>((40 - (distance < 40 ? distance : 40)) / 3);
        rgb[e][1] = static_cast<uint8_t>(clamp_component((230 - i) / 4 + voxel_sine[(4 * i) & 1023] / 32));
        rgb[e][2] = static_cast<uint8_t>(clamp_component((255 - i) / 3));
    }
    for (int32_t e = 0; e < 240; ++e)
        for (int32_t c = 0; c < 3; ++c) {
            int32_t scaled = rgb[e][c] * 9 / 6;
            rgb[e][c] = static_cast<uint8_t>(scaled < 63 ? scaled : 63);
        }
    rgb[0][0] = rgb[0][1] = rgb[0][2] = 0;
    for (int32_t e = 0; e < 256; ++e) {
        voxel_palette[e] = pack_lanes(dac_expand(rgb[e][0]), dac_expand(rgb[e][1]), dac_expand(rgb[e][2]));
        voxel_pixel_pairs[e] = voxel_palette[e] * 0x100000001ull;
    }
}

// Brings the camera to n + 1 steps from the origin, replaying from step 0 when n lies behind it.
void voxel_advance_camera(int32_t n) {
    if (n < voxel_step_counter || voxel_step_counter < 0) {
        voxel_step_counter = -1;
        voxel_u = voxel_v = 0;
        voxel_phase = 0;
        voxel_turn = 0;
    }
    while (voxel_step_counter < n) {
        voxel_phase += 4;
        voxel_turn += voxel_sine[voxel_phase & 1023] / 15;
        voxel_heading = voxel_turn >> 3;
        int32_t du = voxel_sine[voxel_heading & 1023] * 160 / 256;
        int32_t dv = voxel_sine[(voxel_heading + VOXEL_QUARTER_TURN + VOXEL_V_AXIS_SKEW) & 1023] * 160 / 256;
        voxel_previous_u = voxel_u;
        voxel_previous_v = voxel_v;
        voxel_u = (voxel_u + 4 * du) & 0xFFFF;
        voxel_v = (voxel_v + 4 * dv) & 0xFFFF;
        ++voxel_step_counter;
    }
}

// The camera step count for local time t: floor(35 t), 0 for negative (or NaN) times.
int32_t voxel_step_for_time(double t) {
    double steps = 35.0 * t;
    if (!(steps > 0.0)) return 0;
    if (steps >= static_cast<double>(VOXEL_MAX_STEP)) return VOXEL_MAX_STEP;
    return static_cast<int32_t>(steps);
}

// The map positions of a ray's records depend only on the sum of the steps so far: record k reads
// position (start + direction * (step 0 + ... + step k)) & 0xFFFF. The sums modulo 65536 are the
// same for every column of a frame.
uint16_t voxel_step_sums[VOXEL_MAX_RECORDS + 7];
// Eight 16-bit lanes side by side (a compiler vector: plain lanes on any target).
typedef uint16_t VoxelHalves __attribute__((vector_size(16)));

void voxel_sum_steps() {
    uint32_t sum = 0;
    for (int32_t k = 0; k < voxel_record_count; ++k) {
        sum += static_cast<uint32_t>(voxel_records[k].step);
        voxel_step_sums[k] = static_cast<uint16_t>(sum);
    }
}

// Casts one ray front to back and draws column x of the cast, row 199 upwards, into layer pixels
// 2x and 2x + 1 of the rows VOXEL_SCREEN_TOP.. (cast row VOXEL_VIEW_TOP is the first shown); the
// rows it does not reach keep the black they were cleared to. The ray height and slope are 16.16
// values; they are kept in 32-bit unsigned arithmetic so that a hostile chunk wraps around instead of
// overflowing. Only the rows from VOXEL_VIEW_TOP down are ever shown, so the cast ends once it has
// passed the first of them; this also bounds the work for any chunk. The profile indices of all
// records come first, eight records at a time in 16-bit vector lanes (the same sums modulo 65536 as
// one at a time). Returns the number of rows drawn, from the bottom of the view up.
int32_t voxel_cast_column(PackedPixel *dst, int32_t x, uint32_t u, uint32_t v, uint32_t du, uint32_t dv) {
    u &= 0xFFFE;
    v &= 0xFFFE;
    du &= 0xFFFE;
    dv &= 0xFFFE;
    alignas(16) uint16_t u_index[VOXEL_MAX_RECORDS + 7], v_index[VOXEL_MAX_RECORDS + 7];
    for (int32_t k = 0; k < voxel_record_count; k += 8) {
        VoxelHalves sums;
        std::memcpy(&sums, voxel_step_sums + k, sizeof sums);
        const VoxelHalves at_u = static_cast<uint16_t>(u) + sums * static_cast<uint16_t>(du);
        const VoxelHalves at_v = static_cast<uint16_t>(v) + sums * static_cast<uint16_t>(dv);
        const VoxelHalves iu = at_u >> 1, iv = at_v >> 1;
        std::memcpy(u_index + k, &iu, sizeof iu);
        std::memcpy(v_index + k, &iv, sizeof iv);
    }
    uint32_t slope = static_cast<uint32_t>(voxel_initial_slope);
    int32_t y = VOXEL_ROWS - 1;
    PackedPixel *pixels = dst + (VOXEL_SCREEN_TOP + y - VOXEL_VIEW_TOP) * SCREEN_WIDTH + 2 * x;
    uint32_t h = 0;
    // One record: draws the rows its terrain rises over the ray; true once the ray has passed the
    // first shown row.
    auto cast_record = [&](int32_t k) {
        const VoxelRayStep &record = voxel_records[k];
        int32_t H = static_cast<int32_t>(static_cast<uint32_t>(record.base) +
                                         static_cast<uint32_t>(voxel_profile_u[u_index[k]]) +
                                         static_cast<uint32_t>(voxel_profile_v[v_index[k]]));
        if ((static_cast<int32_t>(h) >> 16) < H) {
            uint32_t rise = static_cast<uint32_t>(record.distance) * VOXEL_SLOPE_STEP;
            const uint32_t index =
                ((static_cast<uint32_t>(record.shade) + static_cast<uint32_t>(H)) & 0xFF) >> 1;
            const uint64_t colour = voxel_pixel_pairs[index];
            do {
                h += rise;
                std::memcpy(pixels, &colour, sizeof colour);
                pixels -= SCREEN_WIDTH;
                --y;
                slope += VOXEL_SLOPE_STEP;
                if (y < VOXEL_VIEW_TOP) return true;
            } while ((static_cast<int32_t>(h) >> 16) < H);
        }
        h += static_cast<uint32_t>(record.step) * slope;
        return false;
    };
    // Two records a turn: half the loop's own work.
    int32_t k = 0;
    for (; k + 2 <= voxel_record_count; k += 2)
        if (cast_record(k) || cast_record(k + 1)) return VOXEL_VIEW_ROWS;
    if (k < voxel_record_count && cast_record(k)) return VOXEL_VIEW_ROWS;
    return VOXEL_ROWS - 1 - y;
}

// Copies the lowest rows of the view in the layer pixels of cast column x - 1 to those of column x.
void voxel_copy_column(PackedPixel *dst, int32_t x, int32_t rows) {
    PackedPixel *pixels = dst + (VOXEL_SCREEN_TOP + VOXEL_VIEW_ROWS - 1) * SCREEN_WIDTH + 2 * x;
    for (int32_t i = 0; i < rows; ++i, pixels -= SCREEN_WIDTH)
        std::memcpy(pixels, pixels - 2, 2 * sizeof *pixels);
}

} // namespace

void voxel_precalc() {
    voxel_load_chunk();
    for (int32_t i = 0; i < VOXEL_SINE_SIZE; ++i)
        voxel_sine[i] = static_cast<int32_t>(256.0 * std::sin(2.0 * std::numbers::pi * i / 1024.0));
    voxel_build_profiles();
    voxel_build_palette();
    voxel_step_counter = -1;
}

void voxel_ray_origin(double t, int32_t *u, int32_t *v) {
    voxel_advance_camera(voxel_step_for_time(t));
    *u = voxel_previous_u;
    *v = voxel_previous_v;
}

void voxel_render(double t, PackedPixel *dst) {
    voxel_advance_camera(voxel_step_for_time(t));
    int32_t h = voxel_heading;
    int32_t s0 = voxel_sine[h & 1023];
    int32_t s256 = voxel_sine[(h + VOXEL_QUARTER_TURN) & 1023];
    int32_t s177 = voxel_sine[(h + VOXEL_V_AXIS_SKEW) & 1023];
    int32_t s433 = voxel_sine[(h + VOXEL_QUARTER_TURN + VOXEL_V_AXIS_SKEW) & 1023];
    // Above and below the cast rows is black, as is the sky the rays do not reach.
    clear_pixels(dst, SCREEN_PIXELS);
    voxel_sum_steps();
    // A column's cast depends on x only through du and dv rounded down to even. Both are monotonic in
    // x, so a column whose rounded pair equals that of the column before it repeats that column.
    uint32_t cast_key = 0;
    int32_t cast_rows = 0;
    for (int32_t x = 0; x < VOXEL_COLUMNS; ++x) {
        int32_t du = (160 * s0 - 80 * s256 + x * s256) / 256;
        int32_t dv = (160 * s433 + 80 * s177 - x * s177) / 256;
        const uint32_t du_even = static_cast<uint32_t>(du) & 0xFFFE,
                       dv_even = static_cast<uint32_t>(dv) & 0xFFFE;
        const uint32_t key = du_even | dv_even << 16;
        if (x > 0 && key == cast_key) {
            voxel_copy_column(dst, x, cast_rows);
            continue;
        }
        cast_key = key;
        cast_rows = voxel_cast_column(dst, x, static_cast<uint32_t>(voxel_previous_u),
                                      static_cast<uint32_t>(voxel_previous_v), static_cast<uint32_t>(du),
                                      static_cast<uint32_t>(dv));
    }
}

extern const Effect voxel_effect = {
    EffectKind::VOXEL, "dov-voxel", voxel_precalc, simple_render<voxel_render>, {VOXEL_CHUNK}, nullptr,
};
