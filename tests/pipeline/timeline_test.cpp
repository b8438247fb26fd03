// The script tables, scene and entry look-ups, crossfade weights and the blend.
#include "pipeline/timeline.h"
#include "tests/support/lanes.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Scene s starts at SCENE_BOUNDS[s + 1], and the show's length sits in SCENE_BOUNDS[0]; the loop
// below walks track A in step with these bounds.
TEST(Timeline, ScenesFollowTheScript) {
    // The script's shape itself is checked where it is written (pipeline/script.h); here, what the
    // scenes and the show's length make of it.
    EXPECT_EQ(DEMO_LENGTH, SCENE_BOUNDS[0]);
    // The length is pinned to the exact double the tables produce, which lies just below 124.75,
    // so any change in how it is computed or rounded shows here.
    EXPECT_EQ(DEMO_LENGTH, 124.74999999999997);
    EXPECT_LT(DEMO_LENGTH, 124.75);
    const TimelineEntry &last_a = TRACK_A[TRACK_A_COUNT - 1];
    // Start plus duration may round, hence the 1e-9 tolerance for the last entry ending at the
    // show's end.
    EXPECT_NEAR(last_a.start + last_a.duration, DEMO_LENGTH, 1e-9);
    EXPECT_EQ(SCENE_BOUNDS[1], 0.0);
    // Scene 1 opens at 379/60 s, about 6.3167, which SceneForTime probes from both sides with 6.3
    // and 6.32.
    EXPECT_EQ(SCENE_BOUNDS[2], 379 / 60.0);
    // After the titles' two scenes, a scene starts at each track A entry's start and another where
    // its crossfade ends.
    int s = 3;
    for (int i = 0; i < TRACK_A_COUNT; ++i) {
        ASSERT_LE(s, SCENE_COUNT) << "entry " << i;
        EXPECT_EQ(SCENE_BOUNDS[s++], TRACK_A[i].start) << i;
        // An entry without a fade adds one bound, its start; a faded entry adds a second bound
        // where its fade ends.
        if (TRACK_A[i].fade == 0.0) continue;
        ASSERT_LE(s, SCENE_COUNT) << "entry " << i;
        EXPECT_NEAR(SCENE_BOUNDS[s++], TRACK_A[i].start + TRACK_A[i].fade, 1e-9) << i;
    }
    EXPECT_EQ(s, SCENE_COUNT + 1);
    for (int k = 1; k < SCENE_COUNT; ++k) EXPECT_LT(SCENE_BOUNDS[k], SCENE_BOUNDS[k + 1]) << k;
    // The shipped literals come out as the same doubles.
    const struct {
        // These are compared with EXPECT_EQ, not a tolerance, so the script's decimal literals
        // must parse to these very doubles. Only GLENZ has a nonzero offset, 11.8.
        EffectKind kind;
        double start, offset;
    } entries[] = {{EffectKind::VOXEL, 20.2, 0.0},
                   {EffectKind::OBJECTS, 30.05, 0.0},
                   {EffectKind::DICE, 50.15, 0.0},
                   {EffectKind::SKY, 60.2, 0.0},
                   {EffectKind::GLENZ, 70.06666666666666, 11.8}};
    for (const auto &c : entries) {
        const TimelineEntry *e = script_entry_of(c.kind);
        ASSERT_NE(e, nullptr) << static_cast<int>(c.kind);
        EXPECT_EQ(e->start, c.start) << static_cast<int>(c.kind);
        EXPECT_EQ(e->offset, c.offset) << static_cast<int>(c.kind);
    }
}

