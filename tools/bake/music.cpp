// The soundtrack: a synthesised tracker-style party tune whose sections start on the picture's cuts.
#include "tools/bake/bake.h"
#include "devices/sound.h"
#include "tools/bake/show_times.h"
#include "tools/bake/synth.h"
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t MUSIC_SAMPLES = 2773306;
constexpr int32_t STEPS_PER_BAR = 16;
// Times of the show are in sixtieths of a second, the unit its cuts are placed on.
const int32_t SHOW_END = show_end_frame(); // 124.75 s
// The echo answers a dotted eighth later at 120 beats a minute.
constexpr int32_t ECHO_DELAY = 8333;

// The sample nearest to a time in sixtieths of a second: frames / 60 * 1,000,000 / 45.
int32_t music_sample_of(int32_t frames) {
    return (frames * 20000 + 27) / 54;
}

// A stretch of bars laid evenly between two cut times: every section fits its bars to its own
// length, so the downbeats land exactly on the cuts. The sections keep between 118 and 123 beats a
// minute; only the opening bar and the last ones are freer.
struct Grid {
    double start; // exact sample position of step 0
    double step;  // samples per sixteenth
};

Grid music_grid(int32_t from, int32_t to, int32_t bars) {
    Grid g;
    g.start = from * (10000.0 / 27.0);
    g.step = (to - from) * (10000.0 / 27.0) / (bars * STEPS_PER_BAR);
    return g;
}

int32_t music_at(const Grid &g, double step) {
    return static_cast<int32_t>(g.start + step * g.step + 0.5);
}

// The mix, and the send into the echo (whatever goes there is also heard dry).
std::vector<double> music_mix;
std::vector<double> music_send;
SynthRng music_rng = {0x5CA1D0121E5EEDULL};

// The melodic instruments, each one line of notes gathered over the whole piece.
enum Part : int32_t {
    BASS,
    ACID,
    SUB,
    CHIP,
    LEAD,
    SAW_LEAD,
    SOFT_LEAD,
    PLUCK,
    PAD0,
    PAD1,
    PAD2,
    STAB0,
    STAB1,
    STAB2,
    PART_COUNT
};
std::vector<SynthNote> music_parts[PART_COUNT];

constexpr SynthPatch MUSIC_PAD = {.wave = SYNTH_SAW,
                                  .unison = 3,
                                  .detune = 0.2,
                                  .width = 0.5,
                                  .attack = 0.35,
                                  .decay = 1.5,
                                  .sustain = 0.8,
                                  .release = 0.5,
                                  .cutoff = 1000.0,
                                  .key_track = 0.3,
                                  .resonance = 0.25,
                                  .gain = 0.08};
constexpr SynthPatch MUSIC_STAB = {.wave = SYNTH_SAW,
                                   .unison = 2,
                                   .detune = 0.15,
                                   .width = 0.5,
                                   .attack = 0.001,
                                   .decay = 0.1,
                                   .sustain = 0.0,
                                   .release = 0.06,
                                   .cutoff = 500.0,
                                   .env_amount = 3500.0,
                                   .env_decay = 0.06,
                                   .key_track = 0.3,
                                   .resonance = 0.35,
                                   .gain = 0.34};

