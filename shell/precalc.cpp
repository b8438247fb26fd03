// The start-up precalculation: the titles' tables at once, then the effects' in their fixed order,
// on helper threads where the build has them.
#include "shell/precalc.h"
#include "shell/precalc_internal.h"
#include "archive/archive.h"
#include "archive/fatal.h"
#include "pipeline/quantizer.h"
#include "pipeline/titles.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(SKALDO_THREADS)
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#endif

namespace {

// Everything the titles draw from, and the quantizer.
void build_first_tables() {
    build_shared_tables();
    load_text_sprites();
    load_title_assets();
    build_dither_tables();
}

void release_precalc_chunks(const Effect *const *effects, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (const char *name : effects[i]->precalc_only_chunks)
            if (name) chunk_free(name);
    startup_trace("tables-built");
}

} // namespace

void startup_trace(const char *what) {
#if defined(SKALDO_STARTUP_TRACE)
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The calling thread's own CPU time as well: on a busy machine the wall clock says little.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "startup-trace: %s %lld %lld\n", what, static_cast<long long>(ns.count()),
                 static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
#else
    (void)what;
#endif
}

#if !defined(SKALDO_THREADS)

// One thread: every step here, in order, as the program has always run them.
void precalc_start_effects(const Effect *const *effects, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (effects[i]->precalc) effects[i]->precalc();
    release_precalc_chunks(effects, count);
}

void precalc_wait(const Effect *) {}
void precalc_wait_all() {}
void precalc_poll() {}
void precalc_finish() {}

#else

namespace {

// A step is an effect's precalculation; the release of the chunks follows the last of them and
// counts as step EFFECT_KIND_COUNT, after every effect's. Before the first run every step counts
// as done, so that waiting costs nothing where nothing was started.
enum class StepState { DONE, PENDING, RUNNING, FAILED };
constexpr int MAX_STEPS = EFFECT_KIND_COUNT;
constexpr int RELEASE = MAX_STEPS;
constexpr int FAILURE_LINE = 128;

struct Step {
    const Effect *effect;
    StepState state;
    char failure[FAILURE_LINE]; // the fatal line of a failed step
};

// Shared by the helpers and the thread that started the run, under run_lock. The steps' effects
// and the run's table are set before any helper starts and change only between runs, so a step
// may read them without it.
std::mutex run_lock;
std::condition_variable step_ended;
Step steps[MAX_STEPS + 1];                  // the effects' steps, then the release at RELEASE
int step_count = 0;                         // effects with a precalculation in this run
const Effect *const *run_effects = nullptr; // the run's table of effects, for the release
int32_t run_effect_count = 0;
int next_step = 0;         // the first effect step not begun
bool helpers_stop = false; // helpers begin no more steps

// Only the thread that starts runs touches these.
constexpr int MAX_HELPERS = 8;
std::thread helpers[MAX_HELPERS];
int helper_count = 0;
bool exit_hooked = false;

// How a step's fatal error leaves it: thrown out of the step, caught where the step was called.
struct StepFailure {
    char line[FAILURE_LINE];
};

void throw_step_failure(const char *line) {
    StepFailure f;
    std::snprintf(f.line, sizeof f.line, "%s", line);
    throw f;
}

// Runs step s (outside the lock) with its fatal errors caught; returns false with the line.
bool run_caught(int s, char *failure) {
    const FatalHandler before = set_thread_fatal_handler(throw_step_failure);
    bool ok = true;
    try {
        if (s == RELEASE)
            release_precalc_chunks(run_effects, run_effect_count);
        else
            steps[s].effect->precalc();
    } catch (const StepFailure &f) {
        std::memcpy(failure, f.line, FAILURE_LINE);
        ok = false;
    } catch (const std::bad_alloc &) {
        // A table that finds no memory fails its step like bad data, with the line of its own.
        std::snprintf(failure, FAILURE_LINE, "Not enough memory (%s tables).",
                      s == RELEASE ? "precalculation" : steps[s].effect->label);
        ok = false;
    }
    set_thread_fatal_handler(before);
    return ok;
}

// The step of effect in this run, or -1 when it has none.
int step_of(const Effect *effect) {
    for (int s = 0; s < step_count; ++s)
        if (steps[s].effect == effect) return s;
    return -1;
}

bool all_effect_steps_done() {
    for (int s = 0; s < step_count; ++s)
        if (steps[s].state != StepState::DONE) return false;
    return true;
}

// The first failed step in the fixed order (the release last), or -1.
int first_failure() {
    for (int s = 0; s < step_count; ++s)
        if (steps[s].state == StepState::FAILED) return s;
    return steps[RELEASE].state == StepState::FAILED ? RELEASE : -1;
}

// A failure is due once no step before it can fail any more: then it is the one a run of the
// steps one after another would have met first.
bool failure_due(int failed) {
    const int before = failed == RELEASE ? step_count : failed;
    for (int s = 0; s < before; ++s)
        if (steps[s].state == StepState::RUNNING) return false;
    return true;
}

// Runs step s, begun by this thread (hold is locked and stays so on return), records how it
// ended, and runs the release when it was the last effect step to end.
void run_step(std::unique_lock<std::mutex> &hold, int s) {
    for (;;) {
        steps[s].state = StepState::RUNNING;
        hold.unlock();
        char failure[FAILURE_LINE];
        const bool ok = run_caught(s, failure);
        hold.lock();
        steps[s].state = ok ? StepState::DONE : StepState::FAILED;
        if (!ok) std::memcpy(steps[s].failure, failure, FAILURE_LINE);
        step_ended.notify_all();
        if (s == RELEASE || !all_effect_steps_done() || steps[RELEASE].state != StepState::PENDING) return;
        s = RELEASE;
    }
}

// Begins the next effect step in the fixed order; -1 when none may begin (all begun, or a step
// failed and the run is over).
int begin_next_step() {
    if (next_step >= step_count || first_failure() >= 0) return -1;
    return next_step++;
}

void helper_main() {
    std::unique_lock<std::mutex> hold(run_lock);
    for (;;) {
        if (helpers_stop) return;
        const int s = begin_next_step();
        if (s < 0) return;
        run_step(hold, s);
    }
}

// Ends the program with the first failure once it is due. Called with hold locked and a failure
// recorded; never returns.
[[noreturn]] void report_failure(std::unique_lock<std::mutex> &hold) {
    int failed = first_failure();
    while (!failure_due(failed)) {
        step_ended.wait(hold);
        failed = first_failure();
    }
    char line[FAILURE_LINE];
    std::memcpy(line, steps[failed].failure, FAILURE_LINE);
    hold.unlock();
    // The exit runs alone: no helper is left inside a table or the archive.
    precalc_finish();
    fatal_line(line);
}

// Waits until done() holds, running the next steps here while begun_enough() does not.
template <typename Done, typename BegunEnough> void wait_until(Done done, BegunEnough begun_enough) {
    std::unique_lock<std::mutex> hold(run_lock);
    for (;;) {
        if (done()) return;
        if (first_failure() >= 0) report_failure(hold);
        if (!begun_enough()) {
            const int s = begin_next_step();
            if (s >= 0) {
                run_step(hold, s);
                continue;
            }
        }
        step_ended.wait(hold);
    }
}

} // namespace