// Each scene covers its start up to the next start. Track A entry 1 starts at 30.05 and fades for
// 1.5 s, so 31.55 opens scene 4 while 31.549 is still scene 3. Times below zero stay in scene 0,
// and times past the end stay in the last scene.
TEST(Timeline, SceneForTime) {
    const TimelineEntry &last_a = TRACK_A[TRACK_A_COUNT - 1];
    const struct {
        double t;
        int scene;
    } cases[] = {
        {-1e9, 0},
        {-0.001, 0},
        {0.0, 0},
        {6.3, 0},
        {6.32, 1},
        {20.19, 1},
        {20.2, 2},
        {30.05, 3},
        {31.55, 4},
        {31.549, 3},
        {last_a.start, SCENE_COUNT - 2},
        {last_a.start + last_a.fade, SCENE_COUNT - 1},
        {124.0, SCENE_COUNT - 1},
        {500.0, SCENE_COUNT - 1},
    };
    for (const auto &c : cases) EXPECT_EQ(scene_for_time(c.t), c.scene) << c.t;
    // Each bound belongs to the scene it opens, and the next double toward zero belongs to the
    // scene before it; scene 0 has no earlier scene to check.
    for (int s = 0; s < SCENE_COUNT; ++s) {
        EXPECT_EQ(scene_for_time(SCENE_BOUNDS[s + 1]), s);
        if (s > 0) {
            EXPECT_EQ(scene_for_time(std::nextafter(SCENE_BOUNDS[s + 1], 0.0)), s - 1);
        }
    }
}

// find_entry returns the entry with the latest start not after t. A time before a track's first
// start (0.0 is before track A's 20.2) maps to entry 0. At these times both tracks happen to sit
// on the same index.
TEST(Timeline, FindEntry) {
    // After the last start of a track, its last entry.
    constexpr int LAST_A = TRACK_A_COUNT - 1, LAST_B = TRACK_B_COUNT - 1;
    const struct {
        double t;
        int a, b;
    } cases[] = {
        {0.0, 0, 0},
        {20.2, 0, 0},
        {30.049, 0, 0},
        {30.05, 1, 1},
        {45.0, 2, 2},
        {100.09, LAST_A, LAST_B},
        {124.7, LAST_A, LAST_B},
        {300.0, LAST_A, LAST_B},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(find_entry(TRACK_A, TRACK_A_COUNT, c.t), TRACK_A + c.a) << c.t;
        EXPECT_EQ(find_entry(TRACK_B, TRACK_B_COUNT, c.t), TRACK_B + c.b) << c.t;
    }
    // Just before each track's last start, the entry before it (whichever track ends first).
    EXPECT_EQ(find_entry(TRACK_A, TRACK_A_COUNT, TRACK_A[LAST_A].start - 0.01), TRACK_A + LAST_A - 1);
    // 0.01 s before a track's last start falls in its next-to-last entry.
    EXPECT_EQ(find_entry(TRACK_B, TRACK_B_COUNT, TRACK_B[LAST_B].start - 0.01), TRACK_B + LAST_B - 1);
}

// The first kind that no effect of the table has.
EffectKind kind_without_effect() {
    // Counts up from kind 0 until effect_for_kind finds nothing, which gives an in-range kind that
    // no effect draws.
    int32_t kind = 0;
    while (effect_for_kind(EffectKind{kind})) ++kind;
    return EffectKind{kind};
}

// The expected weights fit floor(16 * elapsed / fade), held to 1..16, for entry 1's 1.5 s fade.
// For example, 0.8 s gives 8.53, so 8, and 0.18 s gives 1.92, so 1. Times before the start also
// give 1.
TEST(Timeline, CrossfadeWeightRisesOverTheFade) {
    const TimelineEntry *e = &TRACK_A[1];
    const struct {
        double t;
        int w;
    } cases[] = {
        {30.05, 1},         {30.05 + 0.18, 1}, {30.05 + 0.19, 2}, {30.05 + 0.8, 8}, {30.05 + 1.4, 14},
        {30.05 + 1.45, 15}, {31.55, 16},       {40.0, 16},        {29.0, 1},
    };
    for (const auto &c : cases) EXPECT_EQ(crossfade_weight(e, c.t), c.w) << c.t;
    // Track A's first entry opens only one scene bound, so it has no fade and weighs 16 from its
    // very start.
    EXPECT_EQ(crossfade_weight(&TRACK_A[0], 20.2), 16);
}

