// The baker's small synthesiser: oscillators, envelopes, a resonant filter, noise and drums.
#pragma once
#include <cstdint>

// Everything here adds into buffers of doubles at the soundtrack's rate. Only the basic IEEE
// operations are used (no library sine or exponential), so the same score gives the same samples
// on every machine.
constexpr double SYNTH_RATE = 1000000.0 / 45.0;

// A seeded generator: the only source of noise.
struct SynthRng {
    uint64_t state;
};
// Uniform in [0, 1).
double synth_random(SynthRng *rng);
// Uniform in [-1, 1).
double synth_noise(SynthRng *rng);

// Sine, cosine and tangent of x radians (any finite x; tangent away from its poles).
double synth_sin(double x);
double synth_cos(double x);
double synth_tan(double x);
// e to the power x, for x in about -700 to 700.
double synth_exp(double x);
// Frequency in hertz of a MIDI pitch (69 = 440 Hz; fractions bend it).
double synth_note_hz(double pitch);
// Per-sample factor of an exponential decay with the time constant in seconds.
double synth_decay_factor(double seconds);

enum SynthWave : int32_t { SYNTH_SINE, SYNTH_TRIANGLE, SYNTH_SAW, SYNTH_PULSE };

// The state-variable filter (trapezoidal, stable at any cutoff below half the rate).
struct SynthFilter {
    double ic1, ic2;      // integrator states
    double a1, a2, a3, k; // coefficients of the tuning
    double band, high;    // the other two outputs of the last step
};
// Sets the cutoff in hertz (clamped below 0.45 of the rate) and the resonance 0 (none) to 1
// (close to self-oscillation). The state is kept, so it can be retuned while running.
void synth_filter_tune(SynthFilter *f, double hz, double resonance);
// Filters one sample; returns the low-pass output, band and high are left in f.
double synth_filter_step(SynthFilter *f, double x);

// A tone generator: oscillators, amplitude envelope, a filter with its own envelope, vibrato,
// tracker-style arpeggio and glide. Times are in seconds, levels 0 to 1. Fields left out are 0:
// no filter, no vibrato, no glide, no arpeggio.
struct SynthPatch {
    SynthWave wave = SYNTH_SINE;
    int32_t unison = 1;     // 1 to 3 oscillators
    double detune = 0.0;    // semitones between the outermost oscillators
    double width = 0.0;     // pulse width 0 to 1
    double pwm_depth = 0.0; // width swing
    double pwm_rate = 0.0;  // Hz
    double sub = 0.0;       // level of a square one octave below
    double attack = 0.0;    // linear rise
    double decay = 0.0;     // time constant towards sustain
    double sustain = 0.0;
    double release = 0.0;    // time constant after the gate
    double cutoff = 0.0;     // Hz; 0 leaves the filter out
    double env_amount = 0.0; // Hz added at the note start, decaying
    double env_decay = 0.0;
    double key_track = 0.0; // 1 moves the cutoff with the pitch from middle C
    double resonance = 0.0;
    double vibrato = 0.0;      // semitones
    double vibrato_rate = 0.0; // Hz
    double vibrato_delay = 0.0;
    double glide = 0.0;    // time constant of a slide
    double arp_rate = 0.0; // Hz; steps of the note's arpeggio
    double gain = 0.0;
};

struct SynthNote {
    int32_t start; // sample
    int32_t gate;  // samples held
    double pitch;  // MIDI
    double velocity;
    int32_t arp[3]; // semitone offsets cycled at the patch's arp_rate
    int32_t arp_count;
    double bright; // factor on the cutoff and its envelope (1 as patched)
    bool slide;    // glide from the previous note of a line, without a new attack
};

// Renders the notes (in order of start) as one monophonic line with continuous oscillator and
// filter state: a note cuts the release of the one before it. Adds into out[0 .. length).
void synth_line(const SynthPatch &patch, const SynthNote *notes, int32_t count, double *out, int32_t length);

// Drums and effects, each a hit at sample `at` with velocity 0 to 1, added into out[0 .. length).
// Kick (and toms): a sine whose pitch drops from from_hz to to_hz with the time constant drop.
void synth_kick(double *out, int32_t length, int32_t at, double velocity, double from_hz, double to_hz,
                double drop, double decay, SynthRng *rng);
// Snare: a short pitched body under band-limited noise.
void synth_snare(double *out, int32_t length, int32_t at, double velocity, double decay, SynthRng *rng);
// Hi-hat (closed with a short decay, open with a long one) and crash: metallic squares and noise.
void synth_hat(double *out, int32_t length, int32_t at, double velocity, double decay, SynthRng *rng);
void synth_crash(double *out, int32_t length, int32_t at, double velocity, double decay, SynthRng *rng);
// A noise swell through a rising resonant band from `from` to `to` (samples), loudest at its end.
void synth_riser(double *out, int32_t length, int32_t from, int32_t to, double velocity, SynthRng *rng);
// A pulse whose pitch falls from from_hz to to_hz over seconds.
void synth_zap(double *out, int32_t length, int32_t at, double velocity, double from_hz, double to_hz,
               double seconds);

// A feedback echo: out[i] += wet * the send delayed by delay samples, the repeats fed back
// through a gentle low-pass. The send buffer is used as the delay line and is overwritten.
void synth_echo(double *send, double *out, int32_t length, int32_t delay, double feedback, double wet);
