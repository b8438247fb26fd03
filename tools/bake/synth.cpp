// The baker's synthesiser: band-limited oscillators, envelopes, the state-variable filter, drums.
#include "tools/bake/synth.h"
#include <cmath>
#include <numbers>

namespace {

// Renders every sound sample by sample, adding into caller buffers, and builds on its own sine and
// exponential series plus exact floor, fabs and ldexp. synth_line drives one monophonic voice: for
// each note it finds the span of samples, retunes pitch, pulse width and filter every
// CONTROL_SAMPLES samples, and steps the envelope, oscillators and filter every sample. The drum
// hits share synth_hit_end to clip their span and synth_decay_factor for their fades; hats and
// crash both go through synth_metal. Noise comes only from the caller's SynthRng, so the order of
// calls on one generator decides which noise each sound draws.
constexpr double LN2 = 0.69314718055994530942;
// Pitch, width and filter follow their modulation every this many samples (0.7 ms).
constexpr int32_t CONTROL_SAMPLES = 16;

// The correction that takes the corner off a step in a waveform (polynomial band-limited step).
double synth_blep(double t, double dt) {
    // Within one step dt after a wrap, t is mapped to 0..1 and the curve runs from -1 to 0; just
    // before the wrap it runs from 0 to 1. At t = 0 the saw gives 2*0 - 1 - (-1) = 0, the middle
    // of its jump from +1 to -1.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// One sample of a waveform at phase t (0 to 1) advancing by dt per sample.
double synth_wave(SynthWave wave, double t, double dt, double width) {
    switch (wave) {
    case SYNTH_SINE:
        return synth_sin(2 * std::numbers::pi * t);
    case SYNTH_TRIANGLE:
        return 4.0 * std::fabs(t - 0.5) - 1.0;
    case SYNTH_SAW:
        return 2.0 * t - 1.0 - synth_blep(t, dt);
    // The rise at t = 0 gets a positive correction. t2 moves the fall at t = width to t2 = 0 so
    // the same correction can be subtracted there. The mean of the raw pulse is 2*width - 1, so
    // for width 0.25 it adds 0.5.
    case SYNTH_PULSE: {
        double y = t < width ? 1.0 : -1.0;
        double t2 = t + 1.0 - width;
        if (t2 >= 1.0) t2 -= 1.0;
        // Less its mean, so that a narrow pulse carries no offset.
        return y + synth_blep(t, dt) - synth_blep(t2, dt) - (2.0 * width - 1.0);
    }
    }
    return 0.0;
}

double synth_wrap(double phase) {
    // Only a phase of 1 or more is changed, dropping its whole part; 2.3 becomes 0.3.
    return phase >= 1.0 ? phase - std::floor(phase) : phase;
}

// The range of samples a hit of the given seconds covers, clipped to the buffer.
int32_t synth_hit_end(int32_t at, double seconds, int32_t length) {
    // The end is truncated to a whole sample: at = 1000 for 0.1 s gives 1000 + 2222.2, so 3222.
    double end = at + seconds * SYNTH_RATE;
    return end >= length ? length : static_cast<int32_t>(end);
}

// Six detuned squares: the metallic part of hats and cymbals.
constexpr double METAL_HZ[6] = {348.9, 517.5, 628.3, 888.6, 918.0, 1360.0};

} // namespace

double synth_random(SynthRng *rng) {
    // xorshift64*: fast, and the same sequence everywhere.
    uint64_t x = rng->state;
    // The state is kept as it is before the multiply. The top 53 bits of the product, times 2^-53,
    // give a value in [0, 1).
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rng->state = x;
    return static_cast<double>((x * 0x2545F4914F6CDD1DULL) >> 11) * (1.0 / 9007199254740992.0);
}

double synth_noise(SynthRng *rng) {
    return 2.0 * synth_random(rng) - 1.0;
}

double synth_sin(double x) {
    // Reduce to [-pi, pi], fold to [-pi/2, pi/2], then the odd series (error below 1e-9).
    double r = x - 2 * std::numbers::pi * std::floor(x / (2 * std::numbers::pi) + 0.5);
    if (r > std::numbers::pi / 2)
        r = std::numbers::pi - r;
    else if (r < -std::numbers::pi / 2)
        r = -std::numbers::pi - r;
    double r2 = r * r;
    double p = 1.0 / 6227020800.0;
    p = -1.0 / 39916800.0 + r2 * p;
    p = 1.0 / 362880.0 + r2 * p;
    p = -1.0 / 5040.0 + r2 * p;
    p = 1.0 / 120.0 + r2 * p;
    p = -1.0 / 6.0 + r2 * p;
    return r + r * r2 * p;
}

double synth_cos(double x) {
    return synth_sin(x + std::numbers::pi / 2);
}

double synth_tan(double x) {
    return synth_sin(x) / synth_cos(x);
}

double synth_exp(double x) {
    if (x < -700.0) x = -700.0;
    if (x > 700.0) x = 700.0;
    // x = k ln 2 + r with |r| <= ln 2 / 2; the series of e^r, then the power of two exactly.
    double k = std::floor(x / LN2 + 0.5);
    double r = x - k * LN2;
    double term = 1.0, sum = 1.0;
    for (int i = 1; i <= 13; ++i) {
        term *= r / i;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

double synth_note_hz(double pitch) {
    // Each semitone is a factor of 2^(1/12), so pitch 81 gives 880 Hz.
    return 440.0 * synth_exp((pitch - 69.0) * (LN2 / 12.0));
}

double synth_decay_factor(double seconds) {
    // After seconds * SYNTH_RATE samples the product of the factors falls to 1/e. A time of zero
    // or less gives 0, so the value drops at once.
    if (seconds <= 0.0) return 0.0;
    return synth_exp(-1.0 / (seconds * SYNTH_RATE));
}

void synth_filter_tune(SynthFilter *f, double hz, double resonance) {
    double limit = 0.45 * SYNTH_RATE;
    if (hz > limit) hz = limit;
    if (hz < 10.0) hz = 10.0;
    if (resonance < 0.0) resonance = 0.0;
    if (resonance > 1.0) resonance = 1.0;
    // g is the prewarped tangent of the cutoff. k is the damping: 2 with no resonance, down to
    // 0.04 at full resonance.
    double g = synth_tan(std::numbers::pi * hz / SYNTH_RATE);
    f->k = 2.0 - 1.96 * resonance;
    f->a1 = 1.0 / (1.0 + g * (g + f->k));
    f->a2 = g * f->a1;
    f->a3 = g * f->a2;
}

double synth_filter_step(SynthFilter *f, double x) {
    // Trapezoidal integrators: each state becomes 2v - ic. The high output is what remains of x
    // after the band times k and the low.
    double v3 = x - f->ic2;
    double v1 = f->a1 * f->ic1 + f->a2 * v3;
    double v2 = f->ic2 + f->a2 * f->ic1 + f->a3 * v3;
    f->ic1 = 2.0 * v1 - f->ic1;
    f->ic2 = 2.0 * v2 - f->ic2;
    f->band = v1;
    f->high = x - f->k * v1 - v2;
    return v2;
}

void synth_line(const SynthPatch &patch, const SynthNote *notes, int32_t count, double *out, int32_t length) {
    // Three oscillators play at 0.5774 of the level, near 1/sqrt(3), so that detuned voices add
    // about as loud as one. With unison 3 and detune d, the ratios are -d/2, 0 and +d/2 semitones.
    const int32_t unison = patch.unison < 1 ? 1 : patch.unison > 3 ? 3 : patch.unison;
    const double unison_gain = unison == 1 ? 1.0 : unison == 2 ? 0.7071 : 0.5774;
    double ratio[3] = {1.0, 1.0, 1.0};
    for (int32_t j = 0; j < unison && unison > 1; ++j) {
        double offset = patch.detune * (static_cast<double>(j) / (unison - 1) - 0.5);
        ratio[j] = synth_exp(offset * (LN2 / 12.0));
    }
    const double attack_step = patch.attack > 0.0 ? 1.0 / (patch.attack * SYNTH_RATE) : 1.0;
    const double decay = synth_decay_factor(patch.decay);
    const double release = synth_decay_factor(patch.release);
    const double env_decay = synth_decay_factor(patch.env_decay);
    // Glide is applied once per control tick, so the time constant is divided by CONTROL_SAMPLES.
    // A glide of 0 gives factor 0, and the pitch jumps at once.
    const double glide = synth_decay_factor(patch.glide / CONTROL_SAMPLES);
    // A release is over after eight time constants (below -69 dB).
    const int32_t tail = static_cast<int32_t>(patch.release * 8.0 * SYNTH_RATE) + 1;

    // The phases are staggered so that unison oscillators do not start together.
    double phase[3] = {0.0, 0.37, 0.71}, sub_phase = 0.0;
    double level = 0.0, filter_env = 0.0, pitch = count > 0 ? notes[0].pitch : 60.0;
    SynthFilter filter = {};
    double inc[3] = {0.0, 0.0, 0.0}, width = patch.width;
    bool attacking = false;

    for (int32_t i = 0; i < count; ++i) {
        const SynthNote &n = notes[i];
        if (n.start >= length) break;
        int32_t end = n.start + n.gate + tail;
        // A later note cuts this one off at its own start, even inside the gate.
        if (i + 1 < count && notes[i + 1].start < end) end = notes[i + 1].start;
        if (end > length) end = length;
        // A slide keeps the level, filter envelope and pitch of the previous note; only the target
        // pitch changes, and the glide reaches it.
        if (!n.slide) {
            pitch = n.pitch;
            attacking = true;
            filter_env = 1.0;
        }
        const double velocity = n.velocity * patch.gain * unison_gain;
        const double cutoff = patch.cutoff * n.bright;
        const double env_amount = patch.env_amount * n.bright;
        for (int32_t s = n.start < 0 ? 0 : n.start; s < end; ++s) {
            const int32_t t = s - n.start;
            // s == 0 tunes a note that began before the buffer, whose first sample need not fall
            // on a tick.
            if (t % CONTROL_SAMPLES == 0 || s == 0) {
                const double seconds = t / SYNTH_RATE;
                pitch = n.pitch + (pitch - n.pitch) * glide;
                double p = pitch;
                // Vibrato depth grows linearly over 0.3 s after its delay.
                if (patch.vibrato > 0.0 && seconds > patch.vibrato_delay) {
                    double depth =
                        patch.vibrato *
                        (seconds - patch.vibrato_delay < 0.3 ? (seconds - patch.vibrato_delay) / 0.3 : 1.0);
                    p += depth * synth_sin(2 * std::numbers::pi * patch.vibrato_rate *
                                           (seconds - patch.vibrato_delay));
                }
                if (n.arp_count > 0 && patch.arp_rate > 0.0) {
                    // With arp_rate 50 Hz the offset advances every 0.02 s, cycling through the
                    // arp_count entries.
                    int32_t tick = static_cast<int32_t>(seconds * patch.arp_rate);
                    p += n.arp[tick % n.arp_count];
                }
                const double hz = synth_note_hz(p);
                for (int32_t j = 0; j < unison; ++j) inc[j] = hz * ratio[j] / SYNTH_RATE;
                if (patch.wave == SYNTH_PULSE) {
                    // The width swing follows the absolute sample, so its phase runs on across
                    // notes.
                    width = patch.width + patch.pwm_depth * synth_sin(2 * std::numbers::pi * patch.pwm_rate *
                                                                      (s / SYNTH_RATE));
                    width = width < 0.05 ? 0.05 : width > 0.95 ? 0.95 : width;
                }
                if (patch.cutoff > 0.0) {
                    // With key_track 1, pitch 72 doubles the cutoff; pitch 48 halves it.
                    double track = synth_exp(patch.key_track * (p - 60.0) * (LN2 / 12.0));
                    synth_filter_tune(&filter, (cutoff + env_amount * filter_env) * track, patch.resonance);
                }
            }
            // During the gate the level rises linearly to 1 and then decays exponentially towards
            // sustain. After the gate it decays towards 0, and a later attack is stopped.
            if (t < n.gate) {
                if (attacking) {
                    level += attack_step;
                    if (level >= 1.0) {
                        level = 1.0;
                        attacking = false;
                    }
                } else {
                    level = patch.sustain + (level - patch.sustain) * decay;
                }
            } else {
                attacking = false;
                level *= release;
            }
            // The filter envelope decays every sample, gate or not, from the 1 set at each new
            // attack.
            filter_env *= env_decay;

            double y = 0.0;
            for (int32_t j = 0; j < unison; ++j) {
                y += synth_wave(patch.wave, phase[j], inc[j], width);
                phase[j] = synth_wrap(phase[j] + inc[j]);
            }
            if (patch.sub > 0.0) {
                // The sub square runs at half the first oscillator's frequency, without
                // correction.
                y += patch.sub * (sub_phase < 0.5 ? 1.0 : -1.0);
                sub_phase = synth_wrap(sub_phase + 0.5 * inc[0]);
            }
            if (patch.cutoff > 0.0) y = synth_filter_step(&filter, y);
            out[s] += y * level * velocity;
        }
    }
}

void synth_kick(double *out, int32_t length, int32_t at, double velocity, double from_hz, double to_hz,
                double drop, double decay, SynthRng *rng) {
    // Seven time constants bring the level to about -61 dB. The click is 4 ms, about 88 samples of
    // noise fading to nothing.
    const int32_t end = synth_hit_end(at, decay * 7.0, length);
    const double drop_factor = synth_decay_factor(drop);
    const double amp_factor = synth_decay_factor(decay);
    const int32_t click = static_cast<int32_t>(0.004 * SYNTH_RATE);
    double bend = 1.0, amp = 1.0, phase = 0.0;
    for (int32_t s = at < 0 ? 0 : at; s < end; ++s) {
        const int32_t t = s - at;
        double hz = to_hz + (from_hz - to_hz) * bend;
        double y = synth_sin(2 * std::numbers::pi * phase) * amp;
        if (t < click) y += 0.35 * synth_noise(rng) * (1.0 - static_cast<double>(t) / click);
        // A little warmth: a soft knee instead of a hard edge.
        y = 1.4 * y / (1.0 + 0.4 * std::fabs(y));
        out[s] += y * velocity;
        phase = synth_wrap(phase + hz / SYNTH_RATE);
        bend *= drop_factor;
        amp *= amp_factor;
    }
}

void synth_snare(double *out, int32_t length, int32_t at, double velocity, double decay, SynthRng *rng) {
    const int32_t end = synth_hit_end(at, decay * 7.0, length);
    const double body_factor = synth_decay_factor(0.045);
    const double bend_factor = synth_decay_factor(0.02);
    const double noise_factor = synth_decay_factor(decay);
    SynthFilter f = {};
    synth_filter_tune(&f, 1900.0, 0.15);
    double body = 0.55, bend = 1.0, noise = 1.0, phase = 0.0;
    for (int32_t s = at < 0 ? 0 : at; s < end; ++s) {
        // The body sweeps from 245 Hz down to 175 Hz and fades over 0.045 s, while the filtered
        // noise fades with decay.
        double hz = 175.0 + 70.0 * bend;
        synth_filter_step(&f, synth_noise(rng));
        double y = body * synth_sin(2 * std::numbers::pi * phase) + noise * (0.8 * f.high + 0.5 * f.band);
        out[s] += y * velocity;
        phase = synth_wrap(phase + hz / SYNTH_RATE);
        body *= body_factor;
        bend *= bend_factor;
        noise *= noise_factor;
    }
}

namespace {

void synth_metal(double *out, int32_t length, int32_t at, double velocity, double decay, double noise_mix,
                 double cutoff, SynthRng *rng) {
    const int32_t end = synth_hit_end(at, decay * 7.0, length);
    const double amp_factor = synth_decay_factor(decay);
    SynthFilter f = {};
    synth_filter_tune(&f, cutoff, 0.2);
    double phase[6] = {0.0, 0.13, 0.29, 0.41, 0.57, 0.83};
    double amp = 1.0;
    for (int32_t s = at < 0 ? 0 : at; s < end; ++s) {
        double metal = 0.0;
        for (int32_t j = 0; j < 6; ++j) {
            metal += phase[j] < 0.5 ? 1.0 : -1.0;
            phase[j] = synth_wrap(phase[j] + METAL_HZ[j] / SYNTH_RATE);
        }
        // The six squares are averaged and blended with noise. Only the high output of the filter
        // is used.
        synth_filter_step(&f, (1.0 - noise_mix) * metal / 6.0 + noise_mix * synth_noise(rng));
        out[s] += f.high * amp * velocity;
        amp *= amp_factor;
    }
}

} // namespace

void synth_hat(double *out, int32_t length, int32_t at, double velocity, double decay, SynthRng *rng) {
    synth_metal(out, length, at, velocity, decay, 0.45, 6500.0, rng);
}

void synth_crash(double *out, int32_t length, int32_t at, double velocity, double decay, SynthRng *rng) {
    // A bright short splash over a long wash.
    synth_metal(out, length, at, 0.5 * velocity, 0.12, 0.7, 4200.0, rng);
    // Both layers draw noise from the same generator, the second continuing where the first
    // stopped.
    synth_metal(out, length, at, velocity, decay, 0.75, 3600.0, rng);
}

void synth_riser(double *out, int32_t length, int32_t from, int32_t to, double velocity, SynthRng *rng) {
    if (to <= from) return;
    SynthFilter f = {};
    const int32_t end = to < length ? to : length;
    for (int32_t s = from < 0 ? 0 : from; s < end; ++s) {
        const double x = static_cast<double>(s - from) / (to - from);
        // The band's centre rises exponentially from 300 Hz to about 7360 Hz (300 * e^3.2),
        // retuned each tick. The level grows with the square of the progress.
        if ((s - from) % CONTROL_SAMPLES == 0) synth_filter_tune(&f, 300.0 * synth_exp(3.2 * x), 0.55);
        synth_filter_step(&f, synth_noise(rng));
        out[s] += f.band * x * x * velocity;
    }
}

void synth_zap(double *out, int32_t length, int32_t at, double velocity, double from_hz, double to_hz,
               double seconds) {
    const int32_t end = synth_hit_end(at, seconds, length);
    const int32_t span = end - at;
    if (span <= 0) return;
    double phase = 0.0;
    for (int32_t s = at < 0 ? 0 : at; s < end; ++s) {
        const double x = static_cast<double>(s - at) / span;
        // Falls fast, then settles: the cubic of the remaining time.
        const double left = 1.0 - x;
        // At halfway the remaining cube is 0.125, so the pitch is already seven eighths of the way
        // down. The level falls linearly to zero.
        const double hz = to_hz + (from_hz - to_hz) * left * left * left;
        const double dt = hz / SYNTH_RATE;
        out[s] += synth_wave(SYNTH_PULSE, phase, dt, 0.5) * (1.0 - x) * velocity;
        phase = synth_wrap(phase + dt);
    }
}

void synth_echo(double *send, double *out, int32_t length, int32_t delay, double feedback, double wet) {
    // A one-pole low-pass at about 3 kHz. Feedback is added to send[s], which is read again delay
    // samples later, so each repeat passes through the low-pass once more and is scaled again by
    // feedback.
    const double smooth = 1.0 - synth_exp(-2 * std::numbers::pi * 3000.0 / SYNTH_RATE);
    double lp = 0.0;
    for (int32_t s = 0; s < length; ++s) {
        const double delayed = s >= delay ? send[s - delay] : 0.0;
        lp += smooth * (delayed - lp);
        send[s] += feedback * lp;
        out[s] += wet * lp;
    }
}
