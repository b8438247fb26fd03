// The audio output under the streaming player: it plays the player's ring the way a DMA engine does.
#pragma once
#include <cstdint>

// An output that, once started, plays the ring from offset 0 round and round on its own, and
// counts the samples that have actually left it. The player writes ahead into the ring and reads
// the count; nothing else passes between them.
struct SoundDevice {
    // Opens an output of unsigned 8-bit mono samples at rate Hz over the ring of ring_size bytes
    // (a power of two; the ring stays valid and in place until close). The output starts halted.
    // Returns false when no output can be had here.
    bool (*open)(const uint8_t *ring, int32_t ring_size, int32_t rate);
    // A short name of the output opened (valid while it is open).
    const char *(*name)();
    // Starts playing from ring offset 0 with the played count at 0 (also after an earlier start).
    void (*start)();
    // Halts the output; the played count stands still until resume.
    void (*halt)();
    // Continues after halt from where the output stood.
    void (*resume)();
    // Stops playing; start may follow.
    void (*stop)();
    // Samples played since the last start: never decreases until the next start, stands still
    // while halted, and never runs ahead of what the output has taken from the ring.
    uint32_t (*played)();
    // Keep the output from reading the ring while the player writes it (around each block copy).
    void (*lock)();
    void (*unlock)();
    // Releases the output; open may follow.
    void (*close)();
};

// Makes the player use device (null: no output, so detection fails and the show is silent).
// Selected before sound_detect; the program picks its platform's output, tests pick a fake one.
void sound_select_device(const SoundDevice *device);
