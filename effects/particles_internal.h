// Particles internals: the routines behind its row of the effect table and the swarm's state, for tests.
#pragma once
#include "pipeline/effect_table.h"

// Particles: the stateful swarm. particles_render advances the simulation to local time t and
// draws into particles_buffer only; the dispatch copies that buffer out.
void particles_precalc();
void particles_render(double t);
void restore_particles_snapshot();
extern LayerBuffer particles_buffer;

// One particle's state: position, velocity (per tick), ticks of life left, colour levels.
struct ParticleView {
    int32_t x, y, z, vx, vy, vz, life;
    uint8_t red, green, blue;
};

// Particle j (0..3999) as it is now.
ParticleView particles_peek(int32_t j);

// Overwrites the ticks of life left of particle j (0..3999).
void particles_set_life(int32_t j, int32_t life);

// Number of ticks simulated so far (180 right after particles_precalc).
int32_t particles_tick_count();
