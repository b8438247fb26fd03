// Objects: a wobbling, environment-mapped blob drawn with a depth buffer over a contour background.
#include "effects/objects_internal.h"
#include "archive/chunk_reader.h"
#include "pipeline/words.h"
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

constexpr int32_t OBJECTS_LONGITUDES = 40;
constexpr int32_t OBJECTS_LATITUDES = 23;
constexpr int32_t OBJECTS_MAP_SIZE = 128;
constexpr int32_t OBJECTS_FARTHEST = 2147483647;
// 2^23 / 3: 128 map cells span three normal units, in 16.16 fixed point.
constexpr double OBJECTS_MAP_SCALE = 2796202.6666666665;

constexpr GradientStop OBJECTS_GRADIENT[5] = {
    {0.0, 0, 0, 0}, {0.35, 90, 10, 0}, {0.6, 220, 60, 0}, {0.8, 255, 170, 30}, {1.0, 255, 255, 220},
};

// The trigonometric tables, a row of lanes per quantity so that neighbouring longitudes load as pairs.
struct ObjectsLongitudes {
    double sin_theta[OBJECTS_LONGITUDES], cos_theta[OBJECTS_LONGITUDES], sin_3theta[OBJECTS_LONGITUDES],
        cos_3theta[OBJECTS_LONGITUDES];
};
struct ObjectsLatitude {
    double sin_phi, cos_phi, sin_2phi, cos_2phi, sin_5phi, cos_5phi;
};

PackedPixel objects_envmap[OBJECTS_MAP_SIZE * OBJECTS_MAP_SIZE];
LayerBuffer objects_background;
int32_t objects_zbuffer[SCREEN_PIXELS];
ObjectsLongitudes objects_longitude_table;
ObjectsLatitude objects_latitude_table[OBJECTS_LATITUDES];
bool objects_tables_built = false;

// The mesh of the current frame, one row per latitude: rotated positions and screen positions.
// Column 40 repeats column 0, so that a longitude and the next one are always side by side, and
// column 41 pads the row to whole pairs.
constexpr int32_t OBJECTS_ROW = OBJECTS_LONGITUDES + 2;
double objects_mesh_x[OBJECTS_LATITUDES][OBJECTS_ROW], objects_mesh_y[OBJECTS_LATITUDES][OBJECTS_ROW],
    objects_mesh_depth[OBJECTS_LATITUDES][OBJECTS_ROW];
double objects_screen_x[OBJECTS_LATITUDES][OBJECTS_ROW], objects_screen_y[OBJECTS_LATITUDES][OBJECTS_ROW];
// The unnormalised normals of the two triangles of each band and longitude (see objects_render).
double objects_face1_x[OBJECTS_LATITUDES - 1][OBJECTS_LONGITUDES],
    objects_face1_y[OBJECTS_LATITUDES - 1][OBJECTS_LONGITUDES],
    objects_face1_z[OBJECTS_LATITUDES - 1][OBJECTS_LONGITUDES];
double objects_face2_x[OBJECTS_LATITUDES - 1][OBJECTS_LONGITUDES],
    objects_face2_y[OBJECTS_LATITUDES - 1][OBJECTS_LONGITUDES],
    objects_face2_z[OBJECTS_LATITUDES - 1][OBJECTS_LONGITUDES];
// The projected vertices as the filler takes them, rows laid out as the mesh's.
ObjectsScreenVertex objects_screen[OBJECTS_LATITUDES][OBJECTS_ROW];

static_assert(sizeof(objects_envmap) == 128 * 128 * 4);
static_assert(sizeof(objects_zbuffer) == 320 * 200 * 4);
static_assert(sizeof(objects_background) == 256000);
static_assert(OBJECTS_LONGITUDES % 2 == 0);