const SynthPatch music_patches[] = {
    // BASS: a plucky saw with a sub-octave square under a closing filter.
    {.wave = SYNTH_SAW,
     .unison = 1,
     .width = 0.5,
     .sub = 0.45,
     .attack = 0.002,
     .decay = 0.12,
     .sustain = 0.5,
     .release = 0.02,
     .cutoff = 200.0,
     .env_amount = 1500.0,
     .env_decay = 0.07,
     .key_track = 0.5,
     .resonance = 0.35,
     .gain = 0.42},
    // ACID: a resonant saw with slides; each note's brightness sweeps the filter.
    {.wave = SYNTH_SAW,
     .unison = 1,
     .width = 0.5,
     .attack = 0.002,
     .decay = 0.25,
     .sustain = 0.75,
     .release = 0.015,
     .cutoff = 230.0,
     .env_amount = 2400.0,
     .env_decay = 0.1,
     .key_track = 0.3,
     .resonance = 0.86,
     .glide = 0.035,
     .gain = 0.36},
    // SUB: a plain sine for the long low notes.
    {.wave = SYNTH_SINE,
     .unison = 1,
     .width = 0.5,
     .attack = 0.02,
     .decay = 0.6,
     .sustain = 0.85,
     .release = 0.12,
     .gain = 0.36},
    // CHIP: a thin pulse that runs through the chord at the tracker's tick rate.
    {.wave = SYNTH_PULSE,
     .unison = 1,
     .width = 0.25,
     .pwm_depth = 0.1,
     .pwm_rate = 0.45,
     .attack = 0.001,
     .decay = 0.18,
     .sustain = 0.55,
     .release = 0.03,
     .cutoff = 4800.0,
     .arp_rate = 50.0,
     .gain = 0.36},
    // LEAD: a square with slow width modulation and delayed vibrato.
    {.wave = SYNTH_PULSE,
     .unison = 1,
     .width = 0.5,
     .pwm_depth = 0.16,
     .pwm_rate = 1.8,
     .attack = 0.003,
     .decay = 0.4,
     .sustain = 0.7,
     .release = 0.06,
     .cutoff = 2600.0,
     .env_amount = 2600.0,
     .env_decay = 0.12,
     .key_track = 0.5,
     .resonance = 0.2,
     .vibrato = 0.2,
     .vibrato_rate = 5.5,
     .vibrato_delay = 0.2,
     .gain = 0.25},
    // SAW_LEAD: two detuned saws, brighter and wider.
    {.wave = SYNTH_SAW,
     .unison = 2,
     .detune = 0.14,
     .width = 0.5,
     .attack = 0.005,
     .decay = 0.5,
     .sustain = 0.7,
     .release = 0.08,
     .cutoff = 2000.0,
     .env_amount = 3000.0,
     .env_decay = 0.15,
     .key_track = 0.5,
     .resonance = 0.3,
     .vibrato = 0.18,
     .vibrato_rate = 5.0,
     .vibrato_delay = 0.25,
     .glide = 0.012,
     .gain = 0.2},
    // SOFT_LEAD: a triangle for the quiet parts.
    {.wave = SYNTH_TRIANGLE,
     .unison = 1,
     .width = 0.5,
     .attack = 0.02,
     .decay = 0.8,
     .sustain = 0.7,
     .release = 0.2,
     .vibrato = 0.15,
     .vibrato_rate = 5.0,
     .vibrato_delay = 0.3,
     .gain = 0.36},
    // PLUCK: short filtered squares for the sparkling arpeggios.
    {.wave = SYNTH_PULSE,
     .unison = 1,
     .width = 0.5,
     .attack = 0.001,
     .decay = 0.09,
     .sustain = 0.0,
     .release = 0.08,
     .cutoff = 1100.0,
     .env_amount = 3400.0,
     .env_decay = 0.05,
     .key_track = 0.6,
     .resonance = 0.2,
     .gain = 0.3},
    // PAD0 to PAD2: three detuned saws per voice behind a soft filter.
    MUSIC_PAD,
    MUSIC_PAD,
    MUSIC_PAD,
    // STAB0 to STAB2: short bright chords.
    MUSIC_STAB,
    MUSIC_STAB,
    MUSIC_STAB,
};
static_assert(sizeof music_patches / sizeof music_patches[0] == PART_COUNT, "one patch per part");

// The parts that also feed the echo.
bool music_echoed(int32_t part) {
    return part == LEAD || part == SAW_LEAD || part == SOFT_LEAD || part == PLUCK || part == CHIP;
}

// ---- Reading the score ----

// The pitch class of a note letter, or -1.
int32_t music_letter(char c) {
    switch (c) {
    case 'c':
        return 0;
    case 'd':
        return 2;
    case 'e':
        return 4;
    case 'f':
        return 5;
    case 'g':
        return 7;
    case 'a':
        return 9;
    case 'b':
        return 11;
    default:
        return -1;
    }
}

// Splits a score into tokens; spaces and bar lines separate them.
std::vector<std::string> music_tokens(const char *text) {
    std::vector<std::string> out;
    std::string token;
    for (const char *p = text;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '|') {
            if (!token.empty()) out.push_back(token);
            token.clear();
            if (*p == '\0') break;
        } else {
            token += *p;
        }
    }
    return out;
}

struct Chord {
    int32_t root; // pitch class 0 to 11
    bool minor;
};

// "am", "f", "c#m", "f#": a root letter, an optional sharp, an optional m for minor.
Chord music_chord(const std::string &name, int32_t transpose) {
    Chord c;
    size_t i = 0;
    int32_t pc = music_letter(name[i++]);
    if (i < name.size() && name[i] == '#') {
        ++pc;
        ++i;
    }
    c.minor = i < name.size() && name[i] == 'm';
    c.root = ((pc + transpose) % 12 + 12) % 12;
    return c;
}

// The pitch a pattern character names in a chord whose root lies in [base, base + 12).
// Returns false for characters that name no pitch; arp receives the chord's arpeggio for 'x'.
bool music_chord_pitch(char c, const Chord &chord, int32_t base, int32_t *pitch, bool *arp) {
    const int32_t root = base + ((chord.root - base) % 12 + 12) % 12;
    const int32_t third = root + (chord.minor ? 3 : 4);
    const int32_t fifth = root + 7;
    *arp = false;
    switch (c) {
    case 'r':
    case '1':
        *pitch = root;
        return true;
    case 'x':
        *pitch = root;
        *arp = true;
        return true;
    case 'X':
        *pitch = root + 12;
        *arp = true;
        return true;
    case '3':
        *pitch = third;
        return true;
    case '5':
        *pitch = fifth;
        return true;
    case 'o':
    case '8':
        *pitch = root + 12;
        return true;
    case 'T':
        *pitch = third + 12;
        return true;
    case 'F':
        *pitch = fifth + 12;
        return true;
    case 'H':
        *pitch = root + 24;
        return true;
    default:
        return false;
    }
}

