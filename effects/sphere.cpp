// Sphere: a block ray tracer of a faceted ball over a fogged lattice floor, with occluded sparks.
#include "effects/sphere_internal.h"
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t SPHERE_BLOCK_COLUMNS = 160;
constexpr int32_t SPHERE_BLOCK_ROWS = 100;
constexpr int32_t SPHERE_TABLE_SIZE = 1024;
constexpr int32_t SPHERE_SAMPLES = 21; // one floor intersection every 16 pixels of a block row
constexpr double SPHERE_RADIUS = 0.9;
constexpr double SPHERE_RADIUS_SQUARED = 0.81;
constexpr double SPHERE_FLOOR_Y = -1.1;
constexpr double SPHERE_NEAR_SPAN = 30; // beyond it the fog and lattice change too fast to step
constexpr double SPHERE_NO_BALL = 1e30; // depth of a block that does not show the ball
constexpr double SPHERE_FOG_LIMIT = 63.9;
constexpr double SPHERE_POOL_LIMIT = 3.99;
// Nearer than this (1.5 radii) the ball's outline fits no box: every block of the screen is tested.
constexpr double SPHERE_NEAR_BOX = 1.35;
// The fog's red and green, which the floor fades to and the sky shows; its blue is sphere_sky_blue.
constexpr double SPHERE_FOG_RED = 38;
constexpr double SPHERE_FOG_GREEN = 42;

float sphere_inv_length[SPHERE_BLOCK_ROWS][SPHERE_BLOCK_COLUMNS];
float sphere_fog_table[SPHERE_TABLE_SIZE];
float sphere_pool_table[SPHERE_TABLE_SIZE];
float sphere_depth[SPHERE_BLOCK_ROWS * SPHERE_BLOCK_COLUMNS];
static_assert(sizeof sphere_inv_length == 100 * 160 * sizeof(float));
static_assert(sizeof sphere_fog_table / sizeof sphere_fog_table[0] == 1024);
static_assert(sizeof sphere_pool_table / sizeof sphere_pool_table[0] == 1024);
static_assert(sizeof sphere_depth == 160 * 100 * sizeof(float));
bool sphere_tables_built = false;
RayFacets sphere_facets;
// The ball is lit from a fixed direction, so each facet has one colour.
PackedPixel sphere_facet_colour[RAY_FACET_SLOTS];

// The facet lookup of a hit, with the same results as ray_facet_slot on sphere_facets for every
// finite unit normal, without its band scan from the pole and its second division and rounding:
// - the band scan starts at the number of boundaries whose cosine lies above the whole bucket
//   (1/64 wide) of n.y, all of which the scan would pass anyway, so at most a step or two remain;
// - the sector is a function of the arctangent table index and of which of |x|, |y| is larger and
//   the two signs alone, so every value band_of_atan2 (clamped) can give sits in a table built
//   with its own operations.
constexpr int32_t SPHERE_BAND_BUCKETS = 128;
uint8_t sphere_band_start[SPHERE_BAND_BUCKETS + 1];
constexpr int32_t SPHERE_SECTOR_CASES = 8; // bit 0: |x| < |y|, bit 1: x < 0, bit 2: y < 0
uint8_t sphere_sector_offset[SPHERE_SECTOR_CASES][1025];

// The frame's state, set by sphere_frame_setup.
RayCamera sphere_view;
RayVector sphere_centre;
RayVector sphere_ball_o; // camera - ball centre
double sphere_ball_m;    // |o|^2 - radius^2

