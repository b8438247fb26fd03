// Particles: a stateful swarm of glowing dots with soft trails, simulated in ticks of 1/60 s.
#include "effects/particles_internal.h"
#include "pipeline/words.h"
#include <bit>
#include <cmath>
#include <cstring>

LayerBuffer particles_buffer;

namespace {

constexpr int32_t PARTICLE_COUNT = 4000;
constexpr int32_t TICKS_PER_SECOND = 60;
constexpr int32_t PARTICLES_TABLE_SIZE = 8192;
constexpr int32_t PARTICLES_ANGLE_MASK = PARTICLES_TABLE_SIZE - 1;
constexpr int32_t PARTICLES_MAX_STEP = 30;
constexpr int32_t PARTICLES_PREROLL_STEP = 4;
constexpr int32_t PARTICLES_PREROLL_TICKS = 3 * TICKS_PER_SECOND;
constexpr uint32_t PARTICLES_RANDOM_SALT = 157;
// The emitter's path advances 416 steps of its sine curves a second.
constexpr int32_t PARTICLES_PATH_RATE = 416;
// A dot's strength per tick of its step (in 16.16 before a shift of 4): 5333 for four ticks.
constexpr double PARTICLES_DOT_STRENGTH_PER_TICK = 0.3255208333333333;
// The screen's centre (159.5, 99.5) in 8 fractional bits, added to a projected position.
constexpr int32_t PARTICLES_CENTRE_X = 40832;
constexpr int32_t PARTICLES_CENTRE_Y = 25472;
static_assert(PARTICLES_CENTRE_X == 1595 * 256 / 10 && PARTICLES_CENTRE_Y == 995 * 256 / 10);

// Everything the simulation carries from step to step; the lap snapshot is a copy of it.
struct ParticleState {
    int32_t x[PARTICLE_COUNT], y[PARTICLE_COUNT], z[PARTICLE_COUNT];
    int32_t vx[PARTICLE_COUNT], vy[PARTICLE_COUNT], vz[PARTICLE_COUNT]; // each -512..511 (or 0)
    int32_t life[PARTICLE_COUNT];
    PackedPixel colour[PARTICLE_COUNT]; // red, green, blue levels in the lanes of a pixel
    uint32_t random;
    int32_t tick;
};

int32_t particles_sin_table[PARTICLES_TABLE_SIZE];
int32_t particles_cos_table[PARTICLES_TABLE_SIZE];
ParticleState particles_state;
ParticleState particles_snapshot;
LayerBuffer particles_snapshot_buffer;

static_assert(sizeof(particles_state.x) == 16000);
static_assert(sizeof(particles_sin_table) == 8192 * 4);

// Products and sums of the rotation behave as on a 32-bit machine: computed modulo 2^32,
// then read back as two's complement. In practice the values stay in range; this keeps any
// wrap defined.
inline uint32_t wrap(int32_t v) {
    return static_cast<uint32_t>(v);
}
inline int32_t signed_of(uint32_t v) {
    return static_cast<int32_t>(v);
}

uint32_t particles_random() {
    uint32_t s = particles_state.random + PARTICLES_RANDOM_SALT;
    s = (s << 11) | (s >> 21);
    s ^= PARTICLES_RANDOM_SALT;
    particles_state.random = s;
    return s;
}

// Entry of the sine table at round(c * k), k being the emitter's time index.
inline int32_t particles_path_sine(double c, double k) {
    return particles_sin_table[round_to_int(c * k) & PARTICLES_ANGLE_MASK];
}

// Restarts particle j from the emitter as it stood at time tau (seconds of simulation).
void particles_spawn(int32_t j, double tau) {
    double k = round_to_int(tau * PARTICLES_PATH_RATE);
    ParticleState &s = particles_state;
    s.x[j] = 4 * particles_path_sine(1.1, k) + 2 * particles_path_sine(3.1, k) + particles_path_sine(6.6, k) +
             particles_path_sine(4.3, k);
    s.y[j] = 4 * particles_path_sine(2.1, k) + 2 * particles_path_sine(3.2, k) + particles_path_sine(5.6, k) +
             particles_path_sine(7.1, k);
    s.z[j] = 4 * particles_path_sine(1.8, k) + 2 * particles_path_sine(5.7, k) + particles_path_sine(5.1, k) +
             particles_path_sine(9.1, k);
    s.vx[j] = static_cast<int32_t>(particles_random() >> 22) - 512;
    s.vy[j] = static_cast<int32_t>(particles_random() >> 22) - 512;
    s.vz[j] = static_cast<int32_t>(particles_random() >> 22) - 512;
    // Even particles are orange, odd ones blue: the same three draws fill the lanes in
    // opposite order.
    uint8_t strong = static_cast<uint8_t>(240 + (particles_random() >> 28));
    uint8_t middle = static_cast<uint8_t>(128 + (((particles_random() >> 16) * 96) >> 16));
    uint8_t weak = static_cast<uint8_t>(64 + (((particles_random() >> 16) * 96) >> 16));
    bool orange = (j & 1) == 0;
    s.colour[j] = orange ? pack_lanes(strong, middle, weak) : pack_lanes(weak, middle, strong);
    s.life[j] = 64 + static_cast<int32_t>(particles_random() >> 26);
}

// One pixel of the blur from the sum of its four neighbours. Each lane sum stays below 1024, so
// whole-word sums never carry across lanes. The mean is p = (sum >> 2) & LANE_VALUE_MASK, and
// the decay (p >> shift) & decay_mask takes bits shift..7 of each of its lanes, which are bits
// shift + 2..9 of the lane in sum: both come straight from sum, which shortens the chain from one
// pixel to the next.
inline uint32_t particles_blur(uint32_t sum, int32_t shift, uint32_t decay_mask) {
    return ((sum >> 2) & LANE_VALUE_MASK) - ((sum >> (shift + 2)) & decay_mask);
}

inline Words particles_load(const PackedPixel *at) {
    Words v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline void particles_store(PackedPixel *at, Words v) {
    std::memcpy(at, &v, sizeof v);
}

// Adds colour (the same in every lane) to the 2x2 pixels from at, each lane min(255, a + b) as
// saturating_add has it, both rows' pairs in one vector.
inline void particles_add_dot(PackedPixel *at, Words colour) {
    typedef uint64_t Rows __attribute__((vector_size(16)));
    uint64_t top, bottom;
    std::memcpy(&top, at, sizeof top);
    std::memcpy(&bottom, at + SCREEN_WIDTH, sizeof bottom);
    Words p = reinterpret_cast<Words>(Rows{top, bottom}) + colour;
    const Words carries = p & LANE_CARRY_MASK;
    p = (p | (carries - (carries >> 8))) & LANE_VALUE_MASK;
    const Rows rows = reinterpret_cast<Rows>(p);
    top = rows[0];
    bottom = rows[1];
    std::memcpy(at, &top, sizeof top);
    std::memcpy(at + SCREEN_WIDTH, &bottom, sizeof bottom);
}

inline bool particles_all_zero(Words v) {
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// The 4x4 transpose of rows a, b, c, d: vector k holds element k of each, in that order.
inline void particles_transpose(Words &a, Words &b, Words &c, Words &d) {
    const Words ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Words cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Words ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Words cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

// Blurs columns from..to (inclusive) of row y in order, as particles_diffuse defines it.
void particles_blur_run(int32_t y, int32_t from, int32_t to, int32_t shift, uint32_t decay_mask) {
    constexpr int32_t W = SCREEN_WIDTH;
    PackedPixel *row = particles_buffer + y * W;
    uint32_t left = row[from - 1];
    for (int32_t x = from; x <= to; ++x)
        left = row[x] = particles_blur(left + (row[x + 1] + row[x - W] + row[x + W]), shift, decay_mask);
}

// Blurs rows y..y+3 (1 <= y, y + 3 <= 198), given rows up to y - 1 already blurred. A pixel needs
// its left and upper neighbours new, so the pixels (y + i, s - i), i = 0..3, of one anti-diagonal
// are independent: they go as the lanes of one vector, step s after step s - 1. The lower rows'
// first and the upper rows' last columns, outside the full diagonals, go one by one. Four steps'
// pixels come from and go back to the rows by a 4x4 transpose of rows read at shifted columns.
void particles_blur_band(int32_t y, int32_t shift, uint32_t decay_mask) {
    constexpr int32_t W = SCREEN_WIDTH;
    constexpr int32_t FIRST_STEP = 4, LAST_STEP = SCREEN_WIDTH - 2;
    // The first step after the last whole block of four.
    constexpr int32_t VECTOR_END = FIRST_STEP + (LAST_STEP - FIRST_STEP + 1) / 4 * 4;
    PackedPixel *const r0 = particles_buffer + y * W;
    PackedPixel *const r1 = r0 + W, *const r2 = r1 + W, *const r3 = r2 + W;
    const PackedPixel *const above = r0 - W, *const below = r3 + W;
    particles_blur_run(y, 1, FIRST_STEP - 1, shift, decay_mask);
    particles_blur_run(y + 1, 1, FIRST_STEP - 2, shift, decay_mask);
    particles_blur_run(y + 2, 1, FIRST_STEP - 3, shift, decay_mask);

    const Words value_mask = Words{} + LANE_VALUE_MASK;
    const Words decay = Words{} + decay_mask;
    const Words zero = {};
    // The new pixels of the previous step (lane i: (y + i, s - 1 - i)).
    Words prev = {r0[FIRST_STEP - 1], r1[FIRST_STEP - 2], r2[FIRST_STEP - 3], r3[FIRST_STEP - 4]};
    // Whether the neighbour sums of the previous block were all zero.
    bool quiet_before = false;
    for (int32_t t = FIRST_STEP; t < VECTOR_END; t += 4) {
        // The neighbours a step reads unblurred, summed for four steps while still in rows: for
        // lane i the right one (y + i, s - i + 1) and the lower one (y + i + 1, s - i), which for
        // the last lane is in row y + 4; the first lane's upper one, in row y - 1, is final
        // already. The band's stores of this block come after these loads, those of the next
        // block reach none of them.
        Words d0 = particles_load(r0 + t + 1) + particles_load(r1 + t) + particles_load(above + t);
        Words d1 = particles_load(r1 + t) + particles_load(r2 + t - 1);
        Words d2 = particles_load(r2 + t - 1) + particles_load(r3 + t - 2);
        Words d3 = particles_load(r3 + t - 2) + particles_load(below + t - 3);
        // Dark, where the trails have faded: with the previous step's pixels and all these
        // neighbours zero, each step's sum is zero and so is each new pixel. The old pixels are
        // zero already: from the second step on they are among the right neighbours here, on
        // the first among those of the previous block. So the block stays as it is.
        const Words any = d0 | d1 | d2 | d3;
        if (quiet_before && particles_all_zero(any | prev)) continue;
        quiet_before = particles_all_zero(any);
        particles_transpose(d0, d1, d2, d3);
        // Lane i of a diagonal vector at step s is pixel (y + i, s - i); the sum of its four
        // neighbours is taken as whole words, in any order: no lane carries.
        auto step = [&](Words fixed) {
            const Words up = __builtin_shufflevector(zero, prev, 0, 4, 5, 6);
            const Words sum = prev + up + fixed;
            prev = ((sum >> 2) & value_mask) - ((sum >> (shift + 2)) & decay);
            return prev;
        };
        Words o0 = step(d0);
        Words o1 = step(d1);
        Words o2 = step(d2);
        Words o3 = step(d3);
        particles_transpose(o0, o1, o2, o3);
        particles_store(r0 + t, o0);
        particles_store(r1 + t - 1, o1);
        particles_store(r2 + t - 2, o2);
        particles_store(r3 + t - 3, o3);
    }
    particles_blur_run(y, VECTOR_END, W - 2, shift, decay_mask);
    particles_blur_run(y + 1, VECTOR_END - 1, W - 2, shift, decay_mask);
    particles_blur_run(y + 2, VECTOR_END - 2, W - 2, shift, decay_mask);
    particles_blur_run(y + 3, VECTOR_END - 3, W - 2, shift, decay_mask);
}

// Blurs and darkens the buffer in place, each pixel from its left and upper neighbours as already
// blurred and its right and lower ones as not yet; the decay is stronger for longer steps. The
// border rows and columns stay as they are.
void particles_diffuse(int32_t n) {
    int32_t shift = n <= 1 ? 6 : n == 2 ? 5 : n <= 5 ? 4 : n <= 10 ? 3 : 2;
    uint32_t level = 255u >> shift;
    uint32_t decay_mask = level | (level << 10) | (level << 20);
    constexpr int32_t BANDS_END = 1 + (SCREEN_HEIGHT - 2) / 4 * 4;
    for (int32_t y = 1; y < BANDS_END; y += 4) particles_blur_band(y, shift, decay_mask);
    for (int32_t y = BANDS_END; y < SCREEN_HEIGHT - 1; ++y)
        particles_blur_run(y, 1, SCREEN_WIDTH - 2, shift, decay_mask);
}

// Four particles' values side by side, as wrapping words and as signed ones; pairs of doubles
// and of 32-bit integers.
typedef uint32_t ParticleWraps __attribute__((vector_size(16)));
typedef int32_t ParticleInts __attribute__((vector_size(16)));
typedef double ParticleDoubles __attribute__((vector_size(16)));
typedef int32_t ParticleIntPair __attribute__((vector_size(8)));
typedef int16_t ParticleHalves __attribute__((vector_size(16)));
// The vector code names a word's low half element 0.
static_assert(std::endian::native == std::endian::little);

template <typename V, typename T> inline V particles_load4(const T *at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// One turn of the view by the angle with cosine c and sine s (table values), modulo 2^32:
// re = c * a - s * b and im = c * b + s * a, from three products: c * (a + b) - b * (c + s) and
// c * (a + b) + a * (s - c) expand to the same sums, and wrapping arithmetic keeps that exact.
struct ParticleTurn {
    ParticleWraps c, c_plus_s, s_minus_c;
};
inline ParticleTurn particles_turn(uint32_t c, uint32_t s) {
    return {ParticleWraps{} + c, ParticleWraps{} + (c + s), ParticleWraps{} + (s - c)};
}
inline void particles_rotate(const ParticleTurn &t, ParticleWraps a, ParticleWraps b, ParticleWraps &re,
                             ParticleWraps &im) {
    const ParticleWraps common = t.c * (a + b);
    re = common - b * t.c_plus_s;
    im = common + a * t.s_minus_c;
}

// The low and the high two lanes of a as doubles.
typedef double ParticleDoubleQuad __attribute__((vector_size(32)));
inline void particles_to_doubles(ParticleInts a, ParticleDoubles &low, ParticleDoubles &high) {
    const ParticleDoubleQuad all = __builtin_convertvector(a, ParticleDoubleQuad);
    low = __builtin_shufflevector(all, all, 0, 1);
    high = __builtin_shufflevector(all, all, 2, 3);
}

// a * 2500 / w for four lanes, truncated toward zero as integer division, for |a| <= 2^18 and
// 0 < w < 2^15. Through doubles: the product is exact, and a quotient that is not a whole number
// lies at least 1/w away from one, far more than the rounding of the division, so it truncates
// to the same integer.
inline ParticleInts particles_project(ParticleInts a, ParticleDoubles w_low, ParticleDoubles w_high) {
    ParticleDoubles low, high;
    particles_to_doubles(a, low, high);
    const ParticleIntPair q_low = __builtin_convertvector(low * 2500.0 / w_low, ParticleIntPair);
    const ParticleIntPair q_high = __builtin_convertvector(high * 2500.0 / w_high, ParticleIntPair);
    return __builtin_shufflevector(q_low, q_high, 0, 1, 2, 3);
}

// v * ticks for velocities (|v| <= 512) and ticks 1..30 given in every half: the product fits
// in the low half of each word, which a 16-bit multiply gets right; its sign then fills the word.
inline ParticleWraps particles_times(ParticleWraps v, ParticleHalves ticks) {
    const ParticleHalves low = reinterpret_cast<ParticleHalves>(v) * ticks;
    return reinterpret_cast<ParticleWraps>((reinterpret_cast<ParticleInts>(low) << 16) >> 16);
}

// Where row y starts in the buffer, y * 320 as two shifts and an add.
inline ParticleInts particles_row_offset(ParticleInts y) {
    static_assert((1 << 8) + (1 << 6) == SCREEN_WIDTH);
    return (y << 8) + (y << 6);
}

// Advances the simulation by n ticks (1..30): draws every particle at its current place,
// moves it, respawns the dead, then blurs the buffer. Four particles go at once; their dots and
// their respawns follow one by one, in particle order.
void particles_step(int32_t n) {
    ParticleState &s = particles_state;
    double time = s.tick / 60.0;
    int32_t pitch_angle =
        particles_sin_table[round_to_int(33 * time) & PARTICLES_ANGLE_MASK] & PARTICLES_ANGLE_MASK;
    int32_t yaw_angle =
        particles_sin_table[round_to_int(66 * time) & PARTICLES_ANGLE_MASK] & PARTICLES_ANGLE_MASK;
    int32_t roll_angle =
        (particles_sin_table[round_to_int(10 * time) & PARTICLES_ANGLE_MASK] >> 2) & PARTICLES_ANGLE_MASK;
    const ParticleTurn pitch =
        particles_turn(wrap(particles_cos_table[pitch_angle]), wrap(particles_sin_table[pitch_angle]));
    const ParticleTurn yaw =
        particles_turn(wrap(particles_cos_table[yaw_angle]), wrap(particles_sin_table[yaw_angle]));
    const ParticleTurn roll =
        particles_turn(wrap(particles_cos_table[roll_angle]), wrap(particles_sin_table[roll_angle]));
    const int32_t strength = round_to_int(n * PARTICLES_DOT_STRENGTH_PER_TICK * 65536) >> 4;
    const ParticleHalves ticks = ParticleHalves{} + static_cast<int16_t>(n);
    static_assert(PARTICLE_COUNT % 4 == 0);

    for (int32_t j = 0; j < PARTICLE_COUNT; j += 4) {
        const ParticleWraps x = particles_load4<ParticleWraps>(s.x + j);
        const ParticleWraps y = particles_load4<ParticleWraps>(s.y + j);
        const ParticleWraps z = particles_load4<ParticleWraps>(s.z + j);
        ParticleWraps rolled_x, rolled_y, view_x, yawed_z, view_y, view_z;
        particles_rotate(roll, x, y, rolled_x, rolled_y);
        rolled_x = reinterpret_cast<ParticleWraps>(reinterpret_cast<ParticleInts>(rolled_x) >> 13);
        rolled_y = reinterpret_cast<ParticleWraps>(reinterpret_cast<ParticleInts>(rolled_y) >> 13);
        particles_rotate(yaw, rolled_x, z, view_x, yawed_z);
        yawed_z = reinterpret_cast<ParticleWraps>(reinterpret_cast<ParticleInts>(yawed_z) >> 13);
        particles_rotate(pitch, rolled_y, yawed_z, view_y, view_z);
        const ParticleInts depth = reinterpret_cast<ParticleInts>(view_z);

        // Lanes behind the eye (w <= 0) are not drawn; they divide by 1 to stay defined.
        const ParticleInts w = (depth >> 17) + 4096;
        const ParticleInts front = w > 0;
        const ParticleInts divisor = front ? w : ParticleInts{} + 1;
        ParticleDoubles w_low, w_high;
        particles_to_doubles(divisor, w_low, w_high);
        const ParticleInts px =
            (particles_project(reinterpret_cast<ParticleInts>(view_x) >> 13, w_low, w_high) +
             PARTICLES_CENTRE_X) >>
            8;
        const ParticleInts py =
            (particles_project(reinterpret_cast<ParticleInts>(view_y) >> 13, w_low, w_high) +
             PARTICLES_CENTRE_Y) >>
            8;
        const ParticleInts shown = front & (reinterpret_cast<ParticleWraps>(px - 2) < SCREEN_WIDTH - 4) &
                                   (reinterpret_cast<ParticleWraps>(py - 2) < SCREEN_HEIGHT - 4);

        ParticleInts zc = (depth >> 13) - 4096;
        zc = zc < -4096 ? ParticleInts{} - 4096 : zc;
        zc = zc > 4096 ? ParticleInts{} + 4096 : zc;
        // (8192 - zc) <= 12288 and strength <= 40000: the weight and the lane products stay
        // below 2^31.
        const ParticleInts weight = ((8192 - zc) * strength) >> 9;
        const ParticleInts base = particles_load4<ParticleInts>(s.colour + j);
        auto level = [&](ParticleInts c) {
            const ParticleInts l = (c * weight) >> 18;
            return l > 255 ? ParticleInts{} + 255 : l;
        };
        const ParticleInts colour =
            level(base & 1023) | level((base >> 10) & 1023) << 10 | level(base >> 20) << 20;
        // Hidden dots get offset -1.
        const ParticleInts offset = (particles_row_offset(py) + px) | ~shown;

        const ParticleWraps moved_x = x + particles_times(particles_load4<ParticleWraps>(s.vx + j), ticks);
        const ParticleWraps moved_y = y + particles_times(particles_load4<ParticleWraps>(s.vy + j), ticks);
        const ParticleWraps moved_z = z + particles_times(particles_load4<ParticleWraps>(s.vz + j), ticks);
        std::memcpy(s.x + j, &moved_x, sizeof moved_x);
        std::memcpy(s.y + j, &moved_y, sizeof moved_y);
        std::memcpy(s.z + j, &moved_z, sizeof moved_z);
        const ParticleInts life = particles_load4<ParticleInts>(s.life + j) - n;
        std::memcpy(s.life + j, &life, sizeof life);

        const Words dot_colour = reinterpret_cast<Words>(colour);
        // In particle order: the dots of one step may overlap.
        for (int32_t i = 0; i < 4; ++i)
            if (offset[i] >= 0) particles_add_dot(particles_buffer + offset[i], Words{} + dot_colour[i]);
        const ParticleInts dead = life <= 0;
        uint64_t dead_halves[2];
        std::memcpy(dead_halves, &dead, sizeof dead);
        if ((dead_halves[0] | dead_halves[1]) == 0) continue;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t p = j + i;
            if (s.life[p] > 0) continue;
            int32_t over = -s.life[p];
            particles_spawn(p, (n - over) / 60.0 + time);
            s.x[p] += s.vx[p] * over;
            s.y[p] += s.vy[p] * over;
            s.z[p] += s.vz[p] * over;
        }
    }

    particles_diffuse(n);
    s.tick += n;
}

} // namespace

void particles_precalc() {
    for (int32_t i = 0; i < PARTICLES_TABLE_SIZE; ++i) {
        particles_sin_table[i] = round_to_int(8192 * std::sin(i * CIRCLE_STEP_8192));
        particles_cos_table[i] = round_to_int(8192 * std::cos(i * CIRCLE_STEP_8192));
    }
    std::memset(particles_buffer, 0, sizeof(LayerBuffer));
    std::memset(&particles_state, 0, sizeof particles_state);
    for (int32_t j = 0; j < PARTICLE_COUNT; ++j) particles_state.life[j] = j & 127;
    particles_state.tick = 0;
    particles_state.random = 0;
    while (particles_state.tick < PARTICLES_PREROLL_TICKS) particles_step(PARTICLES_PREROLL_STEP);
    particles_snapshot = particles_state;
    std::memcpy(particles_snapshot_buffer, particles_buffer, sizeof(LayerBuffer));
}

void particles_render(double t) {
    int32_t target = floor_to_int((t + 3.0) * 60.0 + 0.5);
    // The difference wraps like the machine's 32-bit subtraction.
    int32_t d = signed_of(wrap(target) - wrap(particles_state.tick));
    if (d < 1) return;
    particles_step(d < PARTICLES_MAX_STEP ? d : PARTICLES_MAX_STEP);
}

void restore_particles_snapshot() {
    particles_state = particles_snapshot;
    std::memcpy(particles_buffer, particles_snapshot_buffer, sizeof(LayerBuffer));
}

ParticleView particles_peek(int32_t j) {
    const ParticleState &s = particles_state;
    return {s.x[j],
            s.y[j],
            s.z[j],
            s.vx[j],
            s.vy[j],
            s.vz[j],
            s.life[j],
            static_cast<uint8_t>(s.colour[j]),
            static_cast<uint8_t>(s.colour[j] >> 10),
            static_cast<uint8_t>(s.colour[j] >> 20)};
}

void particles_set_life(int32_t j, int32_t life) {
    particles_state.life[j] = life;
}

int32_t particles_tick_count() {
    return particles_state.tick;
}

// The swarm lives on from frame to frame in its own buffer, so the layer gets a copy.
extern const Effect particles_effect = {EffectKind::PARTICLES,
                                        "ulm-particles",
                                        particles_precalc,
                                        [](double t, PackedPixel *dst, const RenderSettings &) {
                                            particles_render(t);
                                            copy_pixels(dst, particles_buffer, SCREEN_PIXELS);
                                        },
                                        {},
                                        restore_particles_snapshot};