void objects_build_tables() {
    for (int32_t i = 0; i < OBJECTS_LONGITUDES; ++i) {
        double theta = i / 40.0 * std::numbers::pi * 2.0;
        objects_longitude_table.sin_theta[i] = std::sin(theta);
        objects_longitude_table.cos_theta[i] = std::cos(theta);
        objects_longitude_table.sin_3theta[i] = std::sin(3.0 * theta);
        objects_longitude_table.cos_3theta[i] = std::cos(3.0 * theta);
    }
    for (int32_t j = 0; j < OBJECTS_LATITUDES; ++j) {
        double phi = j / 22.0 * std::numbers::pi;
        objects_latitude_table[j] = {std::sin(phi),       std::cos(phi),       std::sin(2.0 * phi),
                                     std::cos(2.0 * phi), std::sin(5.0 * phi), std::cos(5.0 * phi)};
    }
    objects_tables_built = true;
}

// Compiler vectors (plain lanes on any target): two doubles side by side and their comparison
// masks.
typedef double ObjectsPair __attribute__((vector_size(16)));
typedef int64_t ObjectsMask __attribute__((vector_size(16)));

// One lane or a pair of lanes from p, for the routines written once for both.
template <typename Lanes> Lanes objects_load(const double *p) {
    Lanes x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
template <typename Lanes> void objects_store(double *p, Lanes x) {
    std::memcpy(p, &x, sizeof x);
}

// Lane k of x (a single lane is x itself).
template <typename Lanes> double objects_lane(Lanes x, int32_t k) {
    if constexpr (std::is_same_v<Lanes, double>)
        return x;
    else
        return x[k];
}

// The square root of each lane, correctly rounded as the single routine is.
template <typename Lanes> Lanes objects_sqrt(Lanes x) {
    if constexpr (std::is_same_v<Lanes, double>)
        return std::sqrt(x);
    else
        return Lanes{std::sqrt(x[0]), std::sqrt(x[1])};
}

// len, or 1.0 where len is exactly zero.
template <typename Lanes> Lanes objects_nonzero(Lanes len) {
    if constexpr (std::is_same_v<Lanes, double>) {
        return len == 0.0 ? 1.0 : len;
    } else {
        const ObjectsMask zero = len == 0.0;
        const ObjectsPair one = {1.0, 1.0};
        return reinterpret_cast<ObjectsPair>((reinterpret_cast<ObjectsMask>(len) & ~zero) |
                                             (reinterpret_cast<ObjectsMask>(one) & zero));
    }
}

// round_to_int of both lanes: the low words of x + 1.5 * 2^52, in words 0 and 2.
inline SignedWords objects_round(ObjectsPair x) {
    return reinterpret_cast<SignedWords>(x + 6755399441055744.0);
}

// The x of an edge at row centre yc is origin + run * (yc - start) / rise. Lane 0 holds the long
// edge from top to bottom, lane 1 the short edge beside the rows at hand. A horizontal short edge
// is the constant middle.sx, written as run 0 and rise 1: origin plus a zero is origin (for finite
// values, and up to the sign of a zero origin, which no rounding after it can tell).
struct ObjectsEdges {
    ObjectsPair origin, run, start, rise;
};

// Fills one row's span of pixels x_first..x_last (on screen, not empty) from map coordinates u, v
// and depth z at its first pixel, each stepping by its step per pixel with 32-bit wrap-around.
void objects_fill_span(PackedPixel *row, int32_t *depth_row, int32_t x_first, int32_t x_last, uint32_t z,
                       uint32_t u, uint32_t v, uint32_t depth_step, uint32_t u_step, uint32_t v_step) {
    // The pixels by an index that counts up to zero from the end of the span.
    PackedPixel *const row_end = row + x_last + 1;
    int32_t *const depth_end = depth_row + x_last + 1;
    const intptr_t count = x_last + 1 - x_first;
    // When the map coordinates start and end the span inside the map, without a wrap of their
    // words in between, they stay inside all along (they change linearly) and need no clamp.
    // The ends, at most 319 steps apart, are exact in 64 bits; a negative one sets the high bits.
    const int64_t u_first = static_cast<int32_t>(u), v_first = static_cast<int32_t>(v);
    const int64_t u_end = u_first + (count - 1) * static_cast<int64_t>(static_cast<int32_t>(u_step));
    const int64_t v_end = v_first + (count - 1) * static_cast<int64_t>(static_cast<int32_t>(v_step));
    if (static_cast<uint64_t>(u_first | v_first | u_end | v_end) < uint64_t{OBJECTS_MAP_SIZE} << 16) {
        for (intptr_t k = -count; k != 0; ++k) {
            if (static_cast<int32_t>(z) < depth_end[k]) {
                depth_end[k] = static_cast<int32_t>(z);
                // Both words lie in 0 .. 2^23 - 1 here, so the shifts need no sign.
                row_end[k] = objects_envmap[((v >> 16) << 7) + (u >> 16)];
            }
            z += depth_step;
            u += u_step;
            v += v_step;
        }
        return;
    }
    for (intptr_t k = -count; k != 0; ++k) {
        if (static_cast<int32_t>(z) < depth_end[k]) {
            depth_end[k] = static_cast<int32_t>(z);
            int32_t column = static_cast<int32_t>(u) >> 16;
            int32_t map_row = static_cast<int32_t>(v) >> 16;
            column = column < 0 ? 0 : column > 127 ? 127 : column;
            map_row = map_row < 0 ? 0 : map_row > 127 ? 127 : map_row;
            row_end[k] = objects_envmap[map_row * OBJECTS_MAP_SIZE + column];
        }
        z += depth_step;
        u += u_step;
        v += v_step;
    }
}

// objects_draw_triangle with its doubled signed area l already known.
void objects_fill_triangle(PackedPixel *dst, const ObjectsScreenVertex &a, const ObjectsScreenVertex &b,
                           const ObjectsScreenVertex &c, double l) {
    // Plane gradients of depth, u and v: d/dx = ((C.sy - A.sy) dB - (B.sy - A.sy) dC) / l and
    // d/dy = (dC (B.sx - A.sx) - dB (C.sx - A.sx)) / l, u and v side by side.
    const double cy_ay = c.sy - a.sy, by_ay = b.sy - a.sy, bx_ax = b.sx - a.sx, cx_ax = c.sx - a.sx;
    const double depth_db = b.depth - a.depth, depth_dc = c.depth - a.depth;
    const ObjectsPair uv_db = {b.u - a.u, b.v - a.v}, uv_dc = {c.u - a.u, c.v - a.v};
    const double depth_gx = (cy_ay * depth_db - by_ay * depth_dc) / l;
    const double depth_gy = (depth_dc * bx_ax - depth_db * cx_ax) / l;
    const ObjectsPair uv_gx = (cy_ay * uv_db - by_ay * uv_dc) / l;
    const ObjectsPair uv_gy = (uv_dc * bx_ax - uv_db * cx_ax) / l;

    const ObjectsScreenVertex *top = &a, *middle = &b, *bottom = &c;
    if (top->sy > middle->sy) std::swap(top, middle);
    if (top->sy > bottom->sy) std::swap(top, bottom);
    if (middle->sy > bottom->sy) std::swap(middle, bottom);
    if (bottom->sy - top->sy < 0.000000001) return;

    int32_t y_first = ceil_to_int(top->sy - 0.5);
    int32_t y_last = ceil_to_int(bottom->sy - 0.5) - 1;
    if (y_first < 0) y_first = 0;
    if (y_last > SCREEN_HEIGHT - 1) y_last = SCREEN_HEIGHT - 1;
    if (y_first > y_last) return;

    // The depth and the map coordinates step in 32-bit words that wrap like the machine's
    // registers: a sliver with a vanishing area can have gradients far beyond 16.16 range.
    const uint32_t depth_step = static_cast<uint32_t>(round_to_int(depth_gx * 65536));
    const SignedWords uv_steps = objects_round(uv_gx * OBJECTS_MAP_SCALE);
    const uint32_t u_step = static_cast<uint32_t>(uv_steps[0]), v_step = static_cast<uint32_t>(uv_steps[2]);
    const ObjectsPair uv_base = ObjectsPair{a.u, a.v} + 1.5;

    // Rows whose centre lies at or below the middle vertex end on the lower short edge, those
    // above on the upper one. The first lower row is guessed, then settled by the test itself.
    const double middle_sy = middle->sy;
    int32_t y_middle = ceil_to_int(middle_sy - 0.5);
    if (y_middle < y_first) y_middle = y_first;
    if (y_middle > y_last + 1) y_middle = y_last + 1;
    while (y_middle > y_first && y_middle - 0.5 >= middle_sy) --y_middle;
    while (y_middle <= y_last && !(y_middle + 0.5 >= middle_sy)) ++y_middle;

    const double long_run = bottom->sx - top->sx, long_rise = bottom->sy - top->sy;
    const bool upper_flat = middle_sy <= top->sy, lower_flat = bottom->sy <= middle_sy;
    const ObjectsEdges lower = {{top->sx, middle->sx},
                                {long_run, lower_flat ? 0.0 : bottom->sx - middle->sx},
                                {top->sy, middle_sy},
                                {long_rise, lower_flat ? 1.0 : bottom->sy - middle_sy}};
    ObjectsEdges e = lower;
    if (y_first < y_middle)
        e = ObjectsEdges{{top->sx, upper_flat ? middle->sx : top->sx},
                         {long_run, upper_flat ? 0.0 : middle->sx - top->sx},
                         {top->sy, top->sy},
                         {long_rise, upper_flat ? 1.0 : middle_sy - top->sy}};

    PackedPixel *row = dst + y_first * SCREEN_WIDTH;
    int32_t *depth_row = objects_zbuffer + y_first * SCREEN_WIDTH;
    double yc = y_first + 0.5; // exact steps of 1 on small integers plus a half
    for (int32_t y = y_first; y <= y_last; ++y, yc += 1.0, row += SCREEN_WIDTH, depth_row += SCREEN_WIDTH) {
        if (y == y_middle) e = lower;
        const ObjectsPair ends = e.origin + e.run * (yc - e.start) / e.rise;
        // Left and right: the ends swapped when the first lies right of the second.
        const double xl = ends[1] < ends[0] ? ends[1] : ends[0];
        const double xr = ends[0] > ends[1] ? ends[0] : ends[1];

        int32_t x_first = ceil_to_int(xl - 0.5);
        int32_t x_last = ceil_to_int(xr - 0.5) - 1;
        if (x_first < 0) x_first = 0;
        if (x_last > SCREEN_WIDTH - 1) x_last = SCREEN_WIDTH - 1;
        if (x_first > x_last) continue;

        const double dx = x_first + 0.5 - a.sx;
        const double dy = yc - a.sy;
        const uint32_t z =
            static_cast<uint32_t>(round_to_int((a.depth + dx * depth_gx + dy * depth_gy) * 65536));
        const SignedWords uv = objects_round((uv_base + dx * uv_gx + dy * uv_gy) * OBJECTS_MAP_SCALE);
        objects_fill_span(row, depth_row, x_first, x_last, z, static_cast<uint32_t>(uv[0]),
                          static_cast<uint32_t>(uv[2]), depth_step, u_step, v_step);
    }
}

// The rotated vertices of latitude row j, longitudes i and i + 1.
void objects_place_pair(int32_t j, int32_t i, const double *wave1, double rho_base, double wave3,
                        const double (&rotation)[6]) {
    const ObjectsLatitude &la = objects_latitude_table[j];
    const double sin_a = rotation[0], cos_a = rotation[1], sin_b = rotation[2], cos_b = rotation[3],
                 sin_g = rotation[4], cos_g = rotation[5];
    const ObjectsPair cos_theta = objects_load<ObjectsPair>(objects_longitude_table.cos_theta + i);
    const ObjectsPair sin_theta = objects_load<ObjectsPair>(objects_longitude_table.sin_theta + i);
    // rho = 1 + W2 + W1 W3, its first sum shared by the row.
    const ObjectsPair rho = rho_base + objects_load<ObjectsPair>(wave1 + i) * wave3;
    const ObjectsPair x0 = rho * la.sin_phi * cos_theta;
    const ObjectsPair y0 = rho * la.sin_phi * sin_theta;
    const ObjectsPair z0 = 0.8 * rho * la.cos_phi;
    const ObjectsPair y1 = y0 * cos_a + z0 * sin_a;
    const ObjectsPair z1 = z0 * cos_a - y0 * sin_a;
    const ObjectsPair x2 = x0 * cos_b + y1 * sin_b;
    const ObjectsPair y2 = y1 * cos_b - x0 * sin_b;
    const ObjectsPair x3 = x2 * cos_g - z1 * sin_g;
    const ObjectsPair z3 = x2 * sin_g + z1 * cos_g;
    objects_store(&objects_mesh_x[j][i], x3);
    objects_store(&objects_mesh_y[j][i], z3);
    objects_store(&objects_mesh_depth[j][i], y2);
}

// The face normals of band j, longitudes i and i + 1: triangle 1 is (v(j, i), v(j + 1, i),
// v(j, i + 1)), triangle 2 is (v(j, i + 1), v(j + 1, i), v(j + 1, i + 1)); each is e1 x e2 with
// e1 = Q - P and e2 = R - P for its corners (P, Q, R).
void objects_face_pair(int32_t j, int32_t i) {
    auto at = [](const double(*mesh)[OBJECTS_ROW], int32_t row, int32_t column) {
        return objects_load<ObjectsPair>(&mesh[row][column]);
    };
    const ObjectsPair ax = at(objects_mesh_x, j, i), ay = at(objects_mesh_y, j, i),
                      az = at(objects_mesh_depth, j, i);
    const ObjectsPair bx = at(objects_mesh_x, j + 1, i), by = at(objects_mesh_y, j + 1, i),
                      bz = at(objects_mesh_depth, j + 1, i);
    const ObjectsPair cx = at(objects_mesh_x, j, i + 1), cy = at(objects_mesh_y, j, i + 1),
                      cz = at(objects_mesh_depth, j, i + 1);
    const ObjectsPair dx = at(objects_mesh_x, j + 1, i + 1), dy = at(objects_mesh_y, j + 1, i + 1),
                      dz = at(objects_mesh_depth, j + 1, i + 1);
    auto cross = [&](ObjectsPair px, ObjectsPair py, ObjectsPair pz, ObjectsPair qx, ObjectsPair qy,
                     ObjectsPair qz, ObjectsPair rx, ObjectsPair ry, ObjectsPair rz, double *nx, double *ny,
                     double *nz) {
        const ObjectsPair e1x = qx - px, e1y = qy - py, e1z = qz - pz;
        const ObjectsPair e2x = rx - px, e2y = ry - py, e2z = rz - pz;
        objects_store(nx, e1y * e2z - e1z * e2y);
        objects_store(ny, e1z * e2x - e1x * e2z);
        objects_store(nz, e1x * e2y - e1y * e2x);
    };
    cross(ax, ay, az, bx, by, bz, cx, cy, cz, &objects_face1_x[j][i], &objects_face1_y[j][i],
          &objects_face1_z[j][i]);
    cross(cx, cy, cz, bx, by, bz, dx, dy, dz, &objects_face2_x[j][i], &objects_face2_y[j][i],
          &objects_face2_z[j][i]);
}

// The normal of vertex (j, i): the face normals of its triangles summed from zero in the order the
// triangles come band by band, i ascending, triangle 1 before 2. For i >= 1 the band above gives
// 2 (i - 1), 1 (i), 2 (i) and the band below 1 (i - 1), 2 (i - 1), 1 (i); longitude 0 meets its
// left neighbour 39 last in each band. Lanes holds longitudes i (and i + 1); i = 0 only alone.
template <typename Lanes> void objects_vertex_normal(int32_t j, int32_t i, Lanes &nx, Lanes &ny, Lanes &nz) {
    nx = ny = nz = Lanes{} + 0.0;
    auto add = [&](const double(*fx)[OBJECTS_LONGITUDES], const double(*fy)[OBJECTS_LONGITUDES],
                   const double(*fz)[OBJECTS_LONGITUDES], int32_t band, int32_t column) {
        nx += objects_load<Lanes>(&fx[band][column]);
        ny += objects_load<Lanes>(&fy[band][column]);
        nz += objects_load<Lanes>(&fz[band][column]);
    };
#define OBJECTS_FACE1 objects_face1_x, objects_face1_y, objects_face1_z
#define OBJECTS_FACE2 objects_face2_x, objects_face2_y, objects_face2_z
    const int32_t last = OBJECTS_LONGITUDES - 1;
    if (j > 0) {
        if (i > 0) {
            add(OBJECTS_FACE2, j - 1, i - 1);
            add(OBJECTS_FACE1, j - 1, i);
            add(OBJECTS_FACE2, j - 1, i);
        } else {
            add(OBJECTS_FACE1, j - 1, 0);
            add(OBJECTS_FACE2, j - 1, 0);
            add(OBJECTS_FACE2, j - 1, last);
        }
    }
    if (j < OBJECTS_LATITUDES - 1) {
        if (i > 0) {
            add(OBJECTS_FACE1, j, i - 1);
            add(OBJECTS_FACE2, j, i - 1);
            add(OBJECTS_FACE1, j, i);
        } else {
            add(OBJECTS_FACE1, j, 0);
            add(OBJECTS_FACE1, j, last);
            add(OBJECTS_FACE2, j, last);
        }
    }
#undef OBJECTS_FACE1
#undef OBJECTS_FACE2
}

// Projects vertex (j, i) (and i + 1 for a pair) with its normal.
template <typename Lanes> void objects_project(int32_t j, int32_t i, double cx, double cy) {
    Lanes nx, ny, nz;
    objects_vertex_normal(j, i, nx, ny, nz);
    const Lanes depth = objects_load<Lanes>(&objects_mesh_depth[j][i]);
    const Lanes p = 4.0 / (depth + 4.0);
    const Lanes sx = objects_load<Lanes>(&objects_mesh_x[j][i]) * 64.0 * p + cx;
    const Lanes sy = 64.0 * objects_load<Lanes>(&objects_mesh_y[j][i]) * p + cy;
    const Lanes len = objects_nonzero(objects_sqrt(nx * nx + ny * ny + nz * nz));
    const Lanes u = nx / len, v = ny / len;
    objects_store(&objects_screen_x[j][i], sx);
    objects_store(&objects_screen_y[j][i], sy);
    for (int32_t k = 0; k < static_cast<int32_t>(sizeof(Lanes) / sizeof(double)); ++k)
        objects_screen[j][i + k] = {objects_lane(sx, k), objects_lane(sy, k), objects_lane(depth, k),
                                    objects_lane(u, k), objects_lane(v, k)};
}

} // namespace