void sphere_build_facet_lookup() {
    const RayFacets &f = sphere_facets;
    for (int32_t bucket = 0; bucket <= SPHERE_BAND_BUCKETS; ++bucket) {
        // Above every cosine that lands in the bucket, with room for the rounding of its index.
        const double top = (bucket + 1) * (2.0 / SPHERE_BAND_BUCKETS) - 1 + 1e-9;
        int32_t band = 0;
        while (band < f.band_count && f.band_cosine[band] >= top) ++band;
        sphere_band_start[bucket] = static_cast<uint8_t>(band);
    }
    for (int32_t c = 0; c < SPHERE_SECTOR_CASES; ++c) {
        for (int32_t j = 0; j <= 1024; ++j) {
            // band_of_atan2's steps after its table index.
            double v = (c & 1) ? std::numbers::pi / 2 - atan_table[j] : atan_table[j];
            if (c & 2) v = std::numbers::pi - v;
            if (c & 4) v = -v;
            int32_t sector = round_to_int(v / f.lon_step);
            if (sector < -f.sector_limit) sector = -f.sector_limit;
            if (sector > f.sector_limit) sector = f.sector_limit;
            sphere_sector_offset[c][j] = static_cast<uint8_t>(sector + f.sector_limit);
        }
    }
}

// ray_facet_slot(sphere_facets, n) for a finite n.
[[gnu::always_inline]] inline int32_t sphere_facet_slot(const RayVector &n) {
    const RayFacets &f = sphere_facets;
    double cosine = n.y;
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    int32_t band = sphere_band_start[static_cast<int32_t>((cosine + 1) * (SPHERE_BAND_BUCKETS / 2))];
    while (band < f.band_count && !(f.band_cosine[band] < cosine)) ++band;
    const double x = n.x, y = n.z;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = !(ax >= ay);
    // Both zero exactly when the flat side's |x| is zero.
    if (!steep && ax == 0.0) return band * RAY_MAX_SECTORS + f.sector_limit;
    const int32_t j = steep ? round_to_int(ax / ay * 1024) : round_to_int(ay / ax * 1024);
    const int32_t c = (steep ? 1 : 0) | (x < 0.0 ? 2 : 0) | (y < 0.0 ? 4 : 0);
    return band * RAY_MAX_SECTORS + sphere_sector_offset[c][j];
}

void sphere_build_tables() {
    for (int32_t r = 0; r < SPHERE_BLOCK_ROWS; ++r) {
        for (int32_t n = 0; n < SPHERE_BLOCK_COLUMNS; ++n) {
            const double across = (2 * n - 160) / RAY_FOCAL, down = (100 - 2 * r) / RAY_FOCAL;
            sphere_inv_length[r][n] = static_cast<float>(1 / std::sqrt(across * across + 1 + down * down));
        }
    }
    for (int32_t i = 0; i < SPHERE_TABLE_SIZE; ++i) {
        sphere_fog_table[i] = static_cast<float>(std::exp(-i * 0.0625 * 0.18 * (0.55 + 0.3)));
        sphere_pool_table[i] = static_cast<float>(1.2 * std::exp(-3.0 * i / 256));
    }
    ray_facets_build(sphere_facets, 0.3, 0.35);
    sphere_build_facet_lookup();
    for (int32_t slot = 0; slot < RAY_FACET_SLOTS; ++slot) {
        const RayVector &facet = ray_facet_normal(sphere_facets, slot);
        double lam = 0.3 * facet.x + 0.8 * facet.y + 0.5 * facet.z;
        if (lam < 0) lam = 0;
        const double diffuse = 0.35 + 0.65 * lam;
        // facet.y is cos(theta): the underside turns bluish.
        double under = -facet.y;
        if (under < 0) under = 0;
        sphere_facet_colour[slot] = pack_rgb(62 * diffuse, 48 * diffuse, 44 * diffuse + 54 * under);
    }
    sphere_tables_built = true;
}

// sphere_trace_ball, inlined into the raster's block loops.
[[gnu::always_inline]] inline bool sphere_ball_hit(const RayVector &u, PackedPixel *colour,
                                                   double *distance) {
    const RayVector &o = sphere_ball_o;
    const double b = ray_dot(u, o);
    if (b >= 0) return false;
    const double disc = b * b - sphere_ball_m;
    if (disc <= 0) return false;
    const double s = -b - std::sqrt(disc);
    const RayVector n = {(o.x + s * u.x) / SPHERE_RADIUS, (o.y + s * u.y) / SPHERE_RADIUS,
                         (o.z + s * u.z) / SPHERE_RADIUS};
    *colour = sphere_facet_colour[sphere_facet_slot(n)];
    *distance = s;
    return true;
}

