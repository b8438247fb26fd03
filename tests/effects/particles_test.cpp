// Tests of the Particles simulation: stepping to the local time, respawning, trails and the lap snapshot.
#include "effects/particles_internal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

constexpr int32_t COUNT = 4000;
constexpr double FRAME_15 = 0.06666666666666667;

struct Capture {
    int32_t tick;
    std::vector<PackedPixel> buffer;
    std::vector<ParticleView> particles;
};

bool same_particle(const ParticleView &a, const ParticleView &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.vx == b.vx && a.vy == b.vy && a.vz == b.vz &&
           a.life == b.life && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Capture capture() {
    Capture c{particles_tick_count(),
              std::vector<PackedPixel>(particles_buffer, particles_buffer + SCREEN_PIXELS),
              {}};
    for (int32_t j = 0; j < COUNT; ++j) c.particles.push_back(particles_peek(j));
    return c;
}

void expect_same(const Capture &a, const Capture &b) {
    EXPECT_EQ(a.tick, b.tick);
    EXPECT_TRUE(a.buffer == b.buffer);
    for (int32_t j = 0; j < COUNT; ++j)
        ASSERT_TRUE(same_particle(a.particles[j], b.particles[j])) << "particle " << j;
}

// Steps the simulation as a run at 15 frames per second would, up to the frame at local time t.
void replay_at(double frame_step, double t) {
    for (double s = 30.05; s < 30.05 + t - 0.000001; s += frame_step) particles_render(s - 30.05);
    particles_render(t);
}

// FNV-1a over the buffer, every particle and the tick counter.
uint64_t digest() {
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](uint32_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (int32_t i = 0; i < SCREEN_PIXELS; ++i) add(particles_buffer[i]);
    for (int32_t j = 0; j < COUNT; ++j) {
        const ParticleView p = particles_peek(j);
        for (int32_t v : {p.x, p.y, p.z, p.vx, p.vy, p.vz, p.life}) add(static_cast<uint32_t>(v));
        add(p.red | p.green << 8 | p.blue << 16);
    }
    add(static_cast<uint32_t>(particles_tick_count()));
    return h;
}

class ParticlesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        particles_precalc();
        after_precalc = new Capture(capture());
    }
    static void TearDownTestSuite() { delete after_precalc; }
    void SetUp() override { restore_particles_snapshot(); }
    static Capture *after_precalc;
};
Capture *ParticlesTest::after_precalc = nullptr;

TEST_F(ParticlesTest, PrecalculationEndsAtTickOneEightyAndRenderOfZeroKeepsIt) {
    EXPECT_EQ(after_precalc->tick, 180);
    particles_render(0.0);
    particles_render(-1.0);
    expect_same(capture(), *after_precalc);
}

TEST_F(ParticlesTest, RenderAdvancesToTheTargetTickAtMostThirtyAtATime) {
    particles_render(1.0 / 60.0);
    EXPECT_EQ(particles_tick_count(), 181);
    Capture one = capture();
    EXPECT_FALSE(one.buffer == after_precalc->buffer);
    particles_render(1.0 / 60.0);
    expect_same(capture(), one);

    restore_particles_snapshot();
    const int32_t expected_ticks[] = {210, 240, 270, 300, 300};
    for (int32_t ticks : expected_ticks) {
        particles_render(2.0); // 2 s ahead: a lagging simulation catches up over several frames
        EXPECT_EQ(particles_tick_count(), ticks);
    }
}