void objects_reset_depth() {
    // Four vector stores a step, where the plain loop takes one.
    const SignedWords farthest = {OBJECTS_FARTHEST, OBJECTS_FARTHEST, OBJECTS_FARTHEST, OBJECTS_FARTHEST};
    static_assert(SCREEN_PIXELS % 16 == 0);
    for (int32_t i = 0; i < SCREEN_PIXELS; i += 16) {
        std::memcpy(objects_zbuffer + i, &farthest, sizeof farthest);
        std::memcpy(objects_zbuffer + i + 4, &farthest, sizeof farthest);
        std::memcpy(objects_zbuffer + i + 8, &farthest, sizeof farthest);
        std::memcpy(objects_zbuffer + i + 12, &farthest, sizeof farthest);
    }
}

PackedPixel objects_envmap_entry(int32_t row, int32_t column) {
    return objects_envmap[row * OBJECTS_MAP_SIZE + column];
}

void objects_precalc() {
    const uint8_t *heights = chunk_map(OBJECTS_BG_CHUNK, OBJECTS_BG_BYTES);

    uint8_t colours[256][3];
    build_gradient_table(OBJECTS_GRADIENT, 5, colours);

    for (int32_t r = 0; r < OBJECTS_MAP_SIZE; ++r) {
        for (int32_t q = 0; q < OBJECTS_MAP_SIZE; ++q) {
            double x = (q + 0.5) * 0.0078125 * 3.0 - 1.5 + 0.35;
            double y = (r + 0.5) * 0.0078125 * 3.0 - 1.5 + 0.4;
            double d = std::sqrt(x * x + y * y);
            int32_t k = round_to_int((1 - d / 1.6) * 255);
            if (k < 0) k = 0;
            if (k > 255) k = 255;
            objects_envmap[r * OBJECTS_MAP_SIZE + q] =
                pack_lanes(colours[k][0], colours[k][1], colours[k][2]);
        }
    }

    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            int32_t b = heights[(256 * y / 200) * 256 + 256 * x / 320];
            double q = b / 42.0;
            double g = 1 - 5 * std::fabs(q - std::floor(q) - 0.5);
            if (g < 0) g = 0;
            uint32_t red = static_cast<uint32_t>(30 * (1 - g) + 60);
            uint32_t blue = static_cast<uint32_t>(90 * g + 10);
            objects_background[y * SCREEN_WIDTH + x] = pack_lanes(red, 0, blue);
        }
    }
}