// Whether floor point (x, z) lies on one of the diagonal lattice lines. The one per-block test of
// the near floor: inlined.
[[gnu::always_inline]] inline bool sphere_on_line(double x, double z) {
    const double u1 = 6 * (x + z), u2 = 6 * (x - z);
    const double f1 = std::fabs(u1 - round_to_int(u1 - 0.5) - 0.5);
    const double f2 = std::fabs(u2 - round_to_int(u2 - 0.5) - 0.5);
    return (f1 < f2 ? f1 : f2) < 0.14;
}

// Visibility through the fog, the light pool's strength and the horizon's blue at a floor point.
struct SphereFloorLight {
    double visibility, pool, sky;
};

// The horizon's blue for a ray whose unit direction has the y component ny.
double sphere_sky_blue(double ny) {
    return 105 + 20 * (1 - std::fabs(ny));
}

SphereFloorLight sphere_floor_light(double hx, double hz, double dist, double ny) {
    SphereFloorLight l;
    l.visibility = dist < SPHERE_FOG_LIMIT ? sphere_fog_table[round_to_int(16 * dist)] : 0.0;
    const double dx = hx - sphere_centre.x, dz = hz - sphere_centre.z;
    const double r2 = dx * dx + dz * dz;
    l.pool = r2 < SPHERE_POOL_LIMIT ? sphere_pool_table[round_to_int(256 * r2)] : 0.0;
    l.sky = sphere_sky_blue(ny);
    return l;
}

// Whether every level of pair lies in 0 .. 255.255 (8.8 fixed point), where packing clamps none.
bool sphere_levels_fit(const FloorColourPair &pair) {
    // A negative level read as unsigned sets high bits, as does one above 0xFFFF.
    const uint32_t any = static_cast<uint32_t>(pair.bright_red) | static_cast<uint32_t>(pair.bright_green) |
                         static_cast<uint32_t>(pair.bright_blue) | static_cast<uint32_t>(pair.dark_red) |
                         static_cast<uint32_t>(pair.dark_green) | static_cast<uint32_t>(pair.dark_blue);
    return any <= 0xFFFFu;
}

// Three levels as 21-bit fields of one word (bits 0, 21, 42). A negative level (a step) wraps
// modulo 2^64, so adding steps to levels gives every field its exact sum while that sum stays
// within 0 .. 0xFFFF.
constexpr int32_t SPHERE_FIELD_BITS = 21;
uint64_t sphere_level_fields(int32_t red, int32_t green, int32_t blue) {
    return static_cast<uint64_t>(static_cast<int64_t>(red)) +
           (static_cast<uint64_t>(static_cast<int64_t>(green)) << SPHERE_FIELD_BITS) +
           (static_cast<uint64_t>(static_cast<int64_t>(blue)) << (2 * SPHERE_FIELD_BITS));
}

// pack_fixed_rgb of fields within 0 .. 0xFFFF: each level's integer part moved into its lane.
[[gnu::always_inline]] inline PackedPixel sphere_fields_pixel(uint64_t fields) {
    return static_cast<PackedPixel>(((fields >> 8) & 0xFFu) |
                                    ((fields >> (SPHERE_FIELD_BITS + 8 - 10)) & 0x3FC00u) |
                                    ((fields >> (2 * SPHERE_FIELD_BITS + 8 - 20)) & 0xFF00000u));
}

// The blue levels of the floor's line and ground colours: the only ones the ray's slope (through
// the horizon's blue) changes.
void sphere_floor_blues(const SphereFloorLight &l, FloorColourPair *pair) {
    const double v = l.visibility, g = l.pool, sky = l.sky;
    pair->bright_blue = round_to_int(256 * (v * 85.5 + (1 - v) * sky + 220 * g));
    pair->dark_blue = round_to_int(256 * (v * 42.75 + (1 - v) * sky + 220 * g));
}

