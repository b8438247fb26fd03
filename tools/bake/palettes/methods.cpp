// The candidate palettes of a scene: a uniform cube, libimagequant's, our own variance split with
// k-means in OKLab, and libimagequant's polished by that k-means.
#include "devices/screen.h"
#include "tools/bake/palettes/nearest.h"
#include "tools/bake/palettes/palettes.h"
#include <algorithm>
#include <cmath>
#include <libimagequant.h>

// libimagequant spreads its k-means over OpenMP threads, each summing its share of the colours;
// how the colours are shared out changes the rounding of the sums. One thread makes the same
// palette on every machine and every run.
extern "C" void omp_set_num_threads(int count);

const char *const PALETTE_METHOD_NAMES[PALETTE_METHODS] = {"uniform", "libimagequant", "split+kmeans",
                                                           "libimagequant+kmeans"};

namespace {

constexpr int KMEANS_ROUNDS = 24;
constexpr int MEDIAN_ROUNDS = 24;
constexpr int GRID_ROUNDS = 8;

void set_entry(Palette &p, int i, int r, int g, int b) {
    p[3 * i + 0] = static_cast<uint8_t>(r);
    p[3 * i + 1] = static_cast<uint8_t>(g);
    p[3 * i + 2] = static_cast<uint8_t>(b);
}

int color15_dac(int c, int lane) {
    return level_to_dac((c >> (10 - 5 * lane)) & 31);
}

// The counted colours in ascending 15-bit order (the order every sum below runs in).
struct CountedColors {
    std::vector<int> colors;
    std::vector<double> weights;
    std::vector<Lab> labs;
};

CountedColors counted_colors(const ColorHistogram &h) {
    CountedColors out;
    for (int c = 0; c < COLOR15_COUNT; ++c) {
        if (h[c] == 0) continue;
        out.colors.push_back(c);
        out.weights.push_back(h[c]);
        out.labs.push_back(color15_to_lab(c));
    }
    return out;
}

double coordinate(const Lab &p, int axis) {
    return axis == 0 ? p.l : axis == 1 ? p.a : p.b;
}

// A box of colours (indices into CountedColors) with its weight, weighted mean and weighted
// squared error about that mean.
struct Box {
    std::vector<int> members;
    double weight = 0.0;
    double mean[3] = {0.0, 0.0, 0.0};
    double error = 0.0;
};

Box make_box(const CountedColors &cc, std::vector<int> members) {
    Box box;
    box.members = std::move(members);
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i : box.members) {
        box.weight += cc.weights[i];
        for (int axis = 0; axis < 3; ++axis) sum[axis] += cc.weights[i] * coordinate(cc.labs[i], axis);
    }
    for (int axis = 0; axis < 3; ++axis) box.mean[axis] = sum[axis] / box.weight;
    for (int i : box.members)
        for (int axis = 0; axis < 3; ++axis) {
            const double d = coordinate(cc.labs[i], axis) - box.mean[axis];
            box.error += cc.weights[i] * d * d;
        }
    return box;
}

// Splits box in two along the axis and at the place that leave the least squared error: with
// the weights W and weighted sums S of the two halves, the place that maximises
// |S_low|^2 / W_low + |S_high|^2 / W_high.
void split_box(const CountedColors &cc, const Box &box, Box &low, Box &high) {
    const int n = static_cast<int>(box.members.size());
    auto sorted_along = [&](int axis) {
        std::vector<int> order = box.members;
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            return coordinate(cc.labs[x], axis) < coordinate(cc.labs[y], axis);
        });
        return order;
    };
    double best_gain = -1.0;
    int best_axis = 0, best_cut = n / 2;
    std::vector<double> prefix_w(n + 1), prefix_s(3 * (n + 1));
    for (int axis = 0; axis < 3; ++axis) {
        const std::vector<int> order = sorted_along(axis);
        for (int k = 0; k < n; ++k) {
            const int i = order[k];
            prefix_w[k + 1] = prefix_w[k] + cc.weights[i];
            for (int d = 0; d < 3; ++d)
                prefix_s[3 * (k + 1) + d] = prefix_s[3 * k + d] + cc.weights[i] * coordinate(cc.labs[i], d);
        }
        for (int cut = 1; cut < n; ++cut) {
            // Colours of equal coordinate stay on one side.
            if (coordinate(cc.labs[order[cut - 1]], axis) == coordinate(cc.labs[order[cut]], axis)) continue;
            const double w_low = prefix_w[cut], w_high = prefix_w[n] - w_low;
            double gain_low = 0.0, gain_high = 0.0;
            for (int d = 0; d < 3; ++d) {
                const double s_low = prefix_s[3 * cut + d], s_high = prefix_s[3 * n + d] - s_low;
                gain_low += s_low * s_low;
                gain_high += s_high * s_high;
            }
            const double gain = gain_low / w_low + gain_high / w_high;
            if (gain > best_gain) {
                best_gain = gain;
                best_axis = axis;
                best_cut = cut;
            }
        }
    }
    const std::vector<int> order = sorted_along(best_axis);
    low = make_box(cc, std::vector<int>(order.begin(), order.begin() + best_cut));
    high = make_box(cc, std::vector<int>(order.begin() + best_cut, order.end()));
}

