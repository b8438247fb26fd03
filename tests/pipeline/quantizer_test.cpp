// The quantizer: layer sums, the 2x2 ordered dither, lane order in the index and the inverse table.
#include "pipeline/quantizer.h"
#include "pipeline/quantizer_internal.h"
#include "pipeline/timeline.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Inverse tables that show one lane's 5-bit level as the palette index.
std::vector<uint8_t> level_table(int lane) {
    std::vector<uint8_t> t(INVERSE_TABLE_BYTES);
    const int shift = lane == 0 ? 10 : lane == 1 ? 5 : 0;
    for (int i = 0; i < INVERSE_TABLE_BYTES; ++i) t[i] = static_cast<uint8_t>((i >> shift) & 31);
    return t;
}

void fill(PackedPixel *layer, PackedPixel value) {
    for (int i = 0; i < SCREEN_PIXELS; ++i) layer[i] = value;
}

class QuantizerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { build_dither_tables(); }
};

TEST_F(QuantizerTest, EachLaneDithersToFiveBitsInItsPhases) {
    // Layer values a + b per lane, and the expected 5-bit level in phases 0..3
    // (phase = 2 * row parity + column parity).
    struct Case {
        uint32_t a, b;
        int level[4];
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},       {1, 0, {0, 0, 1, 0}},         {3, 0, {0, 1, 1, 0}},
        {5, 0, {0, 1, 1, 1}},       {7, 0, {1, 1, 1, 1}},         {8, 0, {1, 1, 1, 1}},
        {0, 16, {2, 2, 2, 2}},      {246, 0, {30, 31, 31, 31}},   {255, 0, {31, 31, 31, 31}},
        {0, 255, {31, 31, 31, 31}}, {200, 100, {31, 31, 31, 31}}, {255, 255, {31, 31, 31, 31}},
    };
    for (int lane = 0; lane < 3; ++lane) {
        const std::vector<uint8_t> table = level_table(lane);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "lane " << lane << " values " << c.a << "+" << c.b);
            // The other lanes carry values of their own, which must not show.
            PackedPixel pa = pack_lanes(77, 140, 201), pb = pack_lanes(3, 0, 30);
            pa = (pa & ~(0x3FFu << (10 * lane))) | (c.a << (10 * lane));
            pb = (pb & ~(0x3FFu << (10 * lane))) | (c.b << (10 * lane));
            fill(layer_a, pa);
            fill(layer_b, pb);
            quantize_frame(table.data());
            for (int y = 0; y < SCREEN_HEIGHT; ++y)
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    const int phase = 2 * (y & 1) + (x & 1);
                    ASSERT_EQ(indexed_frame[y * SCREEN_WIDTH + x], c.level[phase]) << x << "," << y;
                }
        }
    }
}

TEST_F(QuantizerTest, RedSelectsTheHighFieldAndBlueTheLow) {
    // A table that is the identity on the low byte of the index, and names the high bits apart.
    std::vector<uint8_t> table(INVERSE_TABLE_BYTES);
    for (int i = 0; i < INVERSE_TABLE_BYTES; ++i) table[i] = static_cast<uint8_t>(i ^ (i >> 8));
    // Lane values that land on exact levels in phase 0 (offset 1): red 21, green 6, blue 13.
    fill(layer_a, pack_lanes(21 * 8, 6 * 8, 13 * 8 - 1));
    fill(layer_b, 0);
    quantize_frame(table.data());
    const int index = (21 << 10) | (6 << 5) | 13;
    EXPECT_EQ(indexed_frame[0], static_cast<uint8_t>(index ^ (index >> 8)));
    EXPECT_EQ(indexed_frame[2 * SCREEN_WIDTH + 4], indexed_frame[0]);
}

TEST_F(QuantizerTest, EachPixelMixesItsOwnTwoLayerPixels) {
    // Every pixel different: the frame must follow the layers pixel for pixel, in row order.
    const std::vector<uint8_t> red = level_table(0), green = level_table(1), blue = level_table(2);
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        layer_a[i] = pack_lanes(8 * (i % 32), 8 * ((i / 32) % 16), 8 * ((i / 7) % 32));
        layer_b[i] = pack_lanes(0, 8 * ((i / 3) % 16), 0);
    }
    const std::vector<uint8_t> *tables[3] = {&red, &green, &blue};
    for (int lane = 0; lane < 3; ++lane) {
        quantize_frame(tables[lane]->data());
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            const uint32_t sum =
                ((layer_a[i] >> (10 * lane)) & 0x3FF) + ((layer_b[i] >> (10 * lane)) & 0x3FF);
            // Multiples of 8 sit on a level in every phase.
            ASSERT_EQ(indexed_frame[i], sum / 8) << "lane " << lane << " pixel " << i;
        }
    }
}

TEST_F(QuantizerTest, VectorPathsMatchTheTablesOnRandomLayers) {
    // Random clean layers (every lane value, sums up to 510) through a random inverse table: the
    // quantizer and its portable path must map every pixel as the dither tables do.
    uint32_t state = 2024;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::vector<uint8_t> table(INVERSE_TABLE_BYTES);
    for (uint8_t &v : table) v = static_cast<uint8_t>(next() >> 24);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < SCREEN_PIXELS; ++i) {
            layer_a[i] = next() & LANE_VALUE_MASK;
            // Half the pixels of the second round saturate: both layers near white.
            layer_b[i] = round == 1 && (i & 1) ? pack_lanes(255, 250, 249) : next() & LANE_VALUE_MASK;
        }
        std::vector<uint8_t> want(SCREEN_PIXELS);
        quantize_frame_reference(table.data());
        std::memcpy(want.data(), indexed_frame, SCREEN_PIXELS);
        void (*const paths[])(const uint8_t *) = {quantize_frame, quantize_frame_portable};
        for (auto path : paths) {
            std::memset(indexed_frame, 0, SCREEN_PIXELS);
            path(table.data());
            for (int i = 0; i < SCREEN_PIXELS; ++i)
                ASSERT_EQ(indexed_frame[i], want[i]) << "round " << round << " pixel " << i;
        }
    }
}

TEST_F(QuantizerTest, SceneTablesMapAsTheirOwnCopiesDo) {
    // The scene tables lie one after the other; the last entry of each, white, must come from
    // its own table, the last table's included.
    uint32_t state = 77;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::vector<uint8_t> tables(SCENE_COUNT * INVERSE_TABLE_BYTES);
    for (uint8_t &v : tables) v = static_cast<uint8_t>(next() >> 24);
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        layer_a[i] = i % 5 == 0 ? pack_lanes(255, 255, 255) : next() & LANE_VALUE_MASK;
        layer_b[i] = next() & LANE_VALUE_MASK;
    }
    const uint8_t *const loaded = inverse_tables;
    inverse_tables = tables.data();
    for (int s : {0, SCENE_COUNT - 2, SCENE_COUNT - 1}) {
        const uint8_t *table = tables.data() + s * INVERSE_TABLE_BYTES;
        std::vector<uint8_t> own(table, table + INVERSE_TABLE_BYTES);
        quantize_frame_reference(own.data());
        const std::vector<uint8_t> want(indexed_frame, indexed_frame + SCREEN_PIXELS);
        quantize_frame(table);
        for (int i = 0; i < SCREEN_PIXELS; ++i)
            ASSERT_EQ(indexed_frame[i], want[i]) << "table " << s << " pixel " << i;
    }
    inverse_tables = loaded;
}

} // namespace