// sphere_floor_sample from the light at the point.
void sphere_floor_levels(const SphereFloorLight &l, FloorColourPair *pair) {
    const double v = l.visibility, g = l.pool;
    pair->bright_red = round_to_int(256 * (v * 64.8 + (1 - v) * SPHERE_FOG_RED + 10 * g));
    pair->bright_green = round_to_int(256 * (v * 49.5 + (1 - v) * SPHERE_FOG_GREEN + 30 * g));
    pair->dark_red = round_to_int(256 * (v * 32.4 + (1 - v) * SPHERE_FOG_RED + 10 * g));
    pair->dark_green = round_to_int(256 * (v * 24.75 + (1 - v) * SPHERE_FOG_GREEN + 30 * g));
    sphere_floor_blues(l, pair);
}

void sphere_sparks(double t, PackedPixel *dst) {
    for (int32_t i = 0; i < 3; ++i) {
        const double e = 0.4 * i - 0.55;
        double q = 1 - e * e;
        if (!(q > 0.05)) q = 0.05;
        const double rho = 0.9 * 1.04 * std::sqrt(q);
        const double y = sphere_centre.y + 0.9 * e;
        const double direction = i % 2 == 0 ? 1.0 : -1.0;
        const double a0 = direction * (1.2 + 0.3 * i) * t;
        for (int32_t j = 0; j < 30; ++j) {
            const double a = a0 + 0.09 * j;
            const RayVector p = {sphere_centre.x + rho * std::cos(a), y, sphere_centre.z + rho * std::sin(a)};
            double sx, sy, depth;
            if (!ray_project(sphere_view, p, &sx, &sy, &depth)) continue;
            if (sphere_spark_hidden(sx, sy, depth)) continue;
            const double w = 1 - j / 30.0;
            double radius = 13.2 / depth;
            if (radius < 1) radius = 1;
            add_glow(dst, sx, sy, radius, 40, 60, 255, 0.9 * w);
        }
    }
}

// One block row of the raster: its rays, where its blocks go and its floor samples.
struct SphereRow {
    int32_t y;
    const float *inv;     // sphere_inv_length of the row
    RayVector base, step; // the ray of block n is base + step * n
    PackedPixel *pixels;  // screen row y; the blocks' second rows follow it
    float *depth;         // the row's blocks in sphere_depth
    // Where the floor samples (one every 8 blocks) hit the floor, and how far along their rays.
    double sample_x[SPHERE_SAMPLES], sample_z[SPHERE_SAMPLES], sample_dist[SPHERE_SAMPLES];
};

// Points row at block row y (screen rows y and y + 1) of dst; its step stays the frame's.
void sphere_row_begin(const RayCamera &cam, int32_t y, PackedPixel *dst, SphereRow *row) {
    const int32_t r = y / 2;
    row->y = y;
    row->inv = sphere_inv_length[r];
    row->base = ray_row_base(cam, y);
    row->pixels = dst + y * SCREEN_WIDTH;
    row->depth = sphere_depth + r * SPHERE_BLOCK_COLUMNS;
}

// The blocks n of a row whose column 2n lies in the ball's box: only there is the ball traced.
struct SphereBallBlocks {
    int32_t first, last;
};

SphereBallBlocks sphere_ball_blocks(const RayBox &box, int32_t y) {
    // No block of a row outside the box's rows lies in it.
    if (!(box.first_row <= y && y <= box.last_row)) return {1, 0};
    return {(box.first_column + 1) >> 1, box.last_column >> 1};
}

// step * n for the columns n = 0 .. 160 of the frame: the same for every row.
RayVector sphere_column_step[SPHERE_BLOCK_COLUMNS + 1];