// The DAC colour nearest in OKLab to the point p, among the 8 around its sRGB value.
void lab_to_dac(const double p[3], int out[3]) {
    const double l = p[0] + 0.3963377774 * p[1] + 0.2158037573 * p[2];
    const double m = p[0] - 0.1055613458 * p[1] - 0.0638541728 * p[2];
    const double s = p[0] - 0.0894841775 * p[1] - 1.2914855480 * p[2];
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    const double linear[3] = {4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
                              -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
                              -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
    int base[3];
    for (int lane = 0; lane < 3; ++lane) {
        const double v = std::clamp(linear[lane], 0.0, 1.0);
        const double srgb = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        base[lane] = std::clamp(static_cast<int>(std::floor(srgb * 63.0)), 0, 62);
    }
    const Lab target{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    float best = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const int r = base[0] + (corner >> 2), g = base[1] + ((corner >> 1) & 1), b = base[2] + (corner & 1);
        const float d = lab_distance2(dac_to_lab(r, g, b), target);
        if (corner == 0 || d < best) {
            best = d;
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
}

// Weighted Lloyd's k-means of the colours from centres (3 coordinates each), for at most rounds
// rounds or until no colour changes its centre. With on_grid every centre stands on the DAC colour
// nearest its mean, so the rounds see the error the palette will have rather than its means'.
void kmeans(const CountedColors &cc, std::vector<double> &centres, int rounds, bool on_grid, bool median) {
    const int n = static_cast<int>(cc.colors.size());
    const int k = static_cast<int>(centres.size() / 3);
    auto place = [&](int b) {
        if (!on_grid) return;
        int dac[3];
        lab_to_dac(&centres[3 * b], dac);
        const Lab q = dac_to_lab(dac[0], dac[1], dac[2]);
        centres[3 * b] = q.l;
        centres[3 * b + 1] = q.a;
        centres[3 * b + 2] = q.b;
    };
    for (int b = 0; b < k; ++b) place(b);
    std::vector<int> owner(n, -1);
    for (int round = 0; round < rounds; ++round) {
        std::vector<Lab> points(k);
        for (int b = 0; b < k; ++b)
            points[b] = {static_cast<float>(centres[3 * b]), static_cast<float>(centres[3 * b + 1]),
                         static_cast<float>(centres[3 * b + 2])};
        const NearestSearch search = nearest_search(points);
        std::vector<double> weight(k, 0.0), sum(3 * k, 0.0);
        std::vector<float> distance(n);
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            const int b = nearest_point(search, cc.labs[i], &distance[i]);
            changed |= b != owner[i];
            owner[i] = b;
            // A median centre (Weiszfeld's step) weighs each colour by the inverse of its
            // distance: it minimises the mean distance, which is what a viewer sees.
            const double w = median ? cc.weights[i] / std::max(std::sqrt(static_cast<double>(distance[i])), 1e-4)
                                    : cc.weights[i];
            weight[b] += w;
            for (int axis = 0; axis < 3; ++axis) sum[3 * b + axis] += w * coordinate(cc.labs[i], axis);
        }
        if (!changed && !median) break;
        for (int b = 0; b < k; ++b) {
            if (weight[b] > 0.0) {
                for (int axis = 0; axis < 3; ++axis) centres[3 * b + axis] = sum[3 * b + axis] / weight[b];
            } else {
                // An emptied centre moves to the colour that costs the most where it stands.
                int worst = 0;
                for (int i = 1; i < n; ++i)
                    if (cc.weights[i] * distance[i] > cc.weights[worst] * distance[worst]) worst = i;
                for (int axis = 0; axis < 3; ++axis) centres[3 * b + axis] = coordinate(cc.labs[worst], axis);
                distance[worst] = 0.0f;
            }
            place(b);
        }
    }
}

// The palette of the k-means from centres (at most 256): free rounds first, then rounds on the
// DAC's grid; entries without a centre stay black.
Palette refined_palette(const CountedColors &cc, std::vector<double> centres) {
    kmeans(cc, centres, KMEANS_ROUNDS, false, false);
    kmeans(cc, centres, MEDIAN_ROUNDS, false, true);
    kmeans(cc, centres, GRID_ROUNDS, true, true);
    Palette p{};
    for (int b = 0; b < static_cast<int>(centres.size() / 3); ++b) {
        int dac[3];
        lab_to_dac(&centres[3 * b], dac);
        set_entry(p, b, dac[0], dac[1], dac[2]);
    }
    return p;
}

// At most 256 colours: each gets its own entry, exact. The spare entries go, one at a time, to
// the 15-bit colour farthest from every entry so far, so colours between the sampled frames
// still find a near entry.
Palette exact_palette(const CountedColors &cc) {
    Palette p{};
    const int n = static_cast<int>(cc.colors.size());
    std::vector<float> nearest(COLOR15_COUNT, std::numeric_limits<float>::infinity());
    auto take = [&](int entry, int c) {
        set_entry(p, entry, color15_dac(c, 0), color15_dac(c, 1), color15_dac(c, 2));
        const Lab q = color15_to_lab(c);
        for (int x = 0; x < COLOR15_COUNT; ++x)
            nearest[x] = std::min(nearest[x], lab_distance2(color15_to_lab(x), q));
    };
    for (int i = 0; i < n; ++i) take(i, cc.colors[i]);
    for (int entry = n; entry < PALETTE_ENTRIES; ++entry) {
        int farthest = 0;
        for (int x = 1; x < COLOR15_COUNT; ++x)
            if (nearest[x] > nearest[farthest]) farthest = x;
        take(entry, farthest);
    }
    return p;
}

} // namespace

Palette uniform_palette() {
    Palette p{};
    int n = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) set_entry(p, n++, r * 63 / 5, g * 63 / 6, b * 63 / 5);
    for (int grey : {6, 19, 32, 45}) set_entry(p, n++, grey, grey, grey);
    return p;
}