SynthNote music_note(int32_t start, double pitch, double velocity) {
    SynthNote n = {};
    n.start = start;
    n.pitch = pitch;
    n.velocity = velocity;
    n.bright = 1.0;
    return n;
}

// Closes the note being held at `step`: its gate runs to there, shortened for articulation.
void music_close(std::vector<SynthNote> &line, bool *holding, const Grid &g, double from_step, double step,
                 double gate) {
    if (!*holding) return;
    line.back().gate = static_cast<int32_t>((step - from_step) * g.step * gate);
    *holding = false;
}

// A melody: one token per sixteenth from the given bar. A note name (with '#', an octave, and
// '!' for an accent or '~' to slide into it) starts a note, '.' holds it, '-' ends it.
void music_melody(int32_t part, const Grid &g, int32_t bar, const char *score, int32_t transpose,
                  double velocity, double gate = 0.9, double bright = 1.0) {
    std::vector<SynthNote> &line = music_parts[part];
    bool holding = false;
    double from = 0.0, step = bar * STEPS_PER_BAR;
    for (const std::string &t : music_tokens(score)) {
        if (t == ".") {
            step += 1.0;
            continue;
        }
        music_close(line, &holding, g, from, step, gate);
        if (t != "-") {
            size_t i = 0;
            int32_t pc = music_letter(t[i++]);
            if (i < t.size() && t[i] == '#') {
                ++pc;
                ++i;
            }
            int32_t octave = t[i++] - '0';
            SynthNote n = music_note(music_at(g, step), 12 * (octave + 1) + pc + transpose, velocity * 0.8);
            n.bright = bright;
            for (; i < t.size(); ++i) {
                if (t[i] == '!') n.velocity = velocity;
                if (t[i] == '~') n.slide = true;
            }
            // A slide is legato: the note before it holds right up to it.
            if (n.slide && !line.empty()) line.back().gate += static_cast<int32_t>(g.step);
            line.push_back(n);
            holding = true;
            from = step;
        }
        step += 1.0;
    }
    music_close(line, &holding, g, from, step, gate);
}

// A pattern over chords: chords holds one chord name per bar from `bar`; pattern one character
// per sixteenth, repeated, naming chord tones ('r' root, '3', '5', 'o' octave, 'T', 'F', 'H'
// higher, 'x'/'X' the root with the chord's tracker arpeggio), '.' to hold and '-' to stop.
void music_chords(int32_t part, const Grid &g, int32_t bar, const char *chords, int32_t transpose,
                  const char *pattern, int32_t base, double velocity, double gate = 0.9) {
    std::vector<std::string> names = music_tokens(chords);
    std::string steps;
    for (const char *p = pattern; *p; ++p)
        if (*p != ' ' && *p != '|') steps += *p;
    std::vector<SynthNote> &line = music_parts[part];
    bool holding = false;
    double from = 0.0;
    const int32_t total = static_cast<int32_t>(names.size()) * STEPS_PER_BAR;
    for (int32_t k = 0; k < total; ++k) {
        const double step = bar * STEPS_PER_BAR + k;
        const char c = steps[static_cast<size_t>(k) % steps.size()];
        if (c == '.') continue;
        music_close(line, &holding, g, from, step, gate);
        int32_t pitch;
        bool arp;
        const Chord chord = music_chord(names[static_cast<size_t>(k / STEPS_PER_BAR)], transpose);
        if (!music_chord_pitch(c, chord, base, &pitch, &arp)) continue;
        SynthNote n = music_note(music_at(g, step), pitch, velocity);
        if (arp) {
            n.arp[0] = 0;
            n.arp[1] = chord.minor ? 3 : 4;
            n.arp[2] = 7;
            n.arp_count = 3;
        }
        line.push_back(n);
        holding = true;
        from = step;
    }
    music_close(line, &holding, g, from, bar * STEPS_PER_BAR + total, gate);
}

// Sustained three-voice chords, one per bar: each tone placed in [low, low + 12), so the voices
// move by the smallest steps from chord to chord.
void music_pad(const Grid &g, int32_t bar, const char *chords, int32_t transpose, int32_t low,
               double velocity) {
    std::vector<std::string> names = music_tokens(chords);
    for (size_t b = 0; b < names.size(); ++b) {
        const Chord c = music_chord(names[b], transpose);
        int32_t tones[3] = {c.root, c.root + (c.minor ? 3 : 4), c.root + 7};
        for (int32_t &t : tones) t = low + ((t - low) % 12 + 12) % 12;
        // Lowest first, so each voice keeps to its register.
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2 - i; ++j)
                if (tones[j] > tones[j + 1]) std::swap(tones[j], tones[j + 1]);
        const double step = (bar + static_cast<double>(b)) * STEPS_PER_BAR;
        for (int32_t v = 0; v < 3; ++v) {
            SynthNote n = music_note(music_at(g, step), tones[v], velocity);
            n.gate = static_cast<int32_t>(STEPS_PER_BAR * g.step * 0.97);
            music_parts[PAD0 + v].push_back(n);
        }
    }
}