void sphere_column_steps(const RayVector &step) {
    for (int32_t n = 0; n <= SPHERE_BLOCK_COLUMNS; ++n) {
        const double c = n;
        sphere_column_step[n] = {step.x * c, step.y * c, step.z * c};
    }
}

// The camera-space ray of block n, not of unit length: base + step * n.
[[gnu::always_inline]] inline RayVector sphere_ray(const SphereRow &row, int32_t n) {
    const RayVector &across = sphere_column_step[n];
    return RayVector{row.base.x + across.x, row.base.y + across.y, row.base.z + across.z};
}

// Intersects the rays of every eighth block with the floor; a ray that does not reach it lies at
// SPHERE_NO_BALL.
void sphere_floor_samples(const RayCamera &cam, double h, SphereRow *row) {
    for (int32_t k = 0; k < SPHERE_SAMPLES; ++k) {
        const RayVector d = sphere_ray(*row, 8 * k);
        row->sample_x[k] = row->sample_z[k] = 0.0;
        row->sample_dist[k] = SPHERE_NO_BALL;
        if (!(d.y < 0)) continue;
        const double s = h / d.y;
        row->sample_x[k] = cam.position.x + s * d.x;
        row->sample_z[k] = cam.position.z + s * d.z;
        double length;
        if (k < SPHERE_SAMPLES - 1) {
            length = 1 / static_cast<double>(row->inv[8 * k]);
        } else {
            // The right edge's ray lies one column beyond the table.
            const double across = (16 * k - 160) / RAY_FOCAL, down = (100 - row->y) / RAY_FOCAL;
            length = std::sqrt(across * across + 1 + down * down);
        }
        row->sample_dist[k] = s * length;
    }
}

// Whether any block of span k lies in the ball's box. The spans that miss it are drawn by the
// loops made with BALL false, which test no block for the ball.
bool sphere_span_meets_ball(SphereBallBlocks ball, int32_t k) {
    return ball.first <= 8 * k + 7 && 8 * k <= ball.last;
}

// The ball's colour and distance where block n shows it; false (both left alone) where not.
[[gnu::always_inline]] inline bool sphere_ball_block(const SphereRow &row, SphereBallBlocks ball, int32_t n,
                                                     PackedPixel *colour, double *depth) {
    if (!(ball.first <= n && n <= ball.last)) return false;
    const RayVector d = sphere_ray(row, n);
    const double inverse = row.inv[n];
    return sphere_ball_hit(RayVector{d.x * inverse, d.y * inverse, d.z * inverse}, colour, depth);
}

// Fills the 2x2 pixels of block n and its depth.
[[gnu::always_inline]] inline void sphere_put(const SphereRow &row, int32_t n, PackedPixel colour,
                                              double depth) {
    row.depth[n] = static_cast<float>(depth);
    PackedPixel *p = row.pixels + 2 * n;
    p[0] = p[1] = p[SCREEN_WIDTH] = p[SCREEN_WIDTH + 1] = colour;
}

// The floor point of the next block of a near span and its step per block.
// Kept as x + z and x - z in the two lanes of a vector: xx = (x, x), zz = (z, -z), so that one add
// gives both of the lattice's sums. Negation is exact, so -z stepped by -dz stays the exact
// negation of z stepped by dz, and x + (-z) is x - z to the last bit.
typedef double SpherePair __attribute__((vector_size(16)));
struct SphereFloorWalk {
    SpherePair xx, zz, dxx, dzz;
};

SphereFloorWalk sphere_floor_walk(double x, double z, double dx, double dz) {
    return {SpherePair{x, x}, SpherePair{z, -z}, SpherePair{dx, dx}, SpherePair{dz, -dz}};
}

