// The show's moments the titles and the music are placed on, in sixtieths of a second. The cuts
// come from the program's own script; the titles' own moments are named here, once.
#pragma once
#include "pipeline/timeline.h"
#include <cmath>
#include <cstdint>

// The sixtieth of a time of the script (every one of them is a whole number of sixtieths).
inline int32_t show_frame_of(double seconds) {
    return static_cast<int32_t>(std::lround(seconds * 60.0));
}
// The start of the i-th entries (both tracks cut together).
inline int32_t cut_frame(int i) {
    return show_frame_of(TRACK_A[i].start);
}
// Where the first opening text appears with the second title palette.
inline int32_t first_text_frame() {
    return show_frame_of(SCENE_BOUNDS[2]);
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
