// The Dice grain noise: 256x256 smooth bytes that tile in both directions, mean 122, deviation 42.
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int32_t NOISE_SIZE = 256;
constexpr int32_t NOISE_MASK = NOISE_SIZE - 1;
constexpr int32_t NOISE_CELLS = NOISE_SIZE * NOISE_SIZE;
constexpr double NOISE_MEAN = 122.0;
constexpr double NOISE_DEVIATION = 42.0;
// Three passes of a box of width 21 give a nearly Gaussian blob: correlation one half at about 16
// cells. Alone it is too smooth for grain (neighbours would differ by 2), so a faint fine layer
// roughens it to about 4, and subtracting part of a wide blur takes out the slow swells a single
// 256-cell tile otherwise keeps, so that cells 32 apart are nearly independent.
constexpr int32_t NOISE_MAIN_WIDTH = 21;
constexpr int32_t NOISE_FINE_WIDTH = 3;
constexpr double NOISE_FINE_WEIGHT = 0.2;
constexpr int32_t NOISE_WIDE_WIDTH = 61;
constexpr double NOISE_WIDE_WEIGHT = 0.6;
constexpr int32_t NOISE_BOX_PASSES = 3;

using Field = std::vector<double>;

uint32_t noise_next(uint32_t &state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// White noise, centred on zero; integers, so every machine makes the same field.
Field noise_white(uint32_t seed) {
    Field f(NOISE_CELLS);
    uint32_t state = seed;
    for (double &v : f) v = static_cast<double>(noise_next(state) >> 16) - 32767.5;
    return f;
}

// Averages over a box of the given odd width, wrapping at the edges so the tile stays seamless;
// passes of rows then columns, in a fixed order of additions.
Field noise_box_blur(const Field &in, int32_t width) {
    Field f = in, t(NOISE_CELLS);
    const int32_t half = width / 2;
    const double scale = 1.0 / width;
    for (int32_t pass = 0; pass < NOISE_BOX_PASSES; ++pass) {
        for (int32_t y = 0; y < NOISE_SIZE; ++y)
            for (int32_t x = 0; x < NOISE_SIZE; ++x) {
                double s = 0.0;
                for (int32_t k = -half; k <= half; ++k) s += f[y * NOISE_SIZE + ((x + k) & NOISE_MASK)];
                t[y * NOISE_SIZE + x] = s * scale;
            }
        for (int32_t y = 0; y < NOISE_SIZE; ++y)
            for (int32_t x = 0; x < NOISE_SIZE; ++x) {
                double s = 0.0;
                for (int32_t k = -half; k <= half; ++k) s += t[((y + k) & NOISE_MASK) * NOISE_SIZE + x];
                f[y * NOISE_SIZE + x] = s * scale;
            }
    }
    return f;
}

// Shifts and scales f in place to the given mean and standard deviation.
void noise_normalise(Field &f, double mean, double deviation) {
    double sum = 0.0;
    for (double v : f) sum += v;
    const double m = sum / NOISE_CELLS;
    double squares = 0.0;
    for (double v : f) squares += (v - m) * (v - m);
    const double scale = deviation / std::sqrt(squares / NOISE_CELLS);
    for (double &v : f) v = mean + (v - m) * scale;
}

} // namespace

std::vector<uint8_t> make_dice_noise() {
    Field field = noise_box_blur(noise_white(0x9E3779B9u), NOISE_MAIN_WIDTH);
    noise_normalise(field, 0.0, 1.0);
    Field fine = noise_box_blur(noise_white(0x2545F491u), NOISE_FINE_WIDTH);
    noise_normalise(fine, 0.0, 1.0);
    for (int32_t i = 0; i < NOISE_CELLS; ++i) field[i] += NOISE_FINE_WEIGHT * fine[i];
    const Field wide = noise_box_blur(field, NOISE_WIDE_WIDTH);
    for (int32_t i = 0; i < NOISE_CELLS; ++i) field[i] -= NOISE_WIDE_WEIGHT * wide[i];
    noise_normalise(field, NOISE_MEAN, NOISE_DEVIATION);

    std::vector<uint8_t> bytes(NOISE_CELLS);
    for (int32_t i = 0; i < NOISE_CELLS; ++i) {
        const double v = std::floor(field[i] + 0.5);
        bytes[i] = static_cast<uint8_t>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
    }
    return bytes;
}