TEST_F(ParticlesTest, StepMovesTheLivingAndRespawnsTheDeadAtTheMomentTheyDied) {
    const int32_t dying = 10, living = 11;
    particles_set_life(dying, 3);
    ParticleView before = particles_peek(living);
    ASSERT_GT(before.life, 4);
    particles_render(4.0 / 60.0); // one step of 4 ticks from tick 180 (T = 3 s)
    ASSERT_EQ(particles_tick_count(), 184);

    ParticleView moved = particles_peek(living);
    EXPECT_EQ(moved.x, before.x + 4 * before.vx);
    EXPECT_EQ(moved.y, before.y + 4 * before.vy);
    EXPECT_EQ(moved.z, before.z + 4 * before.vz);
    EXPECT_EQ(moved.life, before.life - 4);

    // Died after 3 of the 4 ticks: respawned on the emitter's path at 3 + 3/60 s, then moved
    // one tick with its new velocity; its new life is full.
    auto sine = [](double c, double k) {
        int32_t index = static_cast<int32_t>(std::nearbyint(c * k)) & 8191;
        return static_cast<int32_t>(std::nearbyint(8192 * std::sin(index * CIRCLE_STEP_8192)));
    };
    const double k = std::nearbyint((3.0 + 3.0 / 60.0) * 416);
    const int32_t emitter[3] = {
        4 * sine(1.1, k) + 2 * sine(3.1, k) + sine(6.6, k) + sine(4.3, k),
        4 * sine(2.1, k) + 2 * sine(3.2, k) + sine(5.6, k) + sine(7.1, k),
        4 * sine(1.8, k) + 2 * sine(5.7, k) + sine(5.1, k) + sine(9.1, k),
    };
    ParticleView reborn = particles_peek(dying);
    EXPECT_EQ(reborn.x, emitter[0] + reborn.vx);
    EXPECT_EQ(reborn.y, emitter[1] + reborn.vy);
    EXPECT_EQ(reborn.z, emitter[2] + reborn.vz);
    EXPECT_GE(reborn.life, 64);
    EXPECT_LE(reborn.life, 127);
    for (int32_t v : {reborn.vx, reborn.vy, reborn.vz}) {
        EXPECT_GE(v, -512);
        EXPECT_LE(v, 511);
    }
    EXPECT_GE(reborn.red, 240); // even particles are orange
    EXPECT_LE(reborn.blue, 159);
}

TEST_F(ParticlesTest, TrailsNeverReachTheOutermostRowsAndColumns) {
    replay_at(FRAME_15, 9.0);
    int64_t lit = 0;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            PackedPixel p = particles_buffer[y * SCREEN_WIDTH + x];
            ASSERT_EQ(p & ~LANE_VALUE_MASK, 0u) << "unclean pixel " << x << "," << y;
            if (x == 0 || y == 0 || x == SCREEN_WIDTH - 1 || y == SCREEN_HEIGHT - 1)
                ASSERT_EQ(p, 0u) << "border pixel " << x << "," << y;
            else
                lit += p != 0;
        }
    }
    EXPECT_GT(lit, SCREEN_PIXELS / 10);
}

TEST_F(ParticlesTest, SnapshotRestoresThePrecalculatedStateWhateverRanBefore) {
    replay_at(FRAME_15, 5.0);
    particles_render(7.0);
    restore_particles_snapshot();
    expect_same(capture(), *after_precalc);
}

TEST_F(ParticlesTest, ReplaysFromTheSnapshotAreReproducibleAndDependOnTheFrameRate) {
    replay_at(FRAME_15, 5.0);
    Capture first = capture();
    EXPECT_EQ(first.tick, 480);
    restore_particles_snapshot();
    replay_at(FRAME_15, 5.0);
    expect_same(capture(), first);

    // The same ticks grouped differently give another picture.
    restore_particles_snapshot();
    replay_at(FRAME_15 / 2, 5.0);
    EXPECT_EQ(particles_tick_count(), 480);
    EXPECT_FALSE(capture().buffer == first.buffer);
}

TEST_F(ParticlesTest, StepsOfEveryLengthKeepTheirRecordedState) {
    // Steps of 1, 2, ..., 30 ticks: every decay strength and dot weight, particles dying inside
    // longer steps. The digest was recorded with the plain one-particle-at-a-time simulation.
    int32_t ticks = 0;
    for (int32_t n = 1; n <= 30; ++n) {
        ticks += n;
        particles_render(ticks / 60.0);
        ASSERT_EQ(particles_tick_count(), 180 + ticks);
    }
    EXPECT_EQ(digest(), 0xa973be1b48a0ecb2ull);
}

} // namespace