// Short chords wherever the pattern has an 'x' (one pattern character per sixteenth, repeated).
void music_stabs(const Grid &g, int32_t bar, const char *chords, int32_t transpose, const char *pattern,
                 int32_t low, double velocity) {
    std::vector<std::string> names = music_tokens(chords);
    const size_t length = std::strlen(pattern);
    for (int32_t k = 0; k < static_cast<int32_t>(names.size()) * STEPS_PER_BAR; ++k) {
        if (pattern[static_cast<size_t>(k) % length] != 'x') continue;
        const Chord c = music_chord(names[static_cast<size_t>(k / STEPS_PER_BAR)], transpose);
        int32_t tones[3] = {c.root, c.root + (c.minor ? 3 : 4), c.root + 7};
        for (int32_t &t : tones) t = low + ((t - low) % 12 + 12) % 12;
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2 - i; ++j)
                if (tones[j] > tones[j + 1]) std::swap(tones[j], tones[j + 1]);
        for (int32_t v = 0; v < 3; ++v) {
            SynthNote n = music_note(music_at(g, bar * STEPS_PER_BAR + k), tones[v], velocity);
            n.gate = static_cast<int32_t>(g.step * 1.5);
            music_parts[STAB0 + v].push_back(n);
        }
    }
}

// ---- Drums ----

double music_hit_velocity(char c) {
    switch (c) {
    case 'x':
        return 1.0;
    case 'o':
        return 0.65;
    case 'g':
        return 0.35;
    default:
        return 0.0;
    }
}

void music_kick_at(int32_t at, double velocity) {
    synth_kick(music_mix.data(), MUSIC_SAMPLES, at, 0.75 * velocity, 150.0, 46.0, 0.03, 0.15, &music_rng);
}

void music_tom_at(int32_t at, double hz, double velocity) {
    synth_kick(music_mix.data(), MUSIC_SAMPLES, at, 0.55 * velocity, 2.0 * hz, hz, 0.04, 0.12, &music_rng);
}

// A deep hit for the title accents: a long low sine and a wash.
void music_boom_at(int32_t at, double velocity) {
    synth_kick(music_mix.data(), MUSIC_SAMPLES, at, 0.95 * velocity, 110.0, 34.0, 0.09, 0.5, &music_rng);
}

void music_crash_at(int32_t at, double velocity) {
    synth_crash(music_mix.data(), MUSIC_SAMPLES, at, 0.5 * velocity, 0.55, &music_rng);
}

// Drum patterns, one character per sixteenth from `bar` for `bars` bars, each repeated: 'x' full,
// 'o' medium, 'g' ghost. The snare line also takes toms: 'h' high, 'm' middle, 'l' low.
void music_drums(const Grid &g, int32_t bar, int32_t bars, const char *kick, const char *snare,
                 const char *hat, const char *open, double velocity) {
    const size_t lk = std::strlen(kick), ls = std::strlen(snare), lh = std::strlen(hat),
                 lo = std::strlen(open);
    for (int32_t k = 0; k < bars * STEPS_PER_BAR; ++k) {
        const int32_t at = music_at(g, bar * STEPS_PER_BAR + k);
        const double kv = music_hit_velocity(kick[static_cast<size_t>(k) % lk]);
        if (kv > 0.0) music_kick_at(at, kv * velocity);
        const char s = snare[static_cast<size_t>(k) % ls];
        if (s == 'h')
            music_tom_at(at, 190.0, velocity);
        else if (s == 'm')
            music_tom_at(at, 140.0, velocity);
        else if (s == 'l')
            music_tom_at(at, 100.0, velocity);
        else if (music_hit_velocity(s) > 0.0)
            synth_snare(music_mix.data(), MUSIC_SAMPLES, at, 0.5 * music_hit_velocity(s) * velocity, 0.11,
                        &music_rng);
        const double hv = music_hit_velocity(hat[static_cast<size_t>(k) % lh]);
        if (hv > 0.0) synth_hat(music_mix.data(), MUSIC_SAMPLES, at, 0.5 * hv * velocity, 0.028, &music_rng);
        const double ov = music_hit_velocity(open[static_cast<size_t>(k) % lo]);
        if (ov > 0.0) synth_hat(music_mix.data(), MUSIC_SAMPLES, at, 0.4 * ov * velocity, 0.15, &music_rng);
    }
}

// ---- The piece ----
// Common drum lines.
const char *const FOUR = "x...x...x...x...";
const char *const BACKBEAT = "....x.......x...";
const char *const NONE = "................";
const char *const HATS = "gg.ggg.ggg.ggg.g";
const char *const OFFBEAT = "..o...o...o...o.";

