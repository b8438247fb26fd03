// The streaming soundtrack player: the ring kept ahead of the output, and the audio clock.
#include "devices/sound.h"
#include "archive/archive.h"
#include "devices/sound_device.h"
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t RING_MASK = SOUND_RING_SIZE - 1;
// Magnitudes saturate here: the int32 minimum is one further from zero than the maximum.
constexpr int64_t NUMBER_LIMIT = int64_t{INT32_MAX} + 1;

// The output and the ring it plays. The ring is static: it stays put while the output reads it.
const SoundDevice *sound_device = nullptr;
bool sound_device_open = false;
uint8_t sound_ring[SOUND_RING_SIZE];
uint8_t sound_staging[SOUND_PIECE];

// The soundtrack: its length at detection, and the whole of it when it fits in memory.
int32_t sound_music_length = 0;
uint8_t *sound_music_memory = nullptr;

// Playback. written and played are counts since the start, compared through their difference so
// that the 32-bit wrap does no harm.
int32_t sound_source_position = 0;
uint32_t sound_written = 0;
uint32_t sound_played = 0;
// The soundtrack sample the output's count 0 stands for: 0 from a start, elsewhere after a seek.
int32_t sound_first_sample = 0;
bool sound_playing = false;
bool sound_paused = false;
bool sound_started = false;

// True when count a lies after count b.
bool sound_after(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

// Reads the number after a field letter: an optional sign, then digits of the base, saturating.
const char *sound_parse_number(const char *p, int32_t base, int32_t *out) {
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (;; ++p) {
        int32_t digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        value = value * base + digit;
        if (value > NUMBER_LIMIT) value = NUMBER_LIMIT;
    }
    *out = static_cast<int32_t>(negative ? -value : value < INT32_MAX ? value : INT32_MAX);
    return p;
}

// Copies under the output's lock, so that it never reads a half-written block.
void sound_ring_copy(uint32_t offset, const uint8_t *source, int32_t n) {
    sound_device->lock();
    std::memcpy(sound_ring + offset, source, static_cast<size_t>(n));
    sound_device->unlock();
}

void sound_ring_silence(uint32_t offset, int32_t n) {
    sound_device->lock();
    std::memset(sound_ring + offset, SOUND_SILENCE, static_cast<size_t>(n));
    sound_device->unlock();
}

// Writes the soundtrack into the ring until written reaches target, in pieces that stop at the
// ring's end and at SOUND_PIECE bytes. What the soundtrack cannot deliver (its end, a failed read)
// becomes silence.
void sound_fill_ring(uint32_t target) {
    while (sound_after(target, sound_written)) {
        uint32_t offset = sound_written & RING_MASK;
        int32_t n = static_cast<int32_t>(target - sound_written);
        if (n > static_cast<int32_t>(SOUND_RING_SIZE - offset))
            n = static_cast<int32_t>(SOUND_RING_SIZE - offset);
        if (n > SOUND_PIECE) n = SOUND_PIECE;
        int32_t delivered = 0;
        if (sound_source_position < sound_music_length) {
            if (n > sound_music_length - sound_source_position)
                n = sound_music_length - sound_source_position;
            if (sound_music_memory) {
                sound_ring_copy(offset, sound_music_memory + sound_source_position, n);
                delivered = n;
            } else {
                delivered = chunk_read(MUSIC_CHUNK, sound_source_position, sound_staging, n);
                if (delivered > 0)
                    sound_ring_copy(offset, sound_staging, delivered);
                else
                    delivered = 0;
            }
        }
        if (delivered == 0) {
            sound_ring_silence(offset, n);
            delivered = n;
        }
        // Past the end the position no longer matters; it stays there.
        if (sound_source_position < sound_music_length) sound_source_position += delivered;
        sound_written += static_cast<uint32_t>(delivered);
    }
}

// Catches up with the output: takes its played count, and keeps the lead written ahead of it.
void sound_update_playback() {
    if (!sound_playing) return;
    sound_played = sound_device->played();
    // The ring ran dry: what was not written in time is lost, and the soundtrack goes on from
    // where it stood, behind the clock by the gap.
    if (sound_after(sound_played, sound_written)) sound_written = sound_played;
    uint32_t target = sound_played + static_cast<uint32_t>(SOUND_LEAD);
    if (sound_music_memory || target - sound_written >= static_cast<uint32_t>(SOUND_STREAM_TOP_UP))
        sound_fill_ring(target);
}

void sound_stop_playback() {
    if (!sound_playing) return;
    sound_device->stop();
    sound_playing = false;
    sound_paused = false;
}

void sound_start_playback(int32_t first_sample) {
    sound_first_sample = first_sample;
    sound_source_position = first_sample;
    sound_ring_silence(0, SOUND_RING_SIZE);
    sound_written = 0;
    sound_played = 0;
    sound_fill_ring(static_cast<uint32_t>(SOUND_LEAD));
    sound_device->start();
    sound_playing = true;
    sound_paused = false;
}

// Loads the whole soundtrack when the file holds all of it and memory allows; otherwise it streams.
void sound_load_music() {
    if (sound_music_memory) return;
    if (chunk_stored_length(MUSIC_CHUNK) < sound_music_length) return;
    // A soundtrack far longer than any show is streamed rather than held in memory.
    if (sound_music_length > SOUND_MAX_IN_MEMORY) return;
    uint8_t *block = static_cast<uint8_t *>(std::malloc(sound_music_length > 0 ? sound_music_length : 1));
    if (!block) return;
    if (chunk_read(MUSIC_CHUNK, 0, block, sound_music_length) != sound_music_length) {
        std::free(block);
        return;
    }
    sound_music_memory = block;
}

} // namespace

