// Exact nearest-point search among a palette's worth of OKLab points, pruned by lightness.
#pragma once
#include "tools/bake/palettes/palettes.h"
#include <algorithm>
#include <limits>
#include <vector>

// The points sorted by lightness. A search walks outwards from the query's lightness in both
// directions and stops a direction once the lightness difference alone exceeds the best distance:
// every point it skips is farther, so the answer is the brute-force one, ties included.
struct NearestSearch {
    std::vector<Lab> sorted;
    std::vector<int> ids; // the point's index in the caller's order, per sorted position
};

// Needs at least one point.
inline NearestSearch nearest_search(const std::vector<Lab> &points) {
    NearestSearch s;
    s.ids.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) s.ids[i] = static_cast<int>(i);
    std::stable_sort(s.ids.begin(), s.ids.end(), [&](int x, int y) { return points[x].l < points[y].l; });
    for (int id : s.ids) s.sorted.push_back(points[id]);
    return s;
}

// The lowest index among the points nearest to q; best_distance2 receives its squared distance.
inline int nearest_point(const NearestSearch &s, const Lab &q, float *best_distance2 = nullptr) {
    const int n = static_cast<int>(s.sorted.size());
    const auto first_at_or_above = std::lower_bound(s.sorted.begin(), s.sorted.end(), q.l,
                                                    [](const Lab &p, float l) { return p.l < l; });
    const int start = static_cast<int>(first_at_or_above - s.sorted.begin());
    float best = std::numeric_limits<float>::infinity();
    int best_id = std::numeric_limits<int>::max();
    auto consider = [&](int i) {
        const float d = lab_distance2(s.sorted[i], q);
        if (d < best || (d == best && s.ids[i] < best_id)) {
            best = d;
            best_id = s.ids[i];
        }
    };
    for (int i = start; i < n; ++i) {
        const float dl = s.sorted[i].l - q.l;
        if (dl * dl > best) break;
        consider(i);
    }
    for (int i = start - 1; i >= 0; --i) {
        const float dl = s.sorted[i].l - q.l;
        if (dl * dl > best) break;
        consider(i);
    }
    if (best_distance2) *best_distance2 = best;
    return best_id;
}
