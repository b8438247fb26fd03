// Particles: a stateful swarm of glowing dots with soft trails, simulated in ticks of 1/60 s.
#include "effects/particles_internal.h"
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

// Everything the simulation carries from step to step; the lap snapshot is a copy of it.
struct ParticleState {
    int32_t x[PARTICLE_COUNT], y[PARTICLE_COUNT], z[PARTICLE_COUNT];
    int32_t vx[PARTICLE_COUNT], vy[PARTICLE_COUNT], vz[PARTICLE_COUNT];
    int32_t life[PARTICLE_COUNT];
    uint8_t colour[PARTICLE_COUNT][3]; // red, green, blue levels
    uint32_t random;
    int32_t tick;
};

int32_t particles_sin_table[PARTICLES_TABLE_SIZE];
int32_t particles_cos_table[PARTICLES_TABLE_SIZE];
ParticleState particles_state;
ParticleState particles_snapshot;
LayerBuffer particles_snapshot_buffer;

// The dots of the step under way, listed per screen row of their upper pixels. They go into the
// buffer only just ahead of the blur, while those rows are in cache. The order of the adds is
// free: lane by lane each is min(255, a + b) on values of at most 255, so any order of a row's
// adds gives the same pixel.
struct ParticleDot {
    int32_t offset;     // of the upper left pixel in particles_buffer
    PackedPixel colour; // added to the 2x2 pixels from there
    int32_t next;       // 1 + the index of the next dot of the same row, 0 for none
};
ParticleDot particles_dots[PARTICLE_COUNT];
int32_t particles_dot_count;
// 1 + the index of each row's first dot, 0 for none: all lists start empty before any setup.
int32_t particles_first_dot[SCREEN_HEIGHT];

static_assert(sizeof(particles_state.x) == 16000);
static_assert(sizeof(particles_state.colour) == 12000);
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
    double k = round_to_int(tau * 416);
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
    s.colour[j][0] = orange ? strong : weak;
    s.colour[j][1] = middle;
    s.colour[j][2] = orange ? weak : strong;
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

// Adds the dots listed for screen row y (0..SCREEN_HEIGHT - 1) and empties its list.
void particles_add_dots(int32_t y) {
    for (int32_t d = particles_first_dot[y]; d != 0; d = particles_dots[d - 1].next) {
        const ParticleDot &dot = particles_dots[d - 1];
        PackedPixel *at = particles_buffer + dot.offset;
        at[0] = saturating_add(at[0], dot.colour);
        at[1] = saturating_add(at[1], dot.colour);
        at[SCREEN_WIDTH] = saturating_add(at[SCREEN_WIDTH], dot.colour);
        at[SCREEN_WIDTH + 1] = saturating_add(at[SCREEN_WIDTH + 1], dot.colour);
    }
    particles_first_dot[y] = 0;
}

// Asks for the pixels of row y's dots to be brought into cache, a few rows before they are added.
void particles_prefetch_dots(int32_t y) {
    for (int32_t d = particles_first_dot[y]; d != 0; d = particles_dots[d - 1].next) {
        __builtin_prefetch(particles_buffer + particles_dots[d - 1].offset, 1);
        __builtin_prefetch(particles_buffer + particles_dots[d - 1].offset + SCREEN_WIDTH, 1);
    }
}

// Adds the listed dots, then blurs and darkens the buffer in place, each pixel from its left and
// upper neighbours as already blurred and its right and lower ones as not yet; the decay is
// stronger for longer steps. The border rows and columns stay as they are. Two rows go together
// as a staircase, the lower one pixel behind, which keeps that order while their chains of left
// neighbours run side by side.
void particles_diffuse(int32_t n) {
    int32_t shift = n <= 1 ? 6 : n == 2 ? 5 : n <= 5 ? 4 : n <= 10 ? 3 : 2;
    uint32_t level = 255u >> shift;
    uint32_t decay_mask = level | (level << 10) | (level << 20);
    constexpr int32_t W = SCREEN_WIDTH;
    static_assert((SCREEN_HEIGHT - 2) % 2 == 0);
    // Rows up to y + 2 are read by the pair from y; dots touch their row and the one below.
    constexpr int32_t PREFETCH_ROWS = 8;
    for (int32_t y = 0; y <= PREFETCH_ROWS; ++y) particles_prefetch_dots(y);
    particles_add_dots(0);
    int32_t dotted = 1;
    for (int32_t y = 1; y < SCREEN_HEIGHT - 1; y += 2) {
        for (; dotted <= y + 2; ++dotted) {
            if (dotted + PREFETCH_ROWS < SCREEN_HEIGHT) particles_prefetch_dots(dotted + PREFETCH_ROWS);
            particles_add_dots(dotted);
        }
        PackedPixel *row = particles_buffer + y * W;
        PackedPixel *next = row + W;
        uint32_t left = row[0], next_left = next[0];
        left = row[1] = particles_blur(left + (row[2] + row[1 - W] + next[1]), shift, decay_mask);
        for (int32_t x = 2; x < W - 1; ++x) {
            left = row[x] = particles_blur(left + (row[x + 1] + row[x - W] + next[x]), shift, decay_mask);
            next_left = next[x - 1] =
                particles_blur(next_left + (next[x] + row[x - 1] + next[x - 1 + W]), shift, decay_mask);
        }
        next[W - 2] =
            particles_blur(next_left + (next[W - 1] + row[W - 2] + next[2 * W - 2]), shift, decay_mask);
    }
}

