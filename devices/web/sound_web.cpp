// The browser's audio output: Web Audio plays the player's ring and reports what it has played.
#include "devices/platform.h"
#include "devices/web/web_page.h"

namespace {

bool web_open(const uint8_t *ring, int32_t ring_size, int32_t rate) {
    return web_audio_open(ring, ring_size, rate) != 0;
}

const char *web_name() {
    return "Web Audio";
}

uint32_t web_played() {
    // The count wraps at 32 bits as a DMA count would; the player compares differences.
    return static_cast<uint32_t>(static_cast<uint64_t>(web_audio_played()));
}

// The page runs in one thread: the audio callback never runs while the player writes.
void web_lock() {}
void web_unlock() {}

const SoundDevice WEB_SOUND = {web_open,       web_name,   web_audio_start, web_audio_halt, web_audio_resume,
                               web_audio_stop, web_played, web_lock,        web_unlock,     web_audio_close};

} // namespace

const SoundDevice *platform_sound_device() {
    return &WEB_SOUND;
}
