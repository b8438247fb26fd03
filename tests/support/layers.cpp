// Layers in tests.
#include "tests/support/layers.h"
#include "tests/support/fixtures.h"
#include "tests/support/lanes.h"

bool write_layer_ppm(const std::string &path, const Layer &layer) {
    const std::string head = "P6\n320 200\n255\n";
    Bytes ppm(head.begin(), head.end());
    for (PackedPixel p : layer)
        for (int k = 0; k < 3; ++k) ppm.push_back(static_cast<uint8_t>(lane(p, k)));
    return write_bytes(path, ppm);
}
