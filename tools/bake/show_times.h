// The show's moments the titles and the music are placed on, in sixtieths of a second. The cuts
// come from the program's own script; the titles' own moments are named here, once.
#pragma once
#include "pipeline/timeline.h"
#include "tools/bake/bake.h"
#include <cmath>
#include <cstdint>
#include <string>

// The sixtieth of a time of the script (every one of them is a whole number of sixtieths).
inline int32_t show_frame_of(double seconds) {
    return static_cast<int32_t>(std::lround(seconds * 60.0));
}
// The entry of the script showing kind; a kind the script does not show fails the bake.
inline const TimelineEntry &show_entry_of(EffectKind kind) {
    const TimelineEntry *e = script_entry_of(kind);
    if (!e)
        bake_fail("no entry in pipeline/script.h shows the effect of kind",
                  std::to_string(static_cast<int>(kind)).c_str());
    return *e;
}
// Where the entry showing kind starts and ends: the picture's cuts (the tracks cut together).
inline int32_t entry_start_frame(EffectKind kind) {
    return show_frame_of(show_entry_of(kind).start);
}
inline int32_t entry_end_frame(EffectKind kind) {
    const TimelineEntry &e = show_entry_of(kind);
    return show_frame_of(e.start + e.duration);
}
// Where the first opening text appears with the second title palette.
inline int32_t first_text_frame() {
    return show_frame_of(OPENING_TEXT_START);
}
inline int32_t show_end_frame() {
    return show_frame_of(DEMO_LENGTH);
}

constexpr int32_t EMBLEM_DROP_FRAME = 139; // the emblem drops in over the title picture
constexpr int32_t EMBLEM_END_FRAME = 345;
constexpr int32_t SECOND_TEXT_FRAME = 732;
constexpr int32_t THIRD_TEXT_FRAME = 972;
constexpr int32_t THANKS_TEXT_FRAME = 6129; // the closing texts
constexpr int32_t THANKS_TEXT_END_FRAME = 6678;
constexpr int32_t SEE_YOU_TEXT_FRAME = 6740;
constexpr int32_t SEE_YOU_TEXT_END_FRAME = 7207;
constexpr int32_t LAST_TEXT_FRAME = 7245;
constexpr int32_t FINAL_FADE_FRAME = 7290; // the music fades out from here to the end
