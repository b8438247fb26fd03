// Placeholder until the effect lands: an empty swarm.
#include "effects/effects.h"

LayerBuffer particles_buffer;
void particles_precalc() {}
void particles_render(double) {}
void restore_particles_snapshot() {}