bool parse_blaster(const char *text, BlasterSettings *out) {
    BlasterSettings s = {0x220, 5, 1};
    const char *p = text ? text : "";
    while (*p) {
        char c = *p++;
        if (c == 'A' || c == 'a')
            p = sound_parse_number(p, 16, &s.base_port);
        else if (c == 'I' || c == 'i')
            p = sound_parse_number(p, 10, &s.irq);
        else if (c == 'D' || c == 'd')
            p = sound_parse_number(p, 10, &s.dma);
    }
    *out = s;
    return s.dma >= 0 && s.dma <= 3;
}

void sound_select_device(const SoundDevice *device) {
    sound_device = device;
}

bool sound_detect() {
    if (sound_started) sound_stop();
    if (sound_device_open) {
        sound_device->close();
        sound_device_open = false;
    }
    std::free(sound_music_memory);
    sound_music_memory = nullptr;
    sound_written = sound_played = 0;

    sound_music_length = chunk_length(MUSIC_CHUNK);
    if (sound_music_length <= 0) return false;
    if (const char *blaster = std::getenv("BLASTER")) {
        BlasterSettings settings;
        if (!parse_blaster(blaster, &settings)) return false;
    }
    if (!sound_device) return false;
    sound_device_open = sound_device->open(sound_ring, SOUND_RING_SIZE, SOUND_OUTPUT_RATE);
    return sound_device_open;
}

const char *sound_driver_name() {
    return sound_device_open ? sound_device->name() : "none";
}

void sound_start() {
    if (!sound_device_open) return;
    if (sound_started) sound_stop_playback();
    sound_load_music();
    sound_start_playback(0);
    sound_started = true;
}

void sound_seek(int32_t sample) {
    if (!sound_device_open || !sound_started) return;
    const bool paused = sound_paused;
    sound_stop_playback();
    sound_start_playback(sample < 0 ? 0 : sample);
    if (paused) sound_pause(1);
}

double sound_clock() {
    sound_update_playback();
    return (static_cast<double>(sound_first_sample) + static_cast<double>(sound_played)) / SOUND_RATE;
}

void sound_pause(int pause) {
    bool p = pause != 0;
    if (!sound_playing || p == sound_paused) return;
    if (p)
        sound_device->halt();
    else
        sound_device->resume();
    sound_paused = p;
}

int sound_in_memory() {
    return sound_music_memory ? 1 : 0;
}

void sound_stop() {
    if (sound_started) sound_stop_playback();
    sound_started = false;
    if (sound_device_open) {
        sound_device->close();
        sound_device_open = false;
    }
}