// 0 to 20.2 s, under the title images and the opening texts, in A minor. Each title change
// gets its accent; the pulse grows from nothing to the four-to-the-floor of the drop.
void music_intro() {
    // 0 s: the first image fades in: a boom, a wash, the pad opens and a pluck falls.
    Grid g0 = music_grid(0, EMBLEM_DROP_FRAME, 1);
    music_boom_at(0, 1.0);
    music_crash_at(0, 0.9);
    music_pad(g0, 0, "am", 0, 55, 0.9);
    music_melody(SUB, g0, 0, "a1 . . . . . . . . . . . . . . .", 0, 0.8, 1.0);
    music_chords(PLUCK, g0, 0, "am", 0, "HF8T5--3---1----", 57, 0.7);

    // 2.316667 s: the second image drops in: a falling zap and a low tom.
    Grid g1 = music_grid(EMBLEM_DROP_FRAME, first_text_frame(), 2);
    synth_zap(music_mix.data(), MUSIC_SAMPLES, music_at(g1, 0), 0.2, 2600.0, 70.0, 0.5);
    music_tom_at(music_at(g1, 0), 90.0, 1.0);
    music_pad(g1, 0, "f g", 0, 55, 0.9);
    music_melody(SUB, g1, 0, "f1 . . . . . . . . . . . . . . . | g1 . . . . . . . . . . . . . . .", 0, 0.8,
                 1.0);
    music_chords(CHIP, g1, 0, "f g", 0, "x..x..x.x..x..x.", 65, 0.5);

    // 6.316667 s: the first text: the bass and the arpeggio come in.
    Grid g2 = music_grid(first_text_frame(), SECOND_TEXT_FRAME, 3);
    music_boom_at(music_at(g2, 0), 0.9);
    music_crash_at(music_at(g2, 0), 0.8);
    music_pad(g2, 0, "am f g", 0, 55, 1.0);
    music_chords(BASS, g2, 0, "am f g", 0, "r.......o...r...", 33, 0.8);
    music_chords(PLUCK, g2, 0, "am f g", 0, "1358T8531358T853", 57, 0.75);
    music_drums(g2, 0, 3, "x...............", NONE, "..o...o...o...o.", NONE, 0.6);

    // 12.2 s: the second text: four to the floor, still held back.
    Grid g3 = music_grid(SECOND_TEXT_FRAME, THIRD_TEXT_FRAME, 2);
    music_crash_at(music_at(g3, 0), 0.8);
    music_pad(g3, 0, "am f", 0, 55, 1.0);
    music_chords(BASS, g3, 0, "am f", 0, "r.o.r.o.r.o.r.o.", 33, 0.8);
    music_chords(CHIP, g3, 0, "am f", 0, "x..x..x.x..x..x.", 65, 0.65);
    music_chords(PLUCK, g3, 0, "am f", 0, "1358T8531358T853", 57, 0.55);
    music_drums(g3, 0, 2, FOUR, NONE, "g.o.g.o.g.o.g.o.", NONE, 0.7);

    // 16.2 s: the third text: the build, a roll and a swell into the drop.
    Grid g4 = music_grid(THIRD_TEXT_FRAME, entry_start_frame(EffectKind::VOXEL), 2);
    music_crash_at(music_at(g4, 0), 0.8);
    music_pad(g4, 0, "c e", 0, 55, 1.0);
    music_chords(BASS, g4, 0, "c e", 0, "rorororororororo", 33, 0.85);
    music_chords(CHIP, g4, 0, "c e", 0, "x.xx.xx.x.xx.xx.", 65, 0.75);
    music_drums(g4, 0, 1, FOUR, "g...g...g.g.g.g.", "g.o.g.o.g.o.g.o.", NONE, 0.8);
    music_drums(g4, 1, 1, "x...x...x.x.x...", "o.o.o.o.oooxxxx.", "gogogogogogogo..", NONE, 0.9);
    synth_riser(music_mix.data(), MUSIC_SAMPLES, music_at(g4, 0), music_at(g4, 32), 0.5, &music_rng);
}

// The main theme in A minor over Am F C G, with the dominant in the fifth bar.
const char *const THEME_A = "a5 . . e5 . . a5 . c6 . b5 . a5 . e5 . |"
                            "f5 . . c5 . . f5 . a5 . g5 . f5 . e5 . |"
                            "e5 . . g5 . . c6 . e6 . d6 . c6 . g5 . |"
                            "d6 . . . . . b5 . g5 . a5 . b5 . d6 . |"
                            "e6! . . . . . . . b5 . g#5 . e5 . - .";

// The accent on every section's first beat.
void music_section_accent(const Grid &g, double velocity) {
    music_crash_at(music_at(g, 0), velocity);
}

// 20.2 s, Voxel and IFS: the drop. The groove alone: drums, octave bass, tracker arpeggios.
void music_groove() {
    Grid g = music_grid(entry_start_frame(EffectKind::VOXEL), entry_end_frame(EffectKind::VOXEL), 5);
    music_section_accent(g, 1.0);
    music_drums(g, 0, 4, FOUR, BACKBEAT, HATS, OFFBEAT, 1.0);
    music_drums(g, 4, 1, FOUR, "....x...h.m.lxxx", HATS, NONE, 1.0);
    music_chords(BASS, g, 0, "am f c g e", 0, "r.o.r.o.r.o.r.oo", 33, 1.0);
    music_chords(CHIP, g, 0, "am f c g e", 0, "x..x..x.x..x..x.", 65, 0.9);
    music_stabs(g, 0, "am f c g e", 0, "..x.....", 60, 0.5);
}