Palette libimagequant_palette(const ColorHistogram &histogram) {
    omp_set_num_threads(1);
    std::vector<liq_histogram_entry> entries;
    for (int c = 0; c < COLOR15_COUNT; ++c) {
        if (histogram[c] == 0) continue;
        liq_histogram_entry e;
        e.color.r = static_cast<unsigned char>(dac_expand(static_cast<uint32_t>(color15_dac(c, 0))));
        e.color.g = static_cast<unsigned char>(dac_expand(static_cast<uint32_t>(color15_dac(c, 1))));
        e.color.b = static_cast<unsigned char>(dac_expand(static_cast<uint32_t>(color15_dac(c, 2))));
        e.color.a = 255;
        e.count = histogram[c];
        entries.push_back(e);
    }
    // A quantizer that fails gives the uniform palette, which the choice then judges as such.
    Palette p = uniform_palette();
    if (entries.empty()) return p;
    liq_attr *attr = liq_attr_create();
    if (!attr) return p;
    liq_histogram *hist = liq_histogram_create(attr);
    liq_result *result = nullptr;
    if (liq_set_max_colors(attr, PALETTE_ENTRIES) == LIQ_OK && liq_set_speed(attr, 1) == LIQ_OK &&
        liq_set_min_posterization(attr, 0) == LIQ_OK && hist &&
        liq_histogram_add_colors(hist, attr, entries.data(), static_cast<int>(entries.size()), 0.0) ==
            LIQ_OK &&
        liq_histogram_quantize(hist, attr, &result) == LIQ_OK) {
        const liq_palette *lp = liq_get_palette(result);
        const int count = static_cast<int>(std::min<unsigned>(lp->count, PALETTE_ENTRIES));
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            // Unused entries repeat the first; the inverse table never picks a repeat.
            const liq_color &c = lp->entries[i < count ? i : 0];
            set_entry(p, i, (c.r * 63 + 127) / 255, (c.g * 63 + 127) / 255, (c.b * 63 + 127) / 255);
        }
    }
    if (result) liq_result_destroy(result);
    if (hist) liq_histogram_destroy(hist);
    liq_attr_destroy(attr);
    return p;
}

Palette variance_split_palette(const ColorHistogram &histogram) {
    const CountedColors cc = counted_colors(histogram);
    const int n = static_cast<int>(cc.colors.size());
    if (n <= PALETTE_ENTRIES) return exact_palette(cc);

    // Wu's greedy split: always the box with the most squared error.
    std::vector<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = i;
    std::vector<Box> boxes;
    boxes.push_back(make_box(cc, std::move(all)));
    while (static_cast<int>(boxes.size()) < PALETTE_ENTRIES) {
        int worst = 0;
        for (int b = 1; b < static_cast<int>(boxes.size()); ++b)
            if (boxes[b].error > boxes[worst].error) worst = b;
        if (boxes[worst].members.size() < 2) break;
        Box low, high;
        split_box(cc, boxes[worst], low, high);
        boxes[worst] = std::move(low);
        boxes.push_back(std::move(high));
    }
    std::vector<double> centres(3 * boxes.size());
    for (size_t b = 0; b < boxes.size(); ++b)
        for (int axis = 0; axis < 3; ++axis) centres[3 * b + axis] = boxes[b].mean[axis];

    return refined_palette(cc, centres);
}

Palette kmeans_polished_palette(const ColorHistogram &histogram, const Palette &start) {
    const CountedColors cc = counted_colors(histogram);
    if (static_cast<int>(cc.colors.size()) <= PALETTE_ENTRIES) return start;
    std::vector<double> centres(3 * PALETTE_ENTRIES);
    for (int b = 0; b < PALETTE_ENTRIES; ++b) {
        const Lab q = dac_to_lab(start[3 * b], start[3 * b + 1], start[3 * b + 2]);
        centres[3 * b] = q.l;
        centres[3 * b + 1] = q.a;
        centres[3 * b + 2] = q.b;
    }
    return refined_palette(cc, centres);
}
