// The SDL2 audio output: SDL's audio thread plays the player's ring, and the played count follows it.
#include "devices/platform.h"
#include "devices/quiet_stderr.h"
#include <SDL.h>

namespace {

// Samples per block handed to SDL: about 46 ms, short enough for a quick pause, long enough
// that a busy machine does not starve the audio thread.
constexpr int BLOCK_SAMPLES = 1024;

SDL_AudioDeviceID sdl_audio = 0;
const uint8_t *sdl_ring = nullptr;
uint32_t sdl_ring_mask = 0;
double sdl_ticks_per_sample = 1.0;
uint32_t sdl_block = BLOCK_SAMPLES;

// Shared with the audio thread, always under SDL's device lock (which the callback holds).
// consumed counts the bytes handed to SDL since the start. The last block was handed over at
// anchor_ticks beginning at sample anchor_count; it starts to sound when the block before it has
// played, one block later, and the played count is interpolated from there at the output's rate.
uint64_t sdl_consumed = 0;
uint64_t sdl_anchor_count = 0;
uint64_t sdl_anchor_ticks = 0;
bool sdl_anchored = false;
// The count handed out last (the clock never goes back), and the halt in progress.
uint64_t sdl_reported = 0;
bool sdl_halted = false;
uint64_t sdl_halt_ticks = 0;

void SDLCALL sdl_feed(void *, Uint8 *stream, int len) {
    sdl_anchor_count = sdl_consumed;
    sdl_anchor_ticks = SDL_GetPerformanceCounter();
    sdl_anchored = true;
    while (len > 0) {
        uint32_t offset = static_cast<uint32_t>(sdl_consumed) & sdl_ring_mask;
        uint32_t n = sdl_ring_mask + 1 - offset;
        if (n > static_cast<uint32_t>(len)) n = static_cast<uint32_t>(len);
        SDL_memcpy(stream, sdl_ring + offset, n);
        stream += n;
        len -= static_cast<int>(n);
        sdl_consumed += n;
    }
}

// The estimate of the sample now sounding, under the lock: never before the last count handed
// out, never past what SDL has taken.
uint64_t sdl_estimate(uint64_t now) {
    if (sdl_halted || !sdl_anchored) return sdl_reported;
    double since = static_cast<double>(static_cast<int64_t>(now - sdl_anchor_ticks)) / sdl_ticks_per_sample;
    double position = static_cast<double>(sdl_anchor_count) - static_cast<double>(sdl_block) + since;
    uint64_t count = position <= 0.0 ? 0 : static_cast<uint64_t>(position);
    if (count > sdl_consumed) count = sdl_consumed;
    if (count < sdl_reported) count = sdl_reported;
    sdl_reported = count;
    return count;
}

bool sdl_open(const uint8_t *ring, int32_t ring_size, int32_t rate) {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = BLOCK_SAMPLES;
    want.callback = sdl_feed;
    // No changes allowed: SDL converts to whatever the hardware takes, and the callback always
    // sees unsigned 8-bit mono at our rate.
    sdl_audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdl_audio == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sdl_ring = ring;
    sdl_ring_mask = static_cast<uint32_t>(ring_size - 1);
    sdl_block = have.samples > 0 ? have.samples : BLOCK_SAMPLES;
    sdl_ticks_per_sample = static_cast<double>(SDL_GetPerformanceFrequency()) / have.freq;
    return true;
}

const char *sdl_name() {
    const char *driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "sdl";
}

void sdl_start() {
    SDL_PauseAudioDevice(sdl_audio, 1);
    SDL_LockAudioDevice(sdl_audio);
    sdl_consumed = sdl_anchor_count = sdl_anchor_ticks = sdl_reported = 0;
    sdl_anchored = sdl_halted = false;
    SDL_UnlockAudioDevice(sdl_audio);
    SDL_PauseAudioDevice(sdl_audio, 0);
}

void sdl_halt() {
    // Paused first, so that no block is handed over after the count froze.
    SDL_PauseAudioDevice(sdl_audio, 1);
    SDL_LockAudioDevice(sdl_audio);
    uint64_t now = SDL_GetPerformanceCounter();
    sdl_estimate(now);
    sdl_halted = true;
    sdl_halt_ticks = now;
    SDL_UnlockAudioDevice(sdl_audio);
}

void sdl_resume() {
    SDL_LockAudioDevice(sdl_audio);
    // The halt takes no time on the output's count: the interpolation resumes where it stood.
    sdl_anchor_ticks += SDL_GetPerformanceCounter() - sdl_halt_ticks;
    sdl_halted = false;
    SDL_UnlockAudioDevice(sdl_audio);
    SDL_PauseAudioDevice(sdl_audio, 0);
}

void sdl_stop() {
    SDL_PauseAudioDevice(sdl_audio, 1);
}

uint32_t sdl_played() {
    SDL_LockAudioDevice(sdl_audio);
    uint64_t count = sdl_estimate(SDL_GetPerformanceCounter());
    SDL_UnlockAudioDevice(sdl_audio);
    return static_cast<uint32_t>(count);
}

void sdl_lock() {
    SDL_LockAudioDevice(sdl_audio);
}
void sdl_unlock() {
    SDL_UnlockAudioDevice(sdl_audio);
}

void sdl_close() {
    SDL_CloseAudioDevice(sdl_audio);
    sdl_audio = 0;
    sdl_ring = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const SoundDevice SDL_SOUND = {sdl_open, sdl_name,   sdl_start, sdl_halt,   sdl_resume,
                               sdl_stop, sdl_played, sdl_lock,  sdl_unlock, sdl_close};

} // namespace

const SoundDevice *platform_sound_device() {
    return &SDL_SOUND;
}