// 30.05 s, Objects and Particles: the theme on the square lead, with the pad behind it.
void music_theme() {
    Grid g = music_grid(entry_start_frame(EffectKind::OBJECTS), entry_end_frame(EffectKind::OBJECTS), 5);
    music_section_accent(g, 1.0);
    music_drums(g, 0, 4, FOUR, BACKBEAT, "gogogogogogogogo", OFFBEAT, 1.0);
    music_drums(g, 4, 1, FOUR, "....x.......oxxx", HATS, NONE, 1.0);
    music_chords(BASS, g, 0, "am f c g e", 0, "r.orr.o.r.orr.oo", 33, 1.0);
    music_chords(CHIP, g, 0, "am f c g e", 0, "x.x.x.x.x.x.x.x.", 65, 0.6);
    music_pad(g, 0, "am f c g e", 0, 55, 0.9);
    music_melody(LEAD, g, 0, THEME_A, 0, 1.0);
}

// 40.133333 s, Nebula and Fire clouds: the breakdown in D minor, half time, the soft lead.
void music_breakdown() {
    Grid g = music_grid(entry_start_frame(EffectKind::NEBULA), entry_end_frame(EffectKind::NEBULA), 5);
    music_section_accent(g, 0.8);
    music_boom_at(music_at(g, 0), 0.8);
    music_drums(g, 0, 4, "x.........x.....", "........x.......", "..o...o...o...o.", NONE, 0.85);
    music_drums(g, 4, 1, "x.........x.....", "........o.ooxxxx", "..o...o...o...o.", NONE, 0.9);
    music_chords(SUB, g, 0, "dm a# c f a", 0, "r...............", 38, 0.9, 0.98);
    music_pad(g, 0, "dm a# c f a", 0, 57, 1.1);
    music_chords(PLUCK, g, 0, "dm a# c f a", 0, "1358T8F8T85358T8", 62, 0.8);
    music_melody(SOFT_LEAD, g, 0,
                 "d6 . . . . . . . a5 . . . f5 . . . |"
                 "d6 . . . . . . . c6 . . . a#5 . . . |"
                 "c6 . . . . . . . g5 . . . e5 . . . |"
                 "f5 . . . a5 . . . c6 . . . f6 . . . |"
                 "e6 . . . . . . . c#6 . . . . . . .",
                 0, 1.0, 0.95);
}

// 50.15 s, Dice and Flare: back in A minor on the falling progression, breakbeat, saw lead.
void music_second_theme() {
    Grid g = music_grid(entry_start_frame(EffectKind::DICE), entry_end_frame(EffectKind::DICE), 5);
    music_section_accent(g, 1.0);
    music_drums(g, 0, 4, "x.....x...x.....", "....x..g.g..x..g", "gogogogogogogogo", NONE, 1.0);
    music_drums(g, 4, 1, "x.....x...x.....", "....x...x.x.xxxx", "gogogogogogogogo", NONE, 1.0);
    music_chords(BASS, g, 0, "am g f e e", 0, "r..r..o.r..r.5.o", 33, 1.0);
    music_stabs(g, 0, "am g f e e", 0, "..x...x...x..x..", 60, 0.8);
    music_melody(SAW_LEAD, g, 0,
                 "c6 . . . b5 . a5 . . . e5 . a5 . b5 . |"
                 "d6 . . . c6 . b5 . . . g5 . b5 . d6 . |"
                 "c6 . . . a5 . f5 . . . a5 . c6 . f6 . |"
                 "e6 . . . . . d6 . c6 . b5 . g#5 . b5 . |"
                 "e6! . . . . . . . . . . . - . . .",
                 0, 1.0);
}

// 60.2 s, Sky and Polar voxel: E minor, a squelching resonant bassline that opens bar by bar.
void music_acid() {
    Grid g = music_grid(entry_start_frame(EffectKind::SKY), entry_end_frame(EffectKind::SKY), 5);
    music_section_accent(g, 1.0);
    music_drums(g, 0, 4, FOUR, BACKBEAT, "g.g.g.g.g.g.g.g.", OFFBEAT, 1.0);
    music_drums(g, 4, 1, FOUR, "....x...x.x.xxxx", "g.g.g.g.g.g.g.g.", OFFBEAT, 1.0);
    const char *const riff = "e2! e2 e3~ e2 . g2 e2 d3~ e2 e2! b2 . e2 a2~ g2 e3! |";
    static const double bright[5] = {0.35, 0.6, 0.9, 1.25, 1.6};
    for (int32_t bar = 0; bar < 3; ++bar) music_melody(ACID, g, bar, riff, 0, 1.0, 0.8, bright[bar]);
    music_melody(ACID, g, 3, "c2! c2 c3~ c2 . e2 c2 g2~ c2 c2! g2 . c2 d2~ e2 c3!", 0, 1.0, 0.8, bright[3]);
    music_melody(ACID, g, 4, "d2! d2 d3~ d2 . f#2 d2 a2~ d2 d2! a2 . d3! c3~ a2 f#2", 0, 1.0, 0.8, bright[4]);
    music_pad(g, 0, "em em em c d", 0, 55, 0.8);
    music_chords(PLUCK, g, 0, "em em em c d", 0, "X..X..X.", 64, 0.5);
}