// sphere_on_line of the walk's point, both lattice directions in one vector. The point lies on the
// near floor (within 30 units of the camera, so 6 (x +- z) stays far inside the int32 range), and
// there the low word of the rounded value converted back is the double (v + 1.5 * 2^52) -
// 1.5 * 2^52 itself: the same differences without the trips between registers.
[[gnu::always_inline]] inline bool sphere_walk_on_line(const SphereFloorWalk &walk) {
    constexpr double SHIFT = 6755399441055744.0;
    typedef int64_t SphereMask __attribute__((vector_size(16)));
    const SpherePair u = 6 * (walk.xx + walk.zz);
    const SpherePair f = u - ((u - 0.5 + SHIFT) - SHIFT) - 0.5;
    // |f| by clearing the sign bits; the smaller of two finite distances is below 0.14 exactly
    // when either is.
    const SphereMask magnitude = reinterpret_cast<SphereMask>(f) & INT64_MAX;
    const auto near = reinterpret_cast<SpherePair>(magnitude) < 0.14;
    return (near[0] | near[1]) != 0;
}

// Block n of a near span: the ball where it covers the block (looked for only with BALL), else the
// floor colour that floor_colour gives for a point on a lattice line or off it; then the walk
// moves on one block.
template <bool BALL, typename FloorColour>
[[gnu::always_inline]] inline void sphere_near_block(const SphereRow &row, SphereBallBlocks ball, int32_t n,
                                                     SphereFloorWalk &walk, FloorColour floor_colour) {
    double depth = SPHERE_NO_BALL;
    PackedPixel colour;
    if (!(BALL && sphere_ball_block(row, ball, n, &colour, &depth)))
        colour = floor_colour(sphere_walk_on_line(walk));
    walk.xx += walk.dxx;
    walk.zz += walk.dzz;
    sphere_put(row, n, colour, depth);
}

// The eight blocks of near span k when every level of both ends fits a lane: each stepped level
// lies between its two ends (a step is an eighth of the difference, truncated), so none is
// clamped, and the three levels step as fields of one word, each keeping its exact value.
template <bool BALL>
void sphere_near_span_fields(const SphereRow &row, SphereBallBlocks ball, int32_t k, const FloorColourPair &a,
                             const FloorColourPair &d, SphereFloorWalk walk) {
    uint64_t bright = sphere_level_fields(a.bright_red, a.bright_green, a.bright_blue);
    uint64_t dark = sphere_level_fields(a.dark_red, a.dark_green, a.dark_blue);
    const uint64_t d_bright = sphere_level_fields(d.bright_red, d.bright_green, d.bright_blue);
    const uint64_t d_dark = sphere_level_fields(d.dark_red, d.dark_green, d.dark_blue);
    for (int32_t j = 0; j < 8; ++j) {
        sphere_near_block<BALL>(row, ball, 8 * k + j, walk,
                                [&](bool line) { return sphere_fields_pixel(line ? bright : dark); });
        bright += d_bright;
        dark += d_dark;
    }
}

// The eight blocks of any other near span: each level steps on its own and packing clamps it.
template <bool BALL>
void sphere_near_span_clamped(const SphereRow &row, SphereBallBlocks ball, int32_t k, FloorColourPair a,
                              const FloorColourPair &d, SphereFloorWalk walk) {
    for (int32_t j = 0; j < 8; ++j) {
        sphere_near_block<BALL>(row, ball, 8 * k + j, walk, [&](bool line) {
            return line ? pack_fixed_rgb(a.bright_red, a.bright_green, a.bright_blue)
                        : pack_fixed_rgb(a.dark_red, a.dark_green, a.dark_blue);
        });
        a.bright_red += d.bright_red;
        a.bright_green += d.bright_green;
        a.bright_blue += d.bright_blue;
        a.dark_red += d.dark_red;
        a.dark_green += d.dark_green;
        a.dark_blue += d.dark_blue;
    }
}

// The light and levels at the right end of the row's last near span: sample number at (-1: none).
struct SphereSpanEnd {
    SphereFloorLight light;
    FloorColourPair levels;
    int32_t at = -1;
};