void objects_render(double t, PackedPixel *dst) {
    double alpha = 0.7 * t, beta = 0.9 * t, gamma = 0.4 * t;
    double cx = std::sin(0.43 * t) * 320 * 0.22 + 160;
    double cy = std::sin(0.31 * t + 1) * 200 * 0.18 + 100;

    copy_pixels(dst, objects_background, SCREEN_PIXELS);
    objects_reset_depth();

    if (!objects_tables_built) objects_build_tables();

    // The travelling waves, from the tables and a few sines of t by the angle-sum formulas.
    double w1_sin = std::sin(1.3 * t), w1_cos = std::cos(1.3 * t);
    double w2_sin = std::sin(1.7 * t), w2_cos = std::cos(1.7 * t);
    double w3_sin = std::sin(0.9 * t), w3_cos = std::cos(0.9 * t);
    double wave1[OBJECTS_LONGITUDES], wave2[OBJECTS_LATITUDES], wave3[OBJECTS_LATITUDES];
    const ObjectsLongitudes &lo = objects_longitude_table;
    for (int32_t i = 0; i < OBJECTS_LONGITUDES; ++i)
        wave1[i] = lo.sin_3theta[i] * w1_cos + lo.cos_3theta[i] * w1_sin; // sin(3θ + 1.3t)
    for (int32_t j = 0; j < OBJECTS_LATITUDES; ++j) {
        const ObjectsLatitude &la = objects_latitude_table[j];
        wave2[j] = 0.15 * (la.sin_5phi * w2_cos - la.cos_5phi * w2_sin); // sin(5φ − 1.7t)
        wave3[j] = 0.25 * (la.sin_2phi * w3_cos + la.cos_2phi * w3_sin); // sin(2φ + 0.9t)
    }

    const double rotation[6] = {std::sin(alpha), std::cos(alpha), std::sin(beta),
                                std::cos(beta),  std::sin(gamma), std::cos(gamma)};
    for (int32_t j = 0; j < OBJECTS_LATITUDES; ++j) {
        for (int32_t i = 0; i < OBJECTS_LONGITUDES; i += 2)
            objects_place_pair(j, i, wave1, 1 + wave2[j], wave3[j], rotation);
        objects_mesh_x[j][OBJECTS_LONGITUDES] = objects_mesh_x[j][0];
        objects_mesh_y[j][OBJECTS_LONGITUDES] = objects_mesh_y[j][0];
        objects_mesh_depth[j][OBJECTS_LONGITUDES] = objects_mesh_depth[j][0];
    }

    for (int32_t j = 0; j < OBJECTS_LATITUDES - 1; ++j)
        for (int32_t i = 0; i < OBJECTS_LONGITUDES; i += 2) objects_face_pair(j, i);

    // Longitude 0 sums its faces in its own order, so it goes alone, and so does the odd one left.
    for (int32_t j = 0; j < OBJECTS_LATITUDES; ++j) {
        objects_project<double>(j, 0, cx, cy);
        for (int32_t i = 1; i < OBJECTS_LONGITUDES - 1; i += 2) objects_project<ObjectsPair>(j, i, cx, cy);
        objects_project<double>(j, OBJECTS_LONGITUDES - 1, cx, cy);
        objects_screen_x[j][OBJECTS_LONGITUDES] = objects_screen_x[j][0];
        objects_screen_y[j][OBJECTS_LONGITUDES] = objects_screen_y[j][0];
        objects_screen[j][OBJECTS_LONGITUDES] = objects_screen[j][0];
    }

    // The triangles of the normals, in the same order, culled where their signed area
    // (B.sx - A.sx)(C.sy - A.sy) - (B.sy - A.sy)(C.sx - A.sx) is not positive: the filler's l
    // with the factors of its products swapped.
    for (int32_t j = 0; j < OBJECTS_LATITUDES - 1; ++j) {
        double area1[OBJECTS_LONGITUDES], area2[OBJECTS_LONGITUDES];
        for (int32_t i = 0; i < OBJECTS_LONGITUDES; i += 2) {
            auto at = [](const double(*screen)[OBJECTS_ROW], int32_t row, int32_t column) {
                return objects_load<ObjectsPair>(&screen[row][column]);
            };
            const ObjectsPair ax = at(objects_screen_x, j, i), ay = at(objects_screen_y, j, i);
            const ObjectsPair bx = at(objects_screen_x, j + 1, i), by = at(objects_screen_y, j + 1, i);
            const ObjectsPair cx_ = at(objects_screen_x, j, i + 1), cy_ = at(objects_screen_y, j, i + 1);
            const ObjectsPair dx = at(objects_screen_x, j + 1, i + 1),
                              dy = at(objects_screen_y, j + 1, i + 1);
            objects_store(area1 + i, (bx - ax) * (cy_ - ay) - (by - ay) * (cx_ - ax));
            objects_store(area2 + i, (bx - cx_) * (dy - cy_) - (by - cy_) * (dx - cx_));
        }
        const ObjectsScreenVertex *upper = objects_screen[j], *lower = objects_screen[j + 1];
        for (int32_t i = 0; i < OBJECTS_LONGITUDES; ++i) {
            if (area1[i] > 0) objects_fill_triangle(dst, upper[i], lower[i], upper[i + 1], area1[i]);
            if (area2[i] > 0) objects_fill_triangle(dst, upper[i + 1], lower[i], lower[i + 1], area2[i]);
        }
    }
}

void objects_draw_triangle(PackedPixel *dst, const ObjectsScreenVertex &a, const ObjectsScreenVertex &b,
                           const ObjectsScreenVertex &c) {
    objects_fill_triangle(dst, a, b, c, (c.sy - a.sy) * (b.sx - a.sx) - (b.sy - a.sy) * (c.sx - a.sx));
}

extern const Effect objects_effect = {
    EffectKind::OBJECTS,
    "kw3-objects",
    objects_precalc,
    simple_render<objects_render>,
    {OBJECTS_BG_CHUNK},
    nullptr,
    {{OBJECTS_BG_CHUNK}, OBJECTS_BG_BYTES},
};