// 70.066667 s, Room and Glenz: G minor, the tracker arpeggios in front with a running melody.
void music_chip() {
    Grid g = music_grid(entry_start_frame(EffectKind::ROOM), entry_end_frame(EffectKind::ROOM), 5);
    music_section_accent(g, 1.0);
    music_drums(g, 0, 4, FOUR, BACKBEAT, "x.ox.ox.x.ox.ox.", NONE, 0.95);
    music_drums(g, 4, 1, FOUR, "....x...hhmmllxx", "x.ox.ox.x.ox.ox.", NONE, 1.0);
    music_chords(BASS, g, 0, "gm d# f gm d", 0, "r.o.r.o.r.o.r.o.", 31, 1.0);
    music_chords(CHIP, g, 0, "gm d# f gm d", 0, "XxXxXxXxXxXxXxXx", 67, 0.8);
    music_melody(LEAD, g, 0,
                 "g5 . a#5 . d6 . g6 . f6 . d6 . a#5 . d6 . |"
                 "d#6 . . . a#5 . g5 . d#5 . g5 . a#5 . g5 . |"
                 "f5 . a5 . c6 . f6 . d#6 . c6 . a5 . c6 . |"
                 "d6 . . . . . a#5 . g5 . . . d6 . . . |"
                 "f#6! . . . . . d6 . a5 . f#5 . d5 . - .",
                 0, 0.9, 0.8);
}

// 80.216667 s, Lamp room and Tunnel: A minor without drums, then the build, turning to F sharp
// major, the dominant of the climax.
void music_build() {
    Grid g = music_grid(entry_start_frame(EffectKind::LAMP_ROOM), entry_end_frame(EffectKind::LAMP_ROOM), 5);
    music_section_accent(g, 0.9);
    music_boom_at(music_at(g, 0), 0.9);
    music_pad(g, 0, "am f c g f#", 0, 57, 1.2);
    music_chords(SUB, g, 0, "am f c g f#", 0, "r...............", 33, 0.9, 0.98);
    music_chords(PLUCK, g, 0, "am f c g f#", 0, "1358T8531358T853", 57, 0.8);
    music_drums(g, 0, 3, NONE, NONE, "..g...g...g...g.", NONE, 1.0);
    music_drums(g, 3, 1, FOUR, "o...o...o...o.o.", "g.o.g.o.g.o.g.o.", NONE, 0.9);
    music_drums(g, 4, 1, "x...x...x...x...", "ooooooooxxxxxxxx", "gogogogogogogo..", NONE, 1.0);
    music_chords(CHIP, g, 3, "g f#", 0, "XxXxXxXxXxXxXxXx", 67, 0.8);
    music_chords(BASS, g, 3, "g f#", 0, "rorororororororo", 31, 0.9);
    synth_riser(music_mix.data(), MUSIC_SAMPLES, music_at(g, 48), music_at(g, 80), 0.55, &music_rng);
}

// 90.183333 s, Sphere and Leaf tunnel: the climax, the theme a tone higher in B minor with
// everything playing.
void music_climax() {
    Grid g = music_grid(entry_start_frame(EffectKind::SPHERE), entry_end_frame(EffectKind::SPHERE), 5);
    music_section_accent(g, 1.0);
    music_drums(g, 0, 4, FOUR, BACKBEAT, "gogogogogogogogo", OFFBEAT, 1.0);
    music_drums(g, 4, 1, FOUR, "....x...x.x.xxxx", "gogogogogogogogo", NONE, 1.0);
    music_chords(BASS, g, 0, "am f c g e", 2, "r.orr.o.r.orr.oo", 33, 1.0);
    music_chords(CHIP, g, 0, "am f c g e", 2, "x.x.x.x.x.x.x.x.", 65, 0.7);
    music_pad(g, 0, "am f c g e", 2, 57, 1.0);
    music_stabs(g, 0, "am f c g e", 2, "..x.....", 60, 0.5);
    music_melody(LEAD, g, 0, THEME_A, 2, 1.0);
    music_melody(SAW_LEAD, g, 0, THEME_A, 2 - 12, 0.7);
}

