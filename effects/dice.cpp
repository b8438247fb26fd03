// Dice: three grained cubes tumbling above a lamp-lit plank floor that catches their shadows.
#include "effects/dice_internal.h"
#include "pipeline/words.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <iterator>
#include <utility>

// The picture dice_render builds each frame, indexed as rows of SCREEN_WIDTH pixels: the floor
// spans write every pixel of each row, the cubes are drawn over them, and the effect's render
// function copies it out whole.
LayerBuffer dice_frame;

namespace {

// Cube corners sit at ±0.35 on each local axis, so the half diagonal is about 0.606; the lowest
// die centre in dice_place is 0.6125, so no corner ever goes below the floor plane y = 0.
constexpr double DIE_HALF_SIZE = 0.35;
// The lamp hangs 5 units above the floor plane y = 0. Both the floor's lit circle and the central
// projection of the shadows are taken from this point.
constexpr double DICE_LIGHT_X = 0.4, DICE_LIGHT_Y = 5.0, DICE_LIGHT_Z = 0.3;
// Screen pixels per unit of view slope. dice_draw_floor and dice_precalc write 210, 160 and 100 as
// literals, so those must change together with these constants.
constexpr double DICE_FOCAL = 210.0;
// A point with less depth than this along the view direction is not projected, and any face or
// shadow that has such a point is skipped whole.
constexpr double DICE_NEAR = 0.05;
constexpr double DICE_CENTRE_X = 160.0, DICE_CENTRE_Y = 100.0;

// One period of sine in 4096 entries. Indices are masked with DICE_SIN_SIZE - 1, so the size must
// stay a power of two.
constexpr int32_t DICE_SIN_SIZE = 4096;
constexpr int32_t DICE_SAMPLES = 11; // floor rays per row, one every span (the last beyond the row)
// 10 spans of 32 pixels cover 320 columns, the row width that the literal 160 centres.
constexpr int32_t DICE_SPAN = 32;
constexpr int32_t DICE_SPANS = 10;
// Fog is indexed by 16 times the distance along the ray and clamped to 1023, so it stops changing
// beyond about 64 units. Entry k holds exp(-0.03 k / 16); at 10 units that is entry 160, about
// 0.74.
constexpr int32_t DICE_FOG_SIZE = 1024;
// Entry k is for a squared horizontal distance of k / 64 from the lamp's foot. The cone 1 - q / 9
// reaches zero at k = 576, a radius of 3, so entries 0 to 576 cover the whole lit circle.
constexpr int32_t DICE_LAMP_SIZE = 577;
constexpr int32_t DICE_LAMP_REACH = 576; // 64 * radius^2: squared distances from here on are unlit
// Indices 0 to 1024 are the clamped light values from dice_light_word. The top entry, 32512,
// equals 127 * 256, so after >> 8 every value reads as a level from 0 to 127.
constexpr int32_t DICE_SHADE_SIZE = 1025;
// 1024 texels span 40 units of floor, from -20 to 20 on x and z: 25.6 texels per unit.
constexpr int32_t DICE_FLOOR_SIZE = 1024;
constexpr int32_t DICE_FACE_SIZE = 64;
// Rows are light levels 0 to 127 and columns are texel values 0 to 63. The textures store round(63
// * grain) and grain is at most 1, so a texel never exceeds 63.
constexpr int32_t DICE_LEVELS = 128;
constexpr int32_t DICE_TEXELS = 64;
// Four colour sets for the faces, picked by how straight up a face points (see dice_draw_die).
constexpr int32_t DICE_HIGHLIGHTS = 4;

float dice_sin[DICE_SIN_SIZE];
// The length of the unnormalised floor ray for each row and sample. It turns the ray parameter tau
// into a distance for the fog.
float dice_ray_length[SCREEN_HEIGHT][DICE_SAMPLES];
float dice_fog[DICE_FOG_SIZE];
float dice_lamp[DICE_LAMP_SIZE];
int16_t dice_shade_curve[DICE_SHADE_SIZE];
uint8_t dice_floor_texture[DICE_FLOOR_SIZE * DICE_FLOOR_SIZE];
uint8_t dice_face_textures[3][DICE_FACE_SIZE * DICE_FACE_SIZE];
PackedPixel dice_floor_colours[DICE_LEVELS * DICE_TEXELS];
PackedPixel dice_face_colours[DICE_HIGHLIGHTS][DICE_LEVELS * DICE_TEXELS];
// These pin every table size, and with them SCREEN_HEIGHT at 200, to the literal numbers used in
// the loops.
static_assert(sizeof dice_sin == 4096 * 4 && sizeof dice_ray_length == 200 * 11 * 4 &&
              sizeof dice_fog == 1024 * 4 && sizeof dice_lamp == 577 * 4 &&
              sizeof dice_shade_curve == 1025 * 2);
static_assert(sizeof dice_floor_texture == 1024 * 1024 && sizeof dice_face_textures == 3 * 64 * 64);
static_assert(sizeof dice_floor_colours == 128 * 64 * 4 && sizeof dice_face_colours == 4 * 128 * 64 * 4);

// A pixel is in this frame's shadow exactly when its mask byte equals the stamp, so the mask needs
// clearing only when the 8-bit stamp wraps.
uint8_t dice_shadow_mask[SCREEN_PIXELS];
// Incremented at the start of each frame before any shadow is stamped, so the first frame uses 1
// and the zeroed mask matches nothing.
uint8_t dice_shadow_stamp = 0;
// The columns this frame's shadows touch in each row (first > last: none). Outside them no mask
// byte can hold the stamp, so the floor skips the mask there.
int16_t dice_shadow_first[SCREEN_HEIGHT];
int16_t dice_shadow_last[SCREEN_HEIGHT];

struct DiceVec {
    double x, y, z;
};

DiceVec operator+(DiceVec a, DiceVec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
DiceVec operator-(DiceVec a, DiceVec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
DiceVec operator*(double s, DiceVec a) {
    return {s * a.x, s * a.y, s * a.z};
}
double dot(DiceVec a, DiceVec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
DiceVec cross(DiceVec a, DiceVec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(DiceVec a) {
    return std::sqrt(dot(a, a));
}
// A zero vector is returned as zero rather than divided by zero.
DiceVec normalise(DiceVec a) {
    double l = length(a);
    if (l == 0.0) l = 1.0;
    return {a.x / l, a.y / l, a.z / l};
}

// The rotation's columns are the cube's local axes in world space; dice_draw_die reads column a,
// with either sign, as a face normal.
struct DieState {
    DiceVec position;
    double rotation[3][3];
};

// Position + rotation * local.
DiceVec die_point(const DieState &die, DiceVec local) {
    const double(&m)[3][3] = die.rotation;
    return die.position + DiceVec{m[0][0] * local.x + m[0][1] * local.y + m[0][2] * local.z,
                                  m[1][0] * local.x + m[1][1] * local.y + m[1][2] * local.z,
                                  m[2][0] * local.x + m[2][1] * local.y + m[2][2] * local.z};
}

struct DiceCamera {
    DiceVec eye, forward, right, up;
};

struct DiceScreenPoint {
    double sx, sy;
};

// Matrix product out = a * b. out must not be a or b, since it is written while they are still
// being read.
void multiply(const double (&a)[3][3], const double (&b)[3][3], double (&out)[3][3]) {
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// Each die bounces: its height is 0.6125 + 0.7 |sin|, between 0.6125 and 1.3125, touching down
// where the sine crosses zero. The offsets of 2.1 per index keep the three out of step. gamma is
// 0.4 t i, so die 0 never turns about z.
DieState dice_place(int32_t i, double t) {
    DieState die;
    die.position = {1.3 * std::sin(0.35 * t + 2.1 * i), 0.6125 + 0.7 * std::fabs(std::sin(1.6 * t + 2.1 * i)),
                    std::cos(0.29 * t + 2.73 * i)};
    const double alpha = 1.3 * t + 2.1 * i, beta = 0.9 * t + i, gamma = 0.4 * t * i;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double cg = std::cos(gamma), sg = std::sin(gamma);
    const double rx[3][3] = {{1.0, 0.0, 0.0}, {0.0, ca, -sa}, {0.0, sa, ca}};
    const double ry[3][3] = {{cb, 0.0, sb}, {0.0, 1.0, 0.0}, {-sb, 0.0, cb}};
    const double rz[3][3] = {{cg, -sg, 0.0}, {sg, cg, 0.0}, {0.0, 0.0, 1.0}};
    double rxy[3][3];
    // The rotation is rx * ry * rz, so the z turn acts on local coordinates first.
    multiply(rx, ry, rxy);
    multiply(rxy, rz, die.rotation);
    return die;
}

// The eye circles the y axis at radius 3.6, one turn every 2π / 0.15 ≈ 41.9 time units, at a
// height of 2.4 to 3.2, looking at (0, 0.3, 0). The view never points straight down, so the cross
// product with world up is never zero.
DiceCamera dice_place_camera(double t) {
    DiceCamera c;
    const double theta = 0.15 * t;
    c.eye = {3.6 * std::sin(theta), 2.8 + 0.4 * std::sin(0.2 * t), 3.6 * std::cos(theta)};
    c.forward = normalise(DiceVec{0.0, 0.3, 0.0} - c.eye);
    const DiceVec right0 = normalise(cross(c.forward, DiceVec{0.0, 1.0, 0.0}));
    const DiceVec up0 = cross(right0, c.forward);
    // A slow roll of up to 0.15 rad turns right and up within their own plane, keeping the three
    // axes orthonormal. The floor's ray lengths rely on that.
    const double roll = 0.15 * std::sin(0.17 * t);
    const double cr = std::cos(roll), sr = std::sin(roll);
    c.right = {right0.x * cr + up0.x * sr, right0.y * cr + up0.y * sr, right0.z * cr + up0.z * sr};
    c.up = {up0.x * cr - right0.x * sr, up0.y * cr - right0.y * sr, up0.z * cr - right0.z * sr};
    return c;
}

// The drawing order of the cubes: farthest from the eye first, equal distances in index order.
void dice_depth_order(const DieState (&dice)[3], const DiceCamera &cam, int32_t (&order)[3]) {
    double d[3];
    for (int32_t i = 0; i < 3; ++i) {
        const DiceVec v = dice[i].position - cam.eye;
        d[i] = dot(v, v);
    }
    // A selection-style sort that swaps whenever a later entry is farther. For d = {4, 9, 1} the
    // order becomes {1, 0, 2}, so nearer cubes are painted over farther ones.
    order[0] = 0, order[1] = 1, order[2] = 2;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = i + 1; j < 3; ++j)
            if (d[order[j]] > d[order[i]]) std::swap(order[i], order[j]);
}

bool dice_project(const DiceCamera &cam, DiceVec p, DiceScreenPoint &out) {
    const DiceVec v = p - cam.eye;
    const double depth = dot(v, cam.forward);
    if (depth < DICE_NEAR) return false;
    // Screen y grows downward, hence the minus. A point at depth 2 with 0.5 to the right lands at
    // sx = 160 + 210 * 0.25 = 212.5.
    out.sx = DICE_CENTRE_X + DICE_FOCAL * dot(v, cam.right) / depth;
    out.sy = DICE_CENTRE_Y - DICE_FOCAL * dot(v, cam.up) / depth;
    return true;
}

void dice_cast_shadow(const DieState &die, const DiceCamera &cam) {
    double px[8], pz[8];
    for (int32_t k = 0; k < 8; ++k) {
        const DiceVec local = {k & 1 ? DIE_HALF_SIZE : -DIE_HALF_SIZE, k & 2 ? DIE_HALF_SIZE : -DIE_HALF_SIZE,
                               k & 4 ? DIE_HALF_SIZE : -DIE_HALF_SIZE};
        const DiceVec w = die_point(die, local);
        // Central projection from the lamp down to the floor.
        const double s = DICE_LIGHT_Y / (DICE_LIGHT_Y - w.y);
        px[k] = DICE_LIGHT_X + (w.x - DICE_LIGHT_X) * s;
        pz[k] = DICE_LIGHT_Z + (w.z - DICE_LIGHT_Z) * s;
    }
    // Gift wrapping from the leftmost point; at most eight points, so no sorting is worth it.
    int32_t start = 0;
    for (int32_t k = 1; k < 8; ++k)
        if (px[k] < px[start] || (px[k] == px[start] && pz[k] < pz[start])) start = k;
    // count is capped at 8 so the loop ends even if the wrap never gets back to start.
    int32_t hull[8], count = 0, current = start;
    do {
        hull[count++] = current;
        int32_t candidate = (current + 1) % 8;
        for (int32_t i = 0; i < 8; ++i) {
            const double c = (px[candidate] - px[current]) * (pz[i] - pz[current]) -
                             (pz[candidate] - pz[current]) * (px[i] - px[current]);
            // A negative cross product puts point i on the outer side of the line from current to
            // candidate, so it becomes the new candidate; after the scan, every point lies on one
            // side.
            if (c < 0.0) candidate = i;
        }
        current = candidate;
    } while (current != start && count < 8);

    double xs[8], ys[8];
    for (int32_t k = 0; k < count; ++k) {
        DiceScreenPoint p;
        // If any hull point is too near the eye, the whole shadow is dropped for this frame.
        if (!dice_project(cam, DiceVec{px[hull[k]], 0.0, pz[hull[k]]}, p)) return;
        xs[k] = p.sx;
        ys[k] = p.sy;
    }
    // This writes only the shadow mask and the per-row column bounds, not pixels.
    dice_fill_polygon(xs, ys, count);
}

// Step of a word of two 16-bit halves over n steps, each half interpolated on its own.
uint32_t dice_half_step(uint32_t from, uint32_t to, int32_t n) {
    const int32_t high = (static_cast<int32_t>(to >> 16) - static_cast<int32_t>(from >> 16)) / n;
    const int32_t low = (static_cast<int32_t>(to & 0xFFFFu) - static_cast<int32_t>(from & 0xFFFFu)) / n;
    return static_cast<uint32_t>(high) * 65536u + static_cast<uint32_t>(low);
}

// Each half of tc is a 10.6 fixed-point texel coordinate: bits 22 and up give the z row, and the
// low half shifted by 6 gives the x column. Example: x = 0 makes the low half 20 * 1638.4 = 32768,
// column 512, the middle of the texture.
inline uint32_t dice_floor_index(uint32_t tc) {
    return ((tc >> 22) << 10) | ((tc >> 6) & (DICE_FLOOR_SIZE - 1));
}

// One span of the floor at reduced detail: each step writes two pixels. `checked` when this
// frame's shadow reaches into the span.
template <bool checked>
void dice_floor_span_halved(PackedPixel *out, const uint8_t *mask, uint32_t tc, uint32_t lt, uint32_t dtc,
                            uint32_t dlt) {
    // The low half of lt is the lit shade and the high half the shadowed one, both in 8.8. Only
    // every second mask byte is checked, matching the two pixels each step writes.
    const uint8_t stamp = dice_shadow_stamp;
    for (int32_t i = 0; i < DICE_SPAN; i += 2) {
        const uint32_t texel = dice_floor_texture[dice_floor_index(tc)];
        uint32_t shade = lt;
        if (checked && mask[i] == stamp) shade = lt >> 16;
        const PackedPixel c = dice_floor_colours[((shade >> 8) & (DICE_LEVELS - 1)) * DICE_TEXELS + texel];
        out[i] = c;
        out[i + 1] = c;
        tc += dtc;
        lt += dlt;
    }
}

// One span of the floor at full detail, `checked` as above, in two passes: the words of all 32 steps, their
// texture indices and colour rows in vector lanes four steps at a time (the same 32-bit wrap-around sums as
// one at a time), then the texel and colour reads one by one.
template <bool checked>
void dice_floor_span_full(PackedPixel *out, const uint8_t *mask, uint32_t tc, uint32_t lt, uint32_t dtc,
                          uint32_t dlt) {
    alignas(16) uint32_t index[DICE_SPAN], lit_row[DICE_SPAN], shadow_row[DICE_SPAN];
    // Words is built with four lanes here: lane k starts k steps along, and each pass advances all
    // four by 4 steps.
    Words t = tc + Words{0, dtc, 2 * dtc, 3 * dtc};
    Words l = lt + Words{0, dlt, 2 * dlt, 3 * dlt};
#pragma GCC unroll 8
    for (int32_t i = 0; i < DICE_SPAN; i += 4, t += 4 * dtc, l += 4 * dlt) {
        const Words at = ((t >> 22) << 10) | ((t >> 6) & (DICE_FLOOR_SIZE - 1));
        // The colour row offset, level * 64, is taken from bits 8 to 14 of the light word. The
        // shadow row takes the same bits of the high half, hence >> 24.
        const Words lit = ((l >> 8) & (DICE_LEVELS - 1)) * DICE_TEXELS;
        std::memcpy(index + i, &at, sizeof at);
        std::memcpy(lit_row + i, &lit, sizeof lit);
        if constexpr (checked) {
            const Words shadow = ((l >> 24) & (DICE_LEVELS - 1)) * DICE_TEXELS;
            std::memcpy(shadow_row + i, &shadow, sizeof shadow);
        }
    }
    const uint8_t stamp = dice_shadow_stamp;
#pragma GCC unroll 8
    for (int32_t i = 0; i < DICE_SPAN; ++i) {
        uint32_t row = lit_row[i];
        if (checked && mask[i] == stamp) row = shadow_row[i];
        out[i] = dice_floor_colours[row + dice_floor_texture[index[i]]];
    }
}

void dice_draw_floor(const DiceCamera &cam, int32_t detail) {
    // At reduced detail each span is interpolated in 16 steps of two pixels instead of 32 single
    // ones.
    const int32_t steps = detail == 0 ? DICE_SPAN : DICE_SPAN / 2;
    const DiceVec E = cam.eye, D = cam.forward, R = cam.right, U = cam.up;
    for (int32_t j = 0; j < SCREEN_HEIGHT; ++j) {
        // These are the same view slopes as in dice_precalc. Since forward, right and up are
        // orthonormal, the ray's length is exactly dice_ray_length[j][k].
        const double vy = (100 - j) / 210.0;
        uint32_t tc[DICE_SAMPLES], lt[DICE_SAMPLES];
        for (int32_t k = 0; k < DICE_SAMPLES; ++k) {
            const double hx = (DICE_SPAN * k - 160) / 210.0;
            const double dx = D.x + hx * R.x + vy * U.x;
            double dy = D.y + hx * R.y + vy * U.y;
            const double dz = D.z + hx * R.z + vy * U.z;
            // Rays that do not go down meet the floor far away instead.
            if (dy > -0.001) dy = -0.001;
            // tau solves E.y + tau * dy = 0, where the ray meets the floor. The distance is tau
            // times the ray length; at 10 units the fog index is 160.
            const double tau = -E.y / dy;
            const double fx = E.x + tau * dx, fz = E.z + tau * dz;
            uint32_t e = static_cast<uint32_t>(round_to_int(16.0 * tau * dice_ray_length[j][k]));
            if (e > DICE_FOG_SIZE - 1) e = DICE_FOG_SIZE - 1;
            // 64 times the squared distance from the lamp's foot. A point 2 units away gives 256,
            // inside the reach of 576; farther than 3 units gets no lamp at all.
            const uint32_t r =
                static_cast<uint32_t>(round_to_int(64.0 * ((fx - DICE_LIGHT_X) * (fx - DICE_LIGHT_X) +
                                                           (fz - DICE_LIGHT_Z) * (fz - DICE_LIGHT_Z))));
            const float lamp = r < DICE_LAMP_REACH ? dice_lamp[r] : 0.0f;
            // Each coordinate from -20 to 20 is mapped onto 0 to 65536 (1638.4 = 65536 / 40), z in
            // the high half and x in the low half.
            tc[k] = static_cast<uint32_t>(round_to_int((fz + 20.0) * 1638.4)) * 65536u +
                    static_cast<uint32_t>(round_to_int((fx + 20.0) * 1638.4));
            lt[k] = dice_light_word(lamp, dice_fog[e]);
        }
        PackedPixel *row = dice_frame + j * SCREEN_WIDTH;
        const uint8_t *mask = dice_shadow_mask + j * SCREEN_WIDTH;
        const int32_t first = dice_shadow_first[j], last = dice_shadow_last[j];
        for (int32_t s = 0; s < DICE_SPANS; ++s) {
            const uint32_t dtc = dice_half_step(tc[s], tc[s + 1], steps);
            const uint32_t dlt = dice_half_step(lt[s], lt[s + 1], steps);
            const int32_t x0 = DICE_SPAN * s;
            // The span needs the mask only if it overlaps this row's shadow columns. In a row with
            // no shadow, first is SCREEN_WIDTH and last is -1, so this is never true.
            const bool shadowed = first <= x0 + DICE_SPAN - 1 && last >= x0;
            if (detail == 0) {
                if (shadowed)
                    dice_floor_span_full<true>(row + x0, mask + x0, tc[s], lt[s], dtc, dlt);
                else
                    dice_floor_span_full<false>(row + x0, mask + x0, tc[s], lt[s], dtc, dlt);
            } else {
                if (shadowed)
                    dice_floor_span_halved<true>(row + x0, mask + x0, tc[s], lt[s], dtc, dlt);
                else
                    dice_floor_span_halved<false>(row + x0, mask + x0, tc[s], lt[s], dtc, dlt);
            }
        }
    }
}

// Lamp light on a cube point with normal n: the lit circle's cone times the cosine of incidence.
double dice_lamp_at(DiceVec p, DiceVec n) {
    // The same lit circle of radius 3 as the floor's dice_lamp table, applied to the point's
    // horizontal distance from the lamp. n is a unit normal, so dot over length is the cosine
    // toward the lamp.
    const double cone =
        1.0 -
        ((p.x - DICE_LIGHT_X) * (p.x - DICE_LIGHT_X) + (p.z - DICE_LIGHT_Z) * (p.z - DICE_LIGHT_Z)) / 9.0;
    if (cone <= 0.0) return 0.0;
    const DiceVec l = DiceVec{DICE_LIGHT_X, DICE_LIGHT_Y, DICE_LIGHT_Z} - p;
    const double cosine = dot(n, l) / length(l);
    if (cosine <= 0.0) return 0.0;
    return cone * cone * cosine;
}

void dice_draw_die(const DieState &die, const DiceCamera &cam) {
    constexpr double H = DIE_HALF_SIZE;
    constexpr double CORNER_U[4] = {-1.0, 1.0, 1.0, -1.0}, CORNER_V[4] = {-1.0, -1.0, 1.0, 1.0};
    for (int32_t a = 0; a < 3; ++a) {
        for (double s : {-1.0, 1.0}) {
            // The face normal is column a of the rotation with sign s; the face centre sits half a
            // size out along it.
            const DiceVec n = {s * die.rotation[0][a], s * die.rotation[1][a], s * die.rotation[2][a]};
            const DiceVec centre = die.position + H * n;
            // The face is drawn only when the eye is on its outer side. The negated test also
            // skips a result that is not a number.
            if (!(dot(centre - cam.eye, n) < 0.0)) continue;
            int32_t highlight = 0;
            // Only faces tilted almost straight up get a highlight set. For n.y = 0.98, 0.98^30 ≈
            // 0.545 and 3 * 0.545 + 0.5 gives set 2; for n.y = 1 it gives 3.
            if (n.y > 0.0) highlight = std::clamp(floor_to_int(3.0 * std::pow(n.y, 30.0) + 0.5), 0, 3);
            DiceVertex q[4];
            bool visible = true;
            for (int32_t c = 0; c < 4 && visible; ++c) {
                double local[3];
                // Local axis a is fixed at the face, and the next two axes in cyclic order carry
                // the corner signs. These become texture coordinates 0 or 64.
                local[a] = s * H;
                local[(a + 1) % 3] = CORNER_U[c] * H;
                local[(a + 2) % 3] = CORNER_V[c] * H;
                const DiceVec w = die_point(die, DiceVec{local[0], local[1], local[2]});
                DiceScreenPoint p;
                visible = dice_project(cam, w, p);
                if (visible)
                    q[c] = {p.sx, p.sy, 32.0 * (CORNER_U[c] + 1.0), 32.0 * (CORNER_V[c] + 1.0),
                            127.0 * std::sqrt(dice_lamp_at(w, n))};
            }
            // A face with any corner too near the eye is skipped whole, not clipped.
            if (!visible) continue;
            dice_fill_triangle(q[0], q[1], q[2], a, highlight);
            dice_fill_triangle(q[0], q[2], q[3], a, highlight);
        }
    }
}

// The floor: 63 dice_grain(0.3 x + 0.37 plank, a + 3.1 plank, edge) rounded, at every texel. What
// a row, a plank or a noise value shares is taken once; each is the same operation on the same
// operands as in dice_grain, so every texel comes out as dice_grain gives it.
void dice_build_floor() {
    constexpr double EDGES[2] = {0.0, 0.6}; // inside a plank, on a seam
    // The last step of dice_grain, worked out for every sine index and both edge values, so the
    // inner loop only looks up the result.
    uint8_t texel_of_phase[2][DICE_SIN_SIZE];
    for (int32_t e = 0; e < 2; ++e)
        for (int32_t k = 0; k < DICE_SIN_SIZE; ++k)
            texel_of_phase[e][k] = static_cast<uint8_t>(
                round_to_int(63.0 * ((0.6 + 0.4 * (0.5 + 0.5 * dice_sin[k])) * (1.0 - EDGES[e]))));
    double shift_of_noise[256];
    for (int32_t n = 0; n < 256; ++n) shift_of_noise[n] = 4.0 * static_cast<double>(n) / 255.0;

    int32_t columns[DICE_FLOOR_SIZE];
    double waves[DICE_FLOOR_SIZE];
    // Planks are 0.6 units, about 15.4 texel rows, so the column tables are rebuilt roughly 67
    // times instead of 1024.
    double columns_plank = 0.5; // no plank: planks are whole numbers
    for (int32_t i = 0; i < DICE_FLOOR_SIZE; ++i) {
        const double z = (i + 0.5) * 40.0 / 1024.0 - 20.0;
        const double a = z / 0.6;
        const double plank = std::floor(a);
        // Seams between the planks, which run along x.
        const int32_t seam = std::fabs(a - plank - 0.5) > 0.47 ? 1 : 0;
        if (plank != columns_plank) {
            for (int32_t j = 0; j < DICE_FLOOR_SIZE; ++j) {
                const double x = (j + 0.5) * 40.0 / 1024.0 - 20.0;
                const double grain_x = 0.3 * x + 0.37 * plank;
                columns[j] = static_cast<int32_t>(6.0 * grain_x) & (DICE_NOISE_SIZE - 1);
                waves[j] = 3.0 * grain_x;
            }
            columns_plank = plank;
        }
        const int32_t row = static_cast<int32_t>(40.0 * (a + 3.1 * plank)) & (DICE_NOISE_SIZE - 1);
        const uint8_t *noise = dice_noise + row * DICE_NOISE_SIZE;
        const uint8_t *texels = texel_of_phase[seam];
        uint8_t *out = dice_floor_texture + i * DICE_FLOOR_SIZE;
        for (int32_t j = 0; j < DICE_FLOOR_SIZE; ++j) {
            const double w = waves[j] + shift_of_noise[noise[columns[j]]];
            out[j] = texels[floor_to_int(4096.0 * (w - std::floor(w))) & (DICE_SIN_SIZE - 1)];
        }
    }
}

void dice_build_textures() {
    dice_build_floor();
    for (int32_t f = 0; f < 3; ++f)
        for (int32_t j = 0; j < DICE_FACE_SIZE; ++j)
            for (int32_t k = 0; k < DICE_FACE_SIZE; ++k) {
                const double u = (k + 0.5) / 32.0 - 1.0, v = (j + 0.5) / 32.0 - 1.0;
                // max(|u|, |v|) > 0.86 holds for columns and rows 0 to 3 and 60 to 63: a rim four
                // texels wide on each side, darkened to a quarter.
                const double edge = std::max(std::fabs(u), std::fabs(v)) > 0.86 ? 0.75 : 0.0; // the dark rim
                dice_face_textures[f][j * DICE_FACE_SIZE + k] = static_cast<uint8_t>(
                    round_to_int(63.0 * dice_grain(0.5 * u + 0.5 + f, 0.5 * v + 0.5, edge)));
            }
}

void dice_build_colours() {
    for (int32_t level = 0; level < DICE_LEVELS; ++level) {
        const double l = level / 127.0;
        // The floor's level comes from 127 * sqrt(light / 1.76), so l² = light / 1.76 and w = 255
        // * light: the brightness is linear in the light again.
        const double w = 255.0 * 1.76 * (l * l);
        // The face's level squared is its lamp light; 0.28 is a base that keeps the faces from
        // going black.
        const double strength = 1.4 * (l * l) + 0.28;
        for (int32_t g = 0; g < DICE_TEXELS; ++g) {
            const double q = g / 63.0;
            dice_floor_colours[level * DICE_TEXELS + g] =
                pack_rgb(w * (0.85 * q + 0.1), w * (0.48 * q + 0.05), w * (0.22 * q + 0.02));
            for (int32_t s = 0; s < DICE_HIGHLIGHTS; ++s) {
                // Highlight set s adds s / 12 times l² of near-white, a little less on blue.
                const double h = s * (0.25 / 3.0) * (l * l);
                dice_face_colours[s][level * DICE_TEXELS + g] = pack_rgb(
                    255.0 * ((0.85 * q + 0.1) * strength + h), 255.0 * ((0.48 * q + 0.05) * strength + h),
                    255.0 * ((0.22 * q + 0.02) * strength + 0.8 * h));
            }
        }
    }
}

} // namespace

double dice_grain(double x, double y, double edge) {
    // Noise is looked up at 40 y by 6 x and masked into the noise table. The sine phase is the
    // fractional part of 3 x plus up to 4 from the noise. The result runs from 0.6 to 1.0 and is
    // then scaled by 1 - edge; at a sine of 0 it is 0.8.
    const int32_t row = static_cast<int32_t>(40.0 * y) & (DICE_NOISE_SIZE - 1);
    const int32_t column = static_cast<int32_t>(6.0 * x) & (DICE_NOISE_SIZE - 1);
    const double n = dice_noise[row * DICE_NOISE_SIZE + column];
    const double w = 3.0 * x + 4.0 * n / 255.0;
    const int32_t k = floor_to_int(4096.0 * (w - std::floor(w))) & (DICE_SIN_SIZE - 1);
    return (0.6 + 0.4 * (0.5 + 0.5 * dice_sin[k])) * (1.0 - edge);
}

// Must run before any render. The sine table comes first because the textures read it, and the
// colours are built last.
void dice_precalc() {
    for (int32_t k = 0; k < DICE_SIN_SIZE; ++k)
        dice_sin[k] = static_cast<float>(std::sin(2.0 * std::numbers::pi * k / 4096.0));
    for (int32_t j = 0; j < SCREEN_HEIGHT; ++j)
        for (int32_t k = 0; k < DICE_SAMPLES; ++k) {
            const double h = (32 * k - 160) / 210.0, v = (100 - j) / 210.0;
            dice_ray_length[j][k] = static_cast<float>(std::sqrt(1.0 + h * h + v * v));
        }
    for (int32_t k = 0; k < DICE_FOG_SIZE; ++k) dice_fog[k] = static_cast<float>(std::exp(-0.03 * k / 16.0));
    for (int32_t k = 0; k < DICE_LAMP_SIZE; ++k) {
        const double q = k / 64.0;
        const double cone = 1.0 - q / 9.0;
        // 5 / sqrt(q + 25) is the cosine of incidence on the floor from a lamp 5 units up. Entry
        // 0, right under the lamp, is 1.
        dice_lamp[k] = cone <= 0.0 ? 0.0f : static_cast<float>(cone * cone * 5.0 / std::sqrt(q + 25.0));
    }
    for (int32_t k = 0; k < DICE_SHADE_SIZE; ++k)
        dice_shade_curve[k] = static_cast<int16_t>(round_to_int(32512.0 * std::sqrt(k / 1024.0)));
    dice_build_textures();
    dice_build_colours();
}

// Full lamp light (1.0) with no fog gives lit 1.76 / 1.76 * 1024 = 1024, level 127. The shadowed
// value is 0.56 / 1.76 * 1024 ≈ 326, curve 18345, level 71. The result packs shadow in the high
// half and lit in the low.
uint32_t dice_light_word(double lamp, double fog) {
    const int32_t shadow = std::clamp(round_to_int((0.16 + 0.4 * lamp) * fog / 1.76 * 1024.0), 0, 1024);
    const int32_t lit = std::clamp(round_to_int((0.16 + 1.6 * lamp) * fog / 1.76 * 1024.0), 0, 1024);
    return static_cast<uint32_t>(dice_shade_curve[shadow]) * 65536u +
           static_cast<uint32_t>(dice_shade_curve[lit]);
}

void dice_fill_polygon(const double *xs, const double *ys, int32_t n) {
    double ymin = 1e9, ymax = -1e9;
    for (int32_t k = 0; k < n; ++k) {
        ymin = std::min(ymin, ys[k]);
        ymax = std::max(ymax, ys[k]);
    }
    // Row y is covered when its centre y + 0.5 lies in [ymin, ymax); rows are clipped to the
    // screen.
    const int32_t y0 = std::max(ceil_to_int(ymin - 0.5), 0);
    const int32_t y1 = std::min(ceil_to_int(ymax - 0.5) - 1, SCREEN_HEIGHT - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        const double yc = y + 0.5;
        double xmin = 1e9, xmax = -1e9;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t next = (k + 1) % n;
            const double ya = ys[k], yb = ys[next];
            // The half-open test counts a vertex lying exactly on the centre line only once. The
            // hull is convex, so the crossings give a single span per row.
            if ((ya <= yc && yc < yb) || (yb <= yc && yc < ya)) {
                const double x = xs[k] + (yc - ya) / (yb - ya) * (xs[next] - xs[k]);
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
            }
        }
        const int32_t x0 = std::max(ceil_to_int(xmin - 0.5), 0);
        const int32_t x1 = std::min(ceil_to_int(xmax - 0.5) - 1, SCREEN_WIDTH - 1);
        if (x0 > x1) continue;
        // Stamping with the current value marks the pixel as shadowed for this frame without
        // clearing earlier frames.
        std::memset(dice_shadow_mask + y * SCREEN_WIDTH + x0, dice_shadow_stamp, x1 - x0 + 1);
        dice_shadow_first[y] = static_cast<int16_t>(std::min<int32_t>(dice_shadow_first[y], x0));
        dice_shadow_last[y] = static_cast<int16_t>(std::max<int32_t>(dice_shadow_last[y], x1));
    }
}

void dice_fill_triangle(const DiceVertex &p0, const DiceVertex &p1, const DiceVertex &p2, int32_t face,
                        int32_t highlight) {
    const double x0 = p0.sx, y0 = p0.sy, x1 = p1.sx, y1 = p1.sy, x2 = p2.sx, y2 = p2.sy;
    // Twice the signed area. Zero means the triangle has no area, and the gradients below would
    // divide by it.
    const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (det == 0.0) return;
    auto d_dx = [&](double a0, double a1, double a2) {
        return ((y2 - y0) * (a1 - a0) - (y1 - y0) * (a2 - a0)) / det;
    };
    auto d_dy = [&](double a0, double a1, double a2) {
        return ((x1 - x0) * (a2 - a0) - (x2 - x0) * (a1 - a0)) / det;
    };
    const double du_dx = d_dx(p0.u, p1.u, p2.u), du_dy = d_dy(p0.u, p1.u, p2.u);
    const double dv_dx = d_dx(p0.v, p1.v, p2.v), dv_dy = d_dy(p0.v, p1.v, p2.v);
    const double ds_dx = d_dx(p0.shade, p1.shade, p2.shade), ds_dy = d_dy(p0.shade, p1.shade, p2.shade);

    // The vertices are sorted by screen y. The long edge runs from top to bottom, and the short
    // side switches at the middle vertex.
    const DiceVertex *top = &p0, *middle = &p1, *bottom = &p2;
    if (middle->sy < top->sy) std::swap(top, middle);
    if (bottom->sy < top->sy) std::swap(top, bottom);
    if (bottom->sy < middle->sy) std::swap(middle, bottom);
    if (bottom->sy - top->sy < 1e-9) return;

    // 16.16 texture and 8.8 shade steps; the sums wrap as 32-bit words, read back as signed.
    const uint32_t step_u = static_cast<uint32_t>(round_to_int(65536.0 * du_dx));
    const uint32_t step_v = static_cast<uint32_t>(round_to_int(65536.0 * dv_dx));
    const uint32_t step_s = static_cast<uint32_t>(round_to_int(256.0 * ds_dx));
    const uint8_t *texture = dice_face_textures[std::clamp(face, 0, 2)];
    const PackedPixel *colours = dice_face_colours[std::clamp(highlight, 0, DICE_HIGHLIGHTS - 1)];

    const int32_t ya = std::max(ceil_to_int(top->sy - 0.5), 0);
    const int32_t yb = std::min(ceil_to_int(bottom->sy - 0.5) - 1, SCREEN_HEIGHT - 1);
    for (int32_t y = ya; y <= yb; ++y) {
        const double yc = y + 0.5;
        const double x_long = top->sx + (yc - top->sy) * (bottom->sx - top->sx) / (bottom->sy - top->sy);
        double x_short;
        if (yc < middle->sy)
            x_short = middle->sy <= top->sy
                          ? middle->sx
                          : top->sx + (yc - top->sy) * (middle->sx - top->sx) / (middle->sy - top->sy);
        else
            x_short = bottom->sy <= middle->sy ? middle->sx
                                               : middle->sx + (yc - middle->sy) * (bottom->sx - middle->sx) /
                                                                  (bottom->sy - middle->sy);
        const double left = std::min(x_long, x_short), right = std::max(x_long, x_short);
        const int32_t xa = std::max(ceil_to_int(left - 0.5), 0);
        const int32_t xb = std::min(ceil_to_int(right - 0.5) - 1, SCREEN_WIDTH - 1);
        if (xa > xb) continue;
        const double fx = xa + 0.5 - x0, fy = yc - y0;
        // The start values come from p0's plane at the first pixel centre, then are stepped in
        // fixed point. For u = 32.5 the word holds 32.5 * 65536, and >> 16 gives texel 32.
        uint32_t u = static_cast<uint32_t>(round_to_int(65536.0 * (p0.u + fx * du_dx + fy * du_dy)));
        uint32_t v = static_cast<uint32_t>(round_to_int(65536.0 * (p0.v + fx * dv_dx + fy * dv_dy)));
        uint32_t s = static_cast<uint32_t>(round_to_int(256.0 * (p0.shade + fx * ds_dx + fy * ds_dy)));
        PackedPixel *out = dice_frame + y * SCREEN_WIDTH;
        for (int32_t x = xa; x <= xb; ++x) {
            // The clamps keep rounding drift at the triangle's edges from reading outside the 64 ×
            // 64 texture or the 128 levels.
            const int32_t tu = std::clamp(static_cast<int32_t>(u) >> 16, 0, DICE_FACE_SIZE - 1);
            const int32_t tv = std::clamp(static_cast<int32_t>(v) >> 16, 0, DICE_FACE_SIZE - 1);
            const int32_t level = std::clamp(static_cast<int32_t>(s) >> 8, 0, DICE_LEVELS - 1);
            out[x] = colours[level * DICE_TEXELS + texture[tv * DICE_FACE_SIZE + tu]];
            u += step_u;
            v += step_v;
            s += step_s;
        }
    }
}

void dice_render(double t, int32_t detail) {
    // A time that is not finite is drawn as time 0.
    if (!std::isfinite(t)) t = 0.0;
    DieState dice[3];
    for (int32_t i = 0; i < 3; ++i) dice[i] = dice_place(i, t);
    const DiceCamera cam = dice_place_camera(t);

    // After 255 frames the stamp wraps to 0. The mask is then zeroed and the stamp restarts at 1,
    // so stale bytes cannot match.
    if (++dice_shadow_stamp == 0) {
        std::memset(dice_shadow_mask, 0, sizeof dice_shadow_mask);
        dice_shadow_stamp = 1;
    }
    std::fill(std::begin(dice_shadow_first), std::end(dice_shadow_first), static_cast<int16_t>(SCREEN_WIDTH));
    std::fill(std::begin(dice_shadow_last), std::end(dice_shadow_last), static_cast<int16_t>(-1));
    // Shadows must be stamped before the floor is drawn, because the floor reads the mask and the
    // column bounds.
    for (const DieState &die : dice) dice_cast_shadow(die, cam);

    dice_draw_floor(cam, detail);

    int32_t order[3];
    dice_depth_order(dice, cam, order);
    for (int32_t i : order) dice_draw_die(dice[i], cam);
}

// The same camera and die placement as dice_render, given as plain arrays. The rotations are
// written row by row, so k / 3 is the row and k % 3 the column.
DiceSceneView dice_scene(double t) {
    DiceSceneView view;
    const DiceCamera cam = dice_place_camera(t);
    const DiceVec *vectors[4] = {&cam.eye, &cam.forward, &cam.right, &cam.up};
    double *outs[4] = {view.eye, view.forward, view.right, view.up};
    for (int32_t k = 0; k < 4; ++k) {
        outs[k][0] = vectors[k]->x;
        outs[k][1] = vectors[k]->y;
        outs[k][2] = vectors[k]->z;
    }
    DieState dice[3];
    for (int32_t i = 0; i < 3; ++i) {
        dice[i] = dice_place(i, t);
        view.position[i][0] = dice[i].position.x;
        view.position[i][1] = dice[i].position.y;
        view.position[i][2] = dice[i].position.z;
        for (int32_t k = 0; k < 9; ++k) view.rotation[i][k] = dice[i].rotation[k / 3][k % 3];
    }
    dice_depth_order(dice, cam, view.order);
    return view;
}

// Plain table reads with no range checks; the indices must lie within the table sizes above.
uint8_t dice_floor_texel(int32_t row, int32_t column) {
    return dice_floor_texture[row * DICE_FLOOR_SIZE + column];
}
uint8_t dice_face_texel(int32_t face, int32_t row, int32_t column) {
    return dice_face_textures[face][row * DICE_FACE_SIZE + column];
}
PackedPixel dice_floor_colour(int32_t level, int32_t texel) {
    return dice_floor_colours[level * DICE_TEXELS + texel];
}
PackedPixel dice_face_colour(int32_t set, int32_t level, int32_t texel) {
    return dice_face_colours[set][level * DICE_TEXELS + texel];
}
int32_t dice_shade_level(int32_t index) {
    return dice_shade_curve[index];
}
float dice_lamp_entry(int32_t index) {
    return dice_lamp[index];
}
const uint8_t *dice_shadow_mask_view() {
    return dice_shadow_mask;
}
uint8_t dice_shadow_stamp_value() {
    return dice_shadow_stamp;
}
// dice_render increments the stamp before use, so the next frame stamps with this value plus one.
void dice_set_shadow_stamp(uint8_t stamp) {
    dice_shadow_stamp = stamp;
}

extern const Effect dice_effect = {EffectKind::DICE,
                                   "maru-dice",
                                   dice_precalc,
                                   [](double t, PackedPixel *dst, const RenderSettings &s) {
                                       // Renders into dice_frame at the settings' detail, then
                                       // copies the whole frame to dst.
                                       dice_render(t, s.detail);
                                       copy_pixels(dst, dice_frame, SCREEN_PIXELS);
                                   },
                                   {},
                                   nullptr};
