// The emblem as an icon picture.
#include "pipeline/emblem.h"
#include "archive/chunk_bytes.h"
#include "pipeline/titles.h"

std::vector<uint32_t> title_emblem_argb(int32_t *width, int32_t *height) {
    *width = *height = 0;
    int32_t count = 0;
    const TitleImage *images = title_images(&count);
    if (count == 0) return {};
    const TitleImage &m = images[count - 1];
    // A zero or negative size gives the empty result, with both sizes left at the 0 set above.
    if (m.width <= 0 || m.height <= 0) return {};
    std::vector<uint32_t> argb(static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
    for (size_t i = 0; i < argb.size(); ++i) {
        const PackedPixel p = get_u32(m.pixels + 4 * i);
        // PackedPixel keeps red, green and blue in 10-bit lanes at bits 0, 10 and 20; the low 8
        // bits of each lane become the ARGB byte.
        const uint32_t r = p & 0xFF, g = (p >> 10) & 0xFF, b = (p >> 20) & 0xFF;
        argb[i] = p == 0 ? 0 : 0xFF000000u | r << 16 | g << 8 | b;
    }
    *width = m.width;
    *height = m.height;
    return argb;
}