// 100.083333 s to the end, under the closing texts: home in A minor, the theme once more on the
// soft lead, the drums leaving, the last chord fading out by 124.75 s.
void music_outro() {
    Grid g = music_grid(entry_start_frame(EffectKind::TWISTER), SEE_YOU_TEXT_FRAME, 6);
    music_section_accent(g, 1.0);
    music_drums(g, 0, 4, FOUR, "....o.......o...", "g.o.g.o.g.o.g.o.", NONE, 0.9);
    music_drums(g, 4, 2, NONE, NONE, "..g...g...g...g.", NONE, 0.8);
    music_chords(BASS, g, 0, "am f c g e am", 0, "r.o.r.o.r.o.r.o.", 33, 0.8);
    music_chords(CHIP, g, 0, "am f c g e am", 0, "x..x..x.x..x..x.", 65, 0.6);
    music_pad(g, 0, "am f c g e am", 0, 55, 1.0);
    music_melody(SOFT_LEAD, g, 0, THEME_A, 0, 0.9);

    // 112.333333 s, the second closing text: only the pad, the plucks and the low notes.
    Grid g2 = music_grid(SEE_YOU_TEXT_FRAME, LAST_TEXT_FRAME, 4);
    music_boom_at(music_at(g2, 0), 0.5);
    music_crash_at(music_at(g2, 0), 0.8);
    music_pad(g2, 0, "am f c g", 0, 55, 1.0);
    music_chords(SUB, g2, 0, "am f c g", 0, "r...............", 33, 0.8, 0.98);
    music_chords(PLUCK, g2, 0, "am f c g", 0, "1358T8531358T853", 57, 0.6);

    // 120.75 s, the last text: the final chord, fading with the show.
    Grid g3 = music_grid(LAST_TEXT_FRAME, SHOW_END, 1);
    music_boom_at(music_at(g3, 0), 0.6);
    music_crash_at(music_at(g3, 0), 0.4);
    music_pad(g3, 0, "am", 0, 55, 1.0);
    music_melody(SUB, g3, 0, "a1 . . . . . . . . . . . . . . .", 0, 0.8, 1.0);
    music_chords(PLUCK, g3, 0, "am", 0, "1358T8H---------", 57, 0.5);
}

// The gain of the whole mix at a sample: 1 until the last text has stood a moment, then a
// smooth fall to nothing at the end of the show.
double music_fade(int32_t s) {
    const int32_t from = music_sample_of(FINAL_FADE_FRAME); // 121.5 s
    const int32_t to = music_sample_of(SHOW_END);
    if (s < from) return 1.0;
    if (s >= to) return 0.0;
    const double x = static_cast<double>(to - s) / (to - from);
    return x * x * (3.0 - 2.0 * x);
}

} // namespace

Bytes bake_music() {
    music_mix.assign(MUSIC_SAMPLES, 0.0);
    music_send.assign(MUSIC_SAMPLES, 0.0);
    music_rng.state = 0x5CA1D0121E5EEDULL;
    for (std::vector<SynthNote> &part : music_parts) part.clear();

    music_intro();
    music_groove();
    music_theme();
    music_breakdown();
    music_second_theme();
    music_acid();
    music_chip();
    music_build();
    music_climax();
    music_outro();

    for (int32_t p = 0; p < PART_COUNT; ++p) {
        std::vector<double> &bus = music_echoed(p) ? music_send : music_mix;
        synth_line(music_patches[p], music_parts[p].data(), static_cast<int32_t>(music_parts[p].size()),
                   bus.data(), MUSIC_SAMPLES);
    }
    // The echoed parts play dry too.
    for (int32_t s = 0; s < MUSIC_SAMPLES; ++s)
        music_mix[static_cast<size_t>(s)] += music_send[static_cast<size_t>(s)];
    synth_echo(music_send.data(), music_mix.data(), MUSIC_SAMPLES, ECHO_DELAY, 0.35, 0.3);

    // Headroom: the loudest moment of the whole piece reaches 0.9 of full scale.
    const int32_t end = music_sample_of(SHOW_END);
    double peak = 0.0;
    for (int32_t s = 0; s < end; ++s) {
        double v = music_mix[static_cast<size_t>(s)] * music_fade(s);
        music_mix[static_cast<size_t>(s)] = v;
        if (v > peak) peak = v;
        if (-v > peak) peak = -v;
    }
    const double scale = peak > 0.0 ? 0.9 * 127.0 / peak : 0.0;

    // Eight bits with triangular dither from the seeded generator; silence after the show.
    Bytes out(MUSIC_SAMPLES, 0x80);
    SynthRng dither = {0xD17E5EEDULL};
    for (int32_t s = 0; s < end; ++s) {
        double v =
            128.0 + music_mix[static_cast<size_t>(s)] * scale + synth_random(&dither) - synth_random(&dither);
        int32_t q = static_cast<int32_t>(v + 0.5 >= 0.0 ? v + 0.5 : 0.0);
        out[static_cast<size_t>(s)] = static_cast<uint8_t>(q > 255 ? 255 : q);
    }
    std::vector<double>().swap(music_mix);
    std::vector<double>().swap(music_send);
    return out;
}
BAKE_CHUNK(MUSIC_CHUNK, bake_music);
