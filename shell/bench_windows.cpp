// The benchmark windows: where each starts, checked against the script, and the label that names
// what the script shows there.
#include "pipeline/timeline.h"
#include "shell/tools.h"
#include <string>
#include <vector>

namespace {

// What a window measures; its label follows from it and the script.
enum BenchShows {
    TITLES,             // "titles": the title sequence, before the first entries
    BOTH_TRACKS,        // "A + B": an entry of each track after their crossfades
    BOTH_CROSSFADES,    // "crossfades (4 fx)": both tracks crossfading, four effects a frame
    TRACK_A_CROSSFADE,  // "xfade A0>A": track A crossfading, the closing texts on track B
    TRACK_A_AND_TITLES, // "A + titles": track A after its crossfade, the closing texts on track B
};
constexpr struct {
    double time; // demo seconds
    BenchShows shows;
} BENCH_WINDOW_TABLE[] = {
    {3.0, TITLES},       {21.0, BOTH_TRACKS}, {30.1, BOTH_CROSSFADES},    {32.0, BOTH_TRACKS},
    {42.0, BOTH_TRACKS}, {52.0, BOTH_TRACKS}, {62.0, BOTH_TRACKS},        {72.0, BOTH_TRACKS},
    {82.0, BOTH_TRACKS}, {92.0, BOTH_TRACKS}, {100.1, TRACK_A_CROSSFADE}, {103.0, TRACK_A_AND_TITLES},
};
static_assert(sizeof BENCH_WINDOW_TABLE / sizeof BENCH_WINDOW_TABLE[0] == BENCH_WINDOWS);

// The entry of a track shown at t (its first before the track starts).
constexpr const TimelineEntry *entry_at(const TimelineEntry *track, int count, double t) {
    for (int i = count - 1; i >= 1; --i)
        if (t >= track[i].start) return &track[i];
    return &track[0];
}
constexpr bool crossfading(const TimelineEntry *track, const TimelineEntry *e, double t) {
    return e != track && t - e->start < e->fade;
}
constexpr bool track_b_ended(double t) {
    const TimelineEntry &last = TRACK_B[TRACK_B_COUNT - 1];
    return t >= last.start + last.duration;
}

// True when the script shows at t what a window of kind shows measures.
constexpr bool shows_at(BenchShows shows, double t) {
    const TimelineEntry *a = entry_at(TRACK_A, TRACK_A_COUNT, t);
    const TimelineEntry *b = entry_at(TRACK_B, TRACK_B_COUNT, t);
    const bool started = t >= TRACK_A[0].start, a_fading = crossfading(TRACK_A, a, t);
    const bool b_fading = crossfading(TRACK_B, b, t), b_ended = track_b_ended(t);
    switch (shows) {
    case TITLES:
        return !started;
    case BOTH_TRACKS:
        return started && !a_fading && !b_fading && !b_ended;
    case BOTH_CROSSFADES:
        return started && a_fading && b_fading && !b_ended;
    case TRACK_A_CROSSFADE:
        return started && a_fading && b_ended;
    case TRACK_A_AND_TITLES:
        return started && !a_fading && b_ended;
    }
    return false;
}

constexpr bool bench_windows_fit_the_script() {
    for (const auto &w : BENCH_WINDOW_TABLE)
        if (!shows_at(w.shows, w.time)) return false;
    return true;
}
static_assert(bench_windows_fit_the_script(),
              "shell/bench_windows.cpp: a benchmark window's time no longer shows what it measures: move "
              "it in BENCH_WINDOW_TABLE");

// The window's label, with the scene names of the effects the script shows at its time.
std::string bench_label_of(int w) {
    const double t = BENCH_WINDOW_TABLE[w].time;
    const TimelineEntry *a = entry_at(TRACK_A, TRACK_A_COUNT, t);
    const TimelineEntry *b = entry_at(TRACK_B, TRACK_B_COUNT, t);
    switch (BENCH_WINDOW_TABLE[w].shows) {
    case TITLES:
        return "titles";
    case BOTH_TRACKS:
        return std::string(effect_scene_name(a->kind)) + " + " + effect_scene_name(b->kind);
    case BOTH_CROSSFADES:
        return "crossfades (4 fx)";
    case TRACK_A_CROSSFADE:
        // A crossfading entry is never its track's first: a - 1 is the one it replaces.
        return std::string("xfade ") + effect_scene_name((a - 1)->kind) + ">" + effect_scene_name(a->kind);
    case TRACK_A_AND_TITLES:
        return std::string(effect_scene_name(a->kind)) + " + titles";
    }
    return "?";
}

} // namespace

double bench_time(int window) {
    return BENCH_WINDOW_TABLE[window].time;
}

const char *bench_label(int window) {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> all;
        for (int w = 0; w < BENCH_WINDOWS; ++w) all.push_back(bench_label_of(w));
        return all;
    }();
    return labels[static_cast<size_t>(window)].c_str();
}