// A per-lane weighted mean in sixteenths with truncating division, the lanes 10 bits apart. For
// example, n 255, o 0 and w 1 give 255 / 16 = 15.
PackedPixel reference_blend(PackedPixel n, PackedPixel o, int w) {
    PackedPixel out = 0;
    for (int k = 0; k < 3; ++k) out |= ((lane(n, k) * w + lane(o, k) * (16 - w)) / 16) << (10 * k);
    return out;
}

TEST(Timeline, CrossfadeBlendIsExactPerLane) {
    std::mt19937 random(12345);
    std::vector<PackedPixel> n(SCREEN_PIXELS), o(SCREEN_PIXELS), out(SCREEN_PIXELS), in_place(SCREEN_PIXELS);
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        n[i] = random() & LANE_VALUE_MASK;
        o[i] = random() & LANE_VALUE_MASK;
    }
    // The corners of the range as well.
    n[0] = pack_lanes(255, 255, 255), o[0] = 0;
    n[1] = 0, o[1] = pack_lanes(255, 255, 255);
    // Two equal white inputs must stay 255 at any weight: (255w + 255(16 - w)) / 16 = 255.
    n[SCREEN_PIXELS - 1] = o[SCREEN_PIXELS - 1] = pack_lanes(255, 255, 255);
    for (int w = 1; w <= 15; ++w) {
        SCOPED_TRACE(w);
        crossfade_blend(out.data(), n.data(), o.data(), w);
        in_place = n;
        crossfade_blend(in_place.data(), in_place.data(), o.data(), w);
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            const PackedPixel expected = reference_blend(n[i], o[i], w);
            ASSERT_EQ(out[i], expected) << i;
            ASSERT_EQ(in_place[i], expected) << i;
        }
    }
}

// Entries of a kind no renderer draws leave their layers as they were, which shows the blend.
TEST(Timeline, FadedEntryBlendsThePreviousOneDuringItsFade) {
    const TimelineEntry previous = {10.0, 2.0, 0.0, EffectKind{-1}, 0.0};
    const TimelineEntry entry = {12.0, 5.0, 0.0, kind_without_effect(), 1.5};
    const PackedPixel new_pixel = pack_lanes(200, 16, 255), old_pixel = pack_lanes(40, 255, 0);
    std::vector<PackedPixel> dst(SCREEN_PIXELS), scratch(SCREEN_PIXELS);
    const struct {
        double t;
        const TimelineEntry *previous;
        int w; // 16: the new entry alone
    } cases[] = {
        {12.0, &previous, 1}, {12.0 + 1.4, &previous, 14}, {13.5, &previous, 16}, {12.0, nullptr, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        std::fill(dst.begin(), dst.end(), new_pixel);
        std::fill(scratch.begin(), scratch.end(), old_pixel);
        render_entry_faded(&entry, c.previous, c.t, dst.data(), scratch.data(), {});
        const PackedPixel expected = c.w == 16 ? new_pixel : reference_blend(new_pixel, old_pixel, c.w);
        EXPECT_EQ(dst[0], expected);
        EXPECT_EQ(dst[SCREEN_PIXELS - 1], expected);
        EXPECT_EQ(scratch[SCREEN_PIXELS / 2], old_pixel);
    }
}

// A negative kind, an unassigned kind and a far out-of-range kind must all leave the layer exactly
// as it was filled.
TEST(Timeline, UnknownKindsDrawNothing) {
    std::vector<PackedPixel> dst(SCREEN_PIXELS, pack_lanes(1, 2, 3));
    for (EffectKind kind : {EffectKind{-1}, kind_without_effect(), EffectKind{1000}}) {
        const TimelineEntry entry = {20.2, 1.0, 0.0, kind, 0.0};
        render_entry(&entry, 20.5, dst.data(), {});
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            ASSERT_EQ(dst[i], pack_lanes(1, 2, 3)) << static_cast<int>(kind);
    }
}

} // namespace