void precalc_start_effects(const Effect *const *effects, int32_t count) {
    // A run before this one ends first: its steps write the same tables.
    precalc_wait_all();
    precalc_finish();
    {
        const std::lock_guard<std::mutex> hold(run_lock);
        run_effects = effects;
        run_effect_count = count;
        step_count = 0;
        for (int32_t i = 0; i < count && step_count < MAX_STEPS; ++i)
            if (effects[i]->precalc) steps[step_count++] = {effects[i], StepState::PENDING, {}};
        steps[RELEASE] = {nullptr, StepState::PENDING, {}};
        next_step = 0;
        helpers_stop = false;
    }
    if (!exit_hooked) {
        // Whatever ends the program, the helpers are out of the tables and the archive first.
        std::atexit(precalc_finish);
        exit_hooked = true;
    }
    // The calling thread keeps a core for the titles; it joins in whenever it waits.
    const unsigned cores = std::thread::hardware_concurrency();
    int wanted = cores > 1 ? static_cast<int>(cores) - 1 : 1;
    if (wanted > MAX_HELPERS) wanted = MAX_HELPERS;
    if (wanted > step_count) wanted = step_count;
    try {
        while (helper_count < wanted) {
            helpers[helper_count] = std::thread(helper_main);
            ++helper_count;
        }
    } catch (const std::system_error &) {
        // No threads to be had here: the steps run on this thread instead, all of them now, so
        // that the show never stops for them.
        if (helper_count == 0) precalc_wait_all();
    }
}

void precalc_wait(const Effect *effect) {
    int s;
    {
        const std::lock_guard<std::mutex> hold(run_lock);
        s = step_of(effect);
    }
    if (s < 0) return;
    wait_until([s] { return steps[s].state == StepState::DONE; },
               [s] { return steps[s].state != StepState::PENDING; });
}

void precalc_wait_all() {
    wait_until([] { return all_effect_steps_done() && steps[RELEASE].state == StepState::DONE; },
               [] { return next_step >= step_count; });
}

void precalc_poll() {
    std::unique_lock<std::mutex> hold(run_lock);
    const int failed = first_failure();
    if (failed >= 0 && failure_due(failed)) report_failure(hold);
}

void precalc_finish() {
    {
        const std::lock_guard<std::mutex> hold(run_lock);
        helpers_stop = true;
    }
    for (int i = 0; i < helper_count; ++i) helpers[i].join();
    helper_count = 0;
}

#endif

void precalc_start() {
    // A run before this one ends first: its steps may read the tables built here.
    precalc_wait_all();
    precalc_finish();
    build_first_tables();
    precalc_start_effects(EFFECTS, EFFECT_COUNT);
}