// Advances the simulation by n ticks (1..30): draws every particle at its current place,
// moves it, respawns the dead, then blurs the buffer.
void particles_step(int32_t n) {
    ParticleState &s = particles_state;
    double time = s.tick / 60.0;
    int32_t a1 = particles_sin_table[round_to_int(33 * time) & PARTICLES_ANGLE_MASK] & PARTICLES_ANGLE_MASK;
    int32_t a2 = particles_sin_table[round_to_int(66 * time) & PARTICLES_ANGLE_MASK] & PARTICLES_ANGLE_MASK;
    int32_t a3 =
        (particles_sin_table[round_to_int(10 * time) & PARTICLES_ANGLE_MASK] >> 2) & PARTICLES_ANGLE_MASK;
    const uint32_t s1 = wrap(particles_sin_table[a1]), c1 = wrap(particles_cos_table[a1]);
    const uint32_t s2 = wrap(particles_sin_table[a2]), c2 = wrap(particles_cos_table[a2]);
    const uint32_t s3 = wrap(particles_sin_table[a3]), c3 = wrap(particles_cos_table[a3]);
    const int32_t strength = round_to_int(n * 0.3255208333333333 * 65536) >> 4;
    particles_dot_count = 0;

    for (int32_t j = 0; j < PARTICLE_COUNT; ++j) {
        const uint32_t x = wrap(s.x[j]), y = wrap(s.y[j]), z = wrap(s.z[j]);
        int32_t u = signed_of(c3 * x - s3 * y) >> 13;
        int32_t w1 = signed_of(c3 * y + s3 * x) >> 13;
        int32_t rx = signed_of(c2 * wrap(u) - s2 * z) >> 13;
        int32_t z1 = signed_of(s2 * wrap(u) + c2 * z) >> 13;
        int32_t ry = signed_of(c1 * wrap(w1) - s1 * wrap(z1)) >> 13;
        int32_t zf = signed_of(c1 * wrap(z1) + s1 * wrap(w1));

        int32_t w = (zf >> 17) + 4096;
        if (w > 0) {
            int32_t zc = (zf >> 13) - 4096;
            zc = zc < -4096 ? -4096 : zc > 4096 ? 4096 : zc;
            // |rx|, |ry| < 2^18, so the products with 2500 stay far inside 32 bits.
            int32_t px = (rx * 2500 / w + 40832) >> 8;
            int32_t py = (ry * 2500 / w + 25472) >> 8;
            if (px >= 2 && px < SCREEN_WIDTH - 2 && py >= 2 && py < SCREEN_HEIGHT - 2) {
                // (8192 - zc) <= 12288 and strength <= 40000: the weight and the lane
                // products stay below 2^31.
                int32_t k = ((8192 - zc) * strength) >> 9;
                uint32_t lanes[3];
                for (int32_t c = 0; c < 3; ++c) {
                    int32_t level = (s.colour[j][c] * k) >> 18;
                    lanes[c] = static_cast<uint32_t>(level > 255 ? 255 : level);
                }
                particles_dots[particles_dot_count] = {py * SCREEN_WIDTH + px,
                                                       pack_lanes(lanes[0], lanes[1], lanes[2]),
                                                       particles_first_dot[py]};
                particles_first_dot[py] = ++particles_dot_count;
            }
        }

        s.x[j] += s.vx[j] * n;
        s.y[j] += s.vy[j] * n;
        s.z[j] += s.vz[j] * n;
        s.life[j] -= n;
        if (s.life[j] <= 0) {
            int32_t over = -s.life[j];
            particles_spawn(j, (n - over) / 60.0 + time);
            s.x[j] += s.vx[j] * over;
            s.y[j] += s.vy[j] * over;
            s.z[j] += s.vz[j] * over;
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
    return {s.x[j],  s.y[j],    s.z[j],         s.vx[j],        s.vy[j],
            s.vz[j], s.life[j], s.colour[j][0], s.colour[j][1], s.colour[j][2]};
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