// Span k near the camera, where the floor's colours change slowly enough to be stepped in fixed
// point from the span's two ends; only the lattice is tested per block. The steps go on under the
// ball so that the floor on either side of it matches.
void sphere_near_span(const SphereRow &row, SphereBallBlocks ball, int32_t k, SphereSpanEnd *shared) {
    // Each end's light (fog and pool) and red and green levels are those of the neighbouring
    // span's shared end; only the blues, through the slope of the ray read at a neighbouring
    // column, differ.
    const double ny_a = (row.base.y + sphere_column_step[8 * k].y) * static_cast<double>(row.inv[8 * k]);
    const double ny_b =
        (row.base.y + sphere_column_step[8 * (k + 1)].y) * static_cast<double>(row.inv[8 * k + 7]);
    FloorColourPair a, b;
    if (shared->at == k) {
        a = shared->levels;
        shared->light.sky = sphere_sky_blue(ny_a);
        sphere_floor_blues(shared->light, &a);
    } else {
        sphere_floor_sample(row.sample_x[k], row.sample_z[k], row.sample_dist[k], ny_a, &a);
    }
    shared->light =
        sphere_floor_light(row.sample_x[k + 1], row.sample_z[k + 1], row.sample_dist[k + 1], ny_b);
    sphere_floor_levels(shared->light, &b);
    shared->levels = b;
    shared->at = k + 1;
    const FloorColourPair d = {(b.bright_red - a.bright_red) / 8,   (b.bright_green - a.bright_green) / 8,
                               (b.bright_blue - a.bright_blue) / 8, (b.dark_red - a.dark_red) / 8,
                               (b.dark_green - a.dark_green) / 8,   (b.dark_blue - a.dark_blue) / 8};
    const SphereFloorWalk walk =
        sphere_floor_walk(row.sample_x[k], row.sample_z[k], (row.sample_x[k + 1] - row.sample_x[k]) * 0.125,
                          (row.sample_z[k + 1] - row.sample_z[k]) * 0.125);
    const bool fit = sphere_levels_fit(a) && sphere_levels_fit(b);
    if (sphere_span_meets_ball(ball, k)) {
        if (fit)
            sphere_near_span_fields<true>(row, ball, k, a, d, walk);
        else
            sphere_near_span_clamped<true>(row, ball, k, a, d, walk);
    } else {
        if (fit)
            sphere_near_span_fields<false>(row, ball, k, a, d, walk);
        else
            sphere_near_span_clamped<false>(row, ball, k, a, d, walk);
    }
}

// Span k at the horizon or in the sky: every block traced on its own (the ball looked for only
// with BALL).
template <bool BALL>
void sphere_far_span(const SphereRow &row, SphereBallBlocks ball, int32_t k, const RayVector &position,
                     double h) {
    for (int32_t j = 0; j < 8; ++j) {
        const int32_t n = 8 * k + j;
        double depth = SPHERE_NO_BALL;
        PackedPixel colour;
        if (!(BALL && sphere_ball_block(row, ball, n, &colour, &depth))) {
            const RayVector d = sphere_ray(row, n);
            const double inverse = row.inv[n];
            const double uy = d.y * inverse;
            if (uy < 0) {
                const double s = h / d.y;
                colour =
                    sphere_floor_colour(position.x + s * d.x, position.z + s * d.z, s * (1 / inverse), uy);
            } else {
                colour = pack_rgb(SPHERE_FOG_RED, SPHERE_FOG_GREEN, sphere_sky_blue(uy));
            }
        }
        sphere_put(row, n, colour, depth);
    }
}

} // namespace

const RayCamera &sphere_camera() {
    return sphere_view;
}

float sphere_inv_length_entry(int32_t row, int32_t column) {
    return sphere_inv_length[row][column];
}
float sphere_fog_entry(int32_t i) {
    return sphere_fog_table[i];
}
float sphere_pool_entry(int32_t i) {
    return sphere_pool_table[i];
}

void sphere_frame_setup(double t) {
    if (!sphere_tables_built) sphere_build_tables();
    const RayVector position = {3.4 * std::sin(0.25 * t), 0.5 * std::sin(0.37 * t) + 0.6,
                                3.4 * std::cos(0.25 * t)};
    sphere_centre = {0.0, 0.15 * std::sin(0.5 * t) + 0.1, 0.0};
    const RayVector target = {0.0, sphere_centre.y - 0.2, 0.0};
    sphere_view = ray_camera_look(position, target, 0.2 * std::sin(0.3 * t));
    sphere_ball_o = {position.x - sphere_centre.x, position.y - sphere_centre.y,
                     position.z - sphere_centre.z};
    sphere_ball_m = ray_dot(sphere_ball_o, sphere_ball_o) - SPHERE_RADIUS_SQUARED;
}

int32_t sphere_trace_ball(const RayVector &u, PackedPixel *colour, double *distance) {
    return sphere_ball_hit(u, colour, distance) ? 1 : 0;
}

void sphere_floor_sample(double hx, double hz, double dist, double ny, FloorColourPair *pair) {
    sphere_floor_levels(sphere_floor_light(hx, hz, dist, ny), pair);
}

PackedPixel sphere_floor_colour(double hx, double hz, double dist, double ny) {
    const double factor = sphere_on_line(hx, hz) ? 0.9 : 0.45;
    const SphereFloorLight l = sphere_floor_light(hx, hz, dist, ny);
    const double v = l.visibility, g = l.pool;
    return pack_rgb((1 - v) * SPHERE_FOG_RED + v * 72 * factor + 10 * g,
                    (1 - v) * SPHERE_FOG_GREEN + v * 55 * factor + 30 * g,
                    (1 - v) * l.sky + v * 95 * factor + 220 * g);
}

PackedPixel pack_fixed_rgb(int32_t red, int32_t green, int32_t blue) {
    auto lane = [](int32_t level) -> uint32_t {
        const int32_t v = level >> 8;
        return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
    };
    return pack_lanes(lane(red), lane(green), lane(blue));
}

bool sphere_spark_hidden(double sx, double sy, double depth) {
    if (!(sx >= 0 && sx < SCREEN_WIDTH && sy >= 0 && sy < SCREEN_HEIGHT)) return false;
    const int32_t bx = static_cast<int32_t>(sx), by = static_cast<int32_t>(sy);
    return depth - 0.05 > sphere_depth[(by / 2) * SPHERE_BLOCK_COLUMNS + bx / 2];
}

void sphere_render(double t, PackedPixel *dst) {
    sphere_frame_setup(t);
    const RayCamera &cam = sphere_view;
    const RayBox box =
        ray_ball_box(cam, sphere_centre, SPHERE_RADIUS, SPHERE_RADIUS_SQUARED, SPHERE_NEAR_BOX);
    const double h = SPHERE_FLOOR_Y - cam.position.y;
    const double per_block = 2 / RAY_FOCAL;
    SphereRow row;
    row.step = {cam.right.x * per_block, cam.right.y * per_block, cam.right.z * per_block};
    sphere_column_steps(row.step);
    for (int32_t y = 0; y < SCREEN_HEIGHT; y += 2) {
        sphere_row_begin(cam, y, dst, &row);
        sphere_floor_samples(cam, h, &row);
        const SphereBallBlocks ball = sphere_ball_blocks(box, y);
        SphereSpanEnd shared;
        for (int32_t k = 0; k < SPHERE_SAMPLES - 1; ++k) {
            if (row.sample_dist[k] < SPHERE_NEAR_SPAN && row.sample_dist[k + 1] < SPHERE_NEAR_SPAN)
                sphere_near_span(row, ball, k, &shared);
            else
                sphere_span_meets_ball(ball, k) ? sphere_far_span<true>(row, ball, k, cam.position, h)
                                                : sphere_far_span<false>(row, ball, k, cam.position, h);
        }
    }
    sphere_sparks(t, dst);
}

extern const Effect sphere_effect = {
    EffectKind::SPHERE, "tebbo-sphere", nullptr, simple_render<sphere_render>, {}, nullptr,
};
