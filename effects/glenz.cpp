// Glenz: two see-through star cubes XOR-filled into a byte image whose palette mixes the overlapping
// faces, driven by a precalculated bounce-and-wobble script.
#include "effects/glenz_internal.h"
#include <cmath>
#include <numbers>
#include <cstring>

namespace {

// Angles are counted in tenths of a degree: table index i stands for i * pi / 1800 radians, so
// 3600 entries make one turn.
constexpr int32_t GLENZ_ANGLES = 3600;
// A power of two, so glenz_wave_at can wrap any index with a mask instead of a modulo.
constexpr int32_t GLENZ_WAVE_SIZE = 1024;
constexpr int32_t GLENZ_VERTICES = 14;
// Each cube face is split into four triangles, each made of two adjacent corners and that face's
// tip.
constexpr int32_t GLENZ_FACE_COUNT = 24;
// Front faces past the fifteenth are skipped, so 16 * front stays within 240 and the palette slot
// 16 * front + q within 255.
constexpr int32_t GLENZ_MAX_FRONT_FACES = 15; // the high nibble numbers them 1..15

// Sine and cosine in Q15 fixed point, clamped to ±32767 by glenz_precalc.
int32_t glenz_cos_table[GLENZ_ANGLES];
int32_t glenz_sin_table[GLENZ_ANGLES];
// One sine period of amplitude 256, truncated, so its entries lie in -256..256.
int32_t glenz_wave[GLENZ_WAVE_SIZE];
// Sixteen colours in 0..63 levels, expanded by dac_expand only when glenz_render packs the
// palette.
uint8_t glenz_base_palette[16][3];
// Entry n holds the state after step n + 1 of the simulation in glenz_build_script.
GlenzKey glenz_script[GLENZ_SCRIPT_STEPS];
static_assert(sizeof glenz_cos_table == 3600 * 4 && sizeof glenz_sin_table == 3600 * 4 &&
              sizeof glenz_wave == 1024 * 4 && sizeof glenz_base_palette == 48 &&
              sizeof glenz_script == 2140 * 64);

// The effect's own frame: the dispatch maps it through the palette into the layer.
uint8_t glenz_image[SCREEN_PIXELS];
PackedPixel glenz_palette[256];

// A cube with a pyramid on each face: eight corners, then the tips on -z, +z, +x, -x, +y, -y.
struct GlenzShape {
    // Half-widths in shape units; glenz_shape_vertices multiplies both by its scale, so shape A at
    // scale 50 has corners at ±5000 and tips at 8500.
    int32_t corner, tip;
};
constexpr GlenzShape GLENZ_SHAPE_A = {100, 170};
constexpr GlenzShape GLENZ_SHAPE_B = {60, 105};

// Each row holds two corner indices and one tip index (8..13). The winding sets the sign of
// glenz_cross, and an even or odd row index picks the face's colouring.
constexpr int32_t GLENZ_FACES[GLENZ_FACE_COUNT][3] = {
    {0, 1, 8},  {1, 2, 8},  {2, 3, 8},  {3, 0, 8},  {2, 1, 10}, {1, 5, 10}, {5, 6, 10}, {6, 2, 10},
    {2, 6, 12}, {6, 7, 12}, {7, 3, 12}, {3, 2, 12}, {0, 3, 11}, {3, 7, 11}, {7, 4, 11}, {4, 0, 11},
    {5, 1, 13}, {1, 0, 13}, {0, 4, 13}, {4, 5, 13}, {5, 4, 9},  {4, 7, 9},  {7, 6, 9},  {6, 5, 9},
};

void glenz_shape_vertices(const GlenzShape &shape, int32_t scale, GlenzVertex *out) {
    const int32_t c = shape.corner * scale, t = shape.tip * scale;
    const GlenzVertex v[GLENZ_VERTICES] = {
        {-c, -c, -c}, {c, -c, -c}, {c, c, -c}, {-c, c, -c}, {-c, -c, c}, {c, -c, c}, {c, c, c},
        {-c, c, c},   {0, 0, -t},  {0, 0, t},  {t, 0, 0},   {-t, 0, 0},  {0, t, 0},  {0, -t, 0},
    };
    std::memcpy(out, v, sizeof v);
}

int32_t glenz_min(int32_t a, int32_t b) {
    return a < b ? a : b;
}
int32_t glenz_max(int32_t a, int32_t b) {
    return a > b ? a : b;
}

// The mask maps any index, negative ones included, into 0..1023.
int32_t glenz_wave_at(int32_t i) {
    return glenz_wave[i & (GLENZ_WAVE_SIZE - 1)];
}

// Runs the whole animation as a step-by-step simulation. Each step's state depends on the one
// before it, so the script can only be built in order and needs glenz_wave filled first.
void glenz_build_script() {
    int32_t drop_y = -9000, fall = 0, bounce_num = 6, bounce_div = 7;
    int32_t squash = 0, squash_speed = 0;
    int32_t scale_x = 120, scale_y = 120, scale_z = 120, grow = 0, shade_mode = 9;
    int32_t spin_a = 0, spin_b = 0, spin_c = 0;
    int32_t first_dx = 0, first_dy = 0, first_dz = 0, second_dx = 0, second_dy = 0, second_dz = 0;
    for (int32_t i = 1; i <= GLENZ_SCRIPT_STEPS; ++i) {
        // Wrapping at 10800 rather than 3600 keeps spin_a / 3, which drives the second shape,
        // continuous across the wrap.
        spin_a = (spin_a + 32) % 10800;
        spin_b = (spin_b + 7) % 10800;

        if (i > 900) {
            const int32_t j = i - 900;
            // A ramps from 1 to 50 over the first fifty steps after step 900, then holds.
            const int32_t A = glenz_min(j, 50); // the wobble fades in
            first_dx = A * glenz_wave_at(3 * j) / 10;
            first_dy = A * glenz_wave_at(5 * j) / 10;
            // The wave plus 128 lies in 0..256, so first_dz is never negative and reaches at most
            // 50 * 256 / 16 = 800.
            first_dz = A * (glenz_wave_at(4 * j) / 2 + 128) / 16;
            if (i <= 1800) {
                second_dx = -glenz_wave_at(6 * j);
                second_dy = -glenz_wave_at(7 * j);
                second_dz = glenz_wave_at(8 * j) + 128;
            } else {
                // From step 1801, k runs from 65 up to a cap of 1024, so the second shape's wobble
                // amplitude grows as k / 40.
                const int32_t k = glenz_min(i - 1736, 1024);
                second_dx = k * -glenz_wave_at(6 * k) / 40;
                second_dy = k * -glenz_wave_at(7 * k) / 40;
                second_dz = k * (glenz_wave_at(8 * k) + 128) / 40;
                // n runs -1, -2 and so on after step 1800 and stops at -99, so first_dy loses up
                // to 9801 / 2 = 4900 and then stays there.
                const int32_t n = glenz_max(1800 - i, -99);
                first_dy -= n * n / 2;
            }
        }

        if (i <= 800) {
            if (i < 710) {
                fall += 31;
                drop_y += fall / 40;
                if (drop_y > -300) { // the floor: step back and bounce with a growing damping factor
                    drop_y -= fall / 40;
                    // On the first floor contact the fall is reversed and scaled by 6 / 7, on the
                    // second by 8 / 8, then 10 / 9, and so on.
                    fall = bounce_num * -fall / bounce_div;
                    bounce_num += 2;
                    bounce_div += 1;
                }
                // Only while the shape is low and still falling is the squash set from its depth;
                // for example, drop_y = -600 gives (300 * 5) / 3 = 500.
                if (drop_y > -900 && fall > 0) {
                    squash = (drop_y + 900) * 5 / 3;
                    squash_speed = 0;
                }
            } else {
                // After step 710 the shape drifts towards -2800 at 16 per step.
                if (drop_y > -2800)
                    drop_y -= 16;
                else if (drop_y < -2800)
                    drop_y += 16;
            }
            // A squash of 300 gives q = 10: x and y scales become 130 and the z scale 110, so the
            // shape flattens as it widens.
            const int32_t q = squash / 30;
            scale_x = scale_y = 120 + q;
            scale_z = 120 - q;
            const int32_t next = squash + squash_speed;
            // A damped spring: the speed is cut to 5 / 6 each time the squash crosses zero, and it
            // is pulled back by one twentieth of the new squash.
            if ((squash > 0 && next < 0) || (squash < 0 && next > 0)) squash_speed = squash_speed * 5 / 6;
            squash_speed -= next / 20;
            squash = next;
        } else {
            // From step 2010 every scale shrinks by one per step and stops at zero, which lets
            // glenz_render stop drawing the shapes.
            if (i >= 2010) {
                if (scale_x > 0) --scale_x;
                if (scale_y > 0) --scale_y;
                if (scale_z > 0) --scale_z;
                if (grow > 0) --grow;
            } else {
                // grow rises by 2 per step from step 801 and reaches its cap of 180 at step 890.
                grow = glenz_min(grow + 2, 180);
            }
            // Once grow passes scale_x the shading switches to mode 10; nothing here sets it back
            // to 9.
            if (grow > scale_x) shade_mode = 10;
        }

        glenz_script[i - 1] = {i,        spin_a,    spin_b,    spin_c,     drop_y,   scale_x,
                               scale_y,  scale_z,   grow,      shade_mode, first_dx, first_dy,
                               first_dz, second_dx, second_dy, second_dz};
    }
}

// Folds negative angles too: -10 gives (-10 + 3600) % 3600 = 3590.
int32_t glenz_reduce_angle(int32_t angle) {
    return (angle % GLENZ_ANGLES + GLENZ_ANGLES) % GLENZ_ANGLES;
}

// Twice the signed screen area of the triangle, in 64 bits so large projected coordinates cannot
// overflow. Its sign gives the winding.
int64_t glenz_cross(const GlenzPoint &p, const GlenzPoint &q, const GlenzPoint &r) {
    return static_cast<int64_t>(p.x - q.x) * (p.y - r.y) - static_cast<int64_t>(p.x - r.x) * (p.y - q.y);
}

// Builds the shape, turns it, then scales each axis by s * 64 in Q15 (120 gives 7680 / 32768,
// about 0.23). Last it shifts the shape down by drop_y + 1500 + dy and back by 7500 + dz.
void glenz_place(const GlenzShape &shape, int32_t size, const GlenzMatrix &spin, const GlenzKey &key,
                 int32_t sx, int32_t sy, int32_t sz, int32_t dx, int32_t dy, int32_t dz, GlenzVertex *v) {
    glenz_shape_vertices(shape, size, v);
    glenz_transform(spin, v, GLENZ_VERTICES, 0, 0, 0);
    const GlenzMatrix scale = {{{sx * 64, 0, 0}, {0, sy * 64, 0}, {0, 0, sz * 64}}};
    glenz_transform(scale, v, GLENZ_VERTICES, dx, key.drop_y + 1500 + dy, dz + 7500);
}

void glenz_draw_first(const GlenzKey &key, uint8_t *image, uint8_t work[256][3]) {
    GlenzVertex v[GLENZ_VERTICES];
    glenz_place(GLENZ_SHAPE_A, 50, glenz_rotation(key.spin_a, key.spin_b, key.spin_c), key, key.scale_x,
                key.scale_y, key.scale_z, key.first_dx, key.first_dy, key.first_dz, v);
    if (key.step < 800) // still bouncing: the floor flattens it
        for (GlenzVertex &p : v) p.y = glenz_min(p.y, 1500);
    GlenzPoint s[GLENZ_VERTICES];
    glenz_project(v, GLENZ_VERTICES, s);
    // Counts front faces in face order, numbering them 1.. as the high nibble.
    int32_t front = 0;
    for (int32_t f = 0; f < GLENZ_FACE_COUNT; ++f) {
        const GlenzPoint &P = s[GLENZ_FACES[f][0]], &Q = s[GLENZ_FACES[f][1]], &R = s[GLENZ_FACES[f][2]];
        const int64_t cross = glenz_cross(P, Q, R);
        // Back faces of even rows set bit 4 in the low nibble; back faces of odd rows draw
        // nothing.
        if (cross < 0) {
            if (f % 2 == 0) glenz_xor_triangle(image, P.x, P.y, Q.x, Q.y, R.x, R.y, 4);
            continue;
        }
        if (++front > GLENZ_MAX_FRONT_FACES) continue;
        // Brightness grows with the projected area: a cross of 4096 gives 32 in mode 9 and 8 + 16
        // = 24 in mode 10, before clamping to 0..63.
        int64_t lit = key.shade_mode == 9 ? cross >> 7 : (cross >> 9) + (cross >> 8);
        const int32_t shade = static_cast<int32_t>(lit < 0 ? 0 : lit > 63 ? 63 : lit);
        int32_t add[3];
        // Even faces get a fixed red and blue at twice green; odd faces get an equal grey on all
        // three channels.
        if (f % 2 == 0) {
            add[0] = key.shade_mode == 9 ? 7 : 10;
            add[1] = shade >> 1;
            add[2] = shade;
        } else {
            add[0] = add[1] = add[2] = shade;
        }
        // The faces behind show through at a quarter of their brightness.
        for (int32_t q = 0; q < 16; ++q)
            for (int32_t c = 0; c < 3; ++c)
                work[16 * front + q][c] =
                    static_cast<uint8_t>(glenz_min(63, (glenz_base_palette[q][c] >> 2) + add[c]));
        // The high nibble names this front face, so palette slots 16 * front .. 16 * front + 15
        // colour it over each low-nibble mix.
        glenz_xor_triangle(image, P.x, P.y, Q.x, Q.y, R.x, R.y, static_cast<uint8_t>(16 * front));
    }
}

void glenz_draw_second(const GlenzKey &key, uint8_t *image) {
    GlenzVertex v[GLENZ_VERTICES];
    // The second shape turns the opposite way at a third of the speed.
    const GlenzMatrix spin =
        glenz_rotation(3600 - key.spin_a / 3, 3600 - key.spin_b / 3, 3600 - key.spin_c / 3);
    glenz_place(GLENZ_SHAPE_B, 99, spin, key, key.grow, key.grow, key.grow, key.second_dx, key.second_dy,
                key.second_dz, v);
    GlenzPoint s[GLENZ_VERTICES];
    glenz_project(v, GLENZ_VERTICES, s);
    for (int32_t f = 0; f < GLENZ_FACE_COUNT; ++f) {
        const GlenzPoint &P = s[GLENZ_FACES[f][0]], &Q = s[GLENZ_FACES[f][1]], &R = s[GLENZ_FACES[f][2]];
        const bool back = glenz_cross(P, Q, R) < 0;
        // Even front faces give 0, which glenz_xor_triangle skips; the other faces toggle low bits
        // 1, 2 or 4.
        uint8_t value = f % 2 == 0 ? (back ? 4 : 0) : (back ? 2 : 1);
        glenz_xor_triangle(image, P.x, P.y, Q.x, Q.y, R.x, R.y, value);
    }
}

} // namespace

// Fills the trig tables and the wave before building the script, since the script reads the wave.
void glenz_precalc() {
    for (int32_t i = 0; i < GLENZ_ANGLES; ++i) {
        const double a = i * std::numbers::pi / 1800.0;
        const int32_t s = static_cast<int32_t>(std::floor(std::sin(a) * 32768.0 + 0.5));
        const int32_t c = static_cast<int32_t>(std::floor(std::cos(a) * 32768.0 + 0.5));
        // The clamp keeps each entry within 15 bits of magnitude, so the products in
        // glenz_rotation's mul fit in 32 bits.
        glenz_sin_table[i] = glenz_max(-32767, glenz_min(32767, s));
        glenz_cos_table[i] = glenz_max(-32767, glenz_min(32767, c));
    }
    for (int32_t i = 0; i < GLENZ_WAVE_SIZE; ++i)
        glenz_wave[i] = static_cast<int32_t>(256.0 * std::sin(i * std::numbers::pi * 2.0 * 0.0009765625));
    for (int32_t q = 0; q < 16; ++q) {
        // Red sums the weights of q's set bits, capped at 63; q = 7 gives 10 + 30 + 20 = 60. Green
        // and blue come only from bit 3.
        const int32_t bit0 = q & 1, bit1 = (q >> 1) & 1, bit2 = (q >> 2) & 1, bit3 = (q >> 3) & 1;
        glenz_base_palette[q][0] =
            static_cast<uint8_t>(glenz_min(63, 10 * bit0 + 30 * bit1 + 20 * bit2 + 16 * bit3));
        glenz_base_palette[q][1] = glenz_base_palette[q][2] = static_cast<uint8_t>(16 * bit3);
    }
    glenz_build_script();
}

// n must lie in 0..GLENZ_SCRIPT_STEPS - 1, the range glenz_record_index returns.
const GlenzKey &glenz_script_record(int32_t n) {
    return glenz_script[n];
}

int32_t glenz_record_index(double t) {
    // Taken modulo in double so that times far beyond 32-bit steps still wrap exactly.
    const double n = std::floor(t * GLENZ_STEPS_PER_SECOND);
    // The negated test also catches NaN, so NaN, zero, negative and infinite times all give step
    // 0.
    if (!(n > 0.0) || !std::isfinite(n)) return 0;
    return static_cast<int32_t>(std::fmod(n, GLENZ_SCRIPT_STEPS));
}

GlenzMatrix glenz_rotation(int32_t alpha, int32_t beta, int32_t gamma) {
    alpha = glenz_reduce_angle(alpha);
    beta = glenz_reduce_angle(beta);
    gamma = glenz_reduce_angle(gamma);
    const int32_t sa = glenz_sin_table[alpha], ca = glenz_cos_table[alpha];
    const int32_t sb = glenz_sin_table[beta], cb = glenz_cos_table[beta];
    const int32_t sg = glenz_sin_table[gamma], cg = glenz_cos_table[gamma];
    // A Q15 product: 16384 * 16384 >> 15 = 8192, that is 0.5 * 0.5 = 0.25.
    auto mul = [](int32_t a, int32_t b) { return (a * b) >> 15; };
    GlenzMatrix m;
    m.m[0][0] = mul(ca, cg) - mul(mul(sb, sa), sg);
    m.m[0][1] = mul(mul(sb, sa), cg) + mul(ca, sg);
    m.m[0][2] = -mul(cb, sa);
    m.m[1][0] = -mul(cb, sg);
    m.m[1][1] = mul(cb, cg);
    m.m[1][2] = sb;
    m.m[2][0] = mul(mul(ca, sg), sb) + mul(cg, sa);
    m.m[2][1] = mul(sa, sg) - mul(sb, mul(ca, cg));
    m.m[2][2] = mul(cb, ca);
    return m;
}

// Multiplies each vertex by a Q15 matrix in place and adds the translation after the shift.
void glenz_transform(const GlenzMatrix &m, GlenzVertex *vertices, int32_t count, int32_t tx, int32_t ty,
                     int32_t tz) {
    // The sums wrap in 32 bits as the fixed-point format has it; the script keeps them far inside.
    auto row = [](const int32_t *r, const GlenzVertex &v, int32_t t) {
        const uint32_t sum = static_cast<uint32_t>(r[0]) * static_cast<uint32_t>(v.x) +
                             static_cast<uint32_t>(r[1]) * static_cast<uint32_t>(v.y) +
                             static_cast<uint32_t>(r[2]) * static_cast<uint32_t>(v.z);
        // The signed shift divides the wrapped sum by 32768.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sum) >> 15) +
                                    static_cast<uint32_t>(t));
    };
    for (int32_t i = 0; i < count; ++i) {
        const GlenzVertex v = vertices[i];
        vertices[i] = {row(m.m[0], v, tx), row(m.m[1], v, ty), row(m.m[2], v, tz)};
    }
}

// Perspective divide, centred on (160, 130). For example, (1000, 500, 8000) maps to (192, 143),
// since the divisions truncate. Depths below 128 are raised to 128, so a vertex behind the eye
// never divides by zero or flips sign.
void glenz_project(const GlenzVertex *vertices, int32_t count, GlenzPoint *points) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t z = glenz_max(vertices[i].z, 128);
        points[i] = {static_cast<int32_t>(static_cast<int64_t>(vertices[i].x) * 256 / z + 160),
                     static_cast<int32_t>(static_cast<int64_t>(vertices[i].y) * 213 / z + 130)};
    }
}

// Returns the first column whose pixel centre lies at or right of the edge at row centre y + 0.5,
// that is ceil(x_edge - 0.5). Both branches below round up; the callers always pass yb > ya. For
// example, the edge (0, 0) to (10, 10) at y = 4 gives 80 / 20 = 4.
int32_t glenz_edge_x(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t y) {
    const int64_t dy = static_cast<int64_t>(yb) - ya;
    const int64_t num =
        (2 * static_cast<int64_t>(xa) - 1) * dy +
        (2 * static_cast<int64_t>(y) - 2 * static_cast<int64_t>(ya) + 1) * (static_cast<int64_t>(xb) - xa);
    const int64_t den = 2 * dy;
    const int64_t x = num >= 0 ? (num + den - 1) / den : -((-num) / den);
    return static_cast<int32_t>(x);
}

// Sixteen bytes side by side (a compiler vector: plain lanes on any target).
typedef uint8_t GlenzBytes __attribute__((vector_size(16)));

// row[x] ^= value for x = left .. right - 1, sixteen bytes at a time where the span allows.
inline void glenz_xor_span(uint8_t *row, int32_t left, int32_t right, uint8_t value) {
    int32_t x = left;
    // The vector loop only pays off for spans of at least sixteen bytes.
    if (right - left >= 16) {
        GlenzBytes splat;
        std::memset(&splat, value, sizeof splat);
        for (; x + 16 <= right; x += 16) {
            GlenzBytes b;
            std::memcpy(&b, row + x, sizeof b);
            b ^= splat;
            std::memcpy(row + x, &b, sizeof b);
        }
    }
    for (; x < right; ++x) row[x] ^= value;
}

void glenz_xor_triangle(uint8_t *image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, uint8_t value) {
    // XOR with zero would change nothing.
    if (value == 0) return;
    GlenzPoint v[3] = {{x0, y0}, {x1, y1}, {x2, y2}};
    for (int32_t i = 1; i < 3; ++i) // stable insertion sort by y
        for (int32_t j = i; j > 0 && v[j - 1].y > v[j].y; --j) {
            const GlenzPoint swap = v[j];
            v[j] = v[j - 1];
            v[j - 1] = swap;
        }
    const GlenzPoint &top = v[0], &middle = v[1], &bottom = v[2];
    // A flat triangle covers no row centres.
    if (top.y == bottom.y) return;
    // Rows and columns are half-open, so a pixel on an edge shared by two triangles falls in just
    // one of them. XOR needs this, since a pixel covered twice would toggle back.
    const int32_t first = glenz_max(top.y, 0), last = glenz_min(bottom.y, SCREEN_HEIGHT);
    for (int32_t y = first; y < last; ++y) {
        const int32_t xa = glenz_edge_x(top.x, top.y, bottom.x, bottom.y, y);
        const int32_t xb = y < middle.y ? glenz_edge_x(top.x, top.y, middle.x, middle.y, y)
                                        : glenz_edge_x(middle.x, middle.y, bottom.x, bottom.y, y);
        // Clipped to the screen; a span with right <= left draws nothing.
        const int32_t left = glenz_max(glenz_min(xa, xb), 0);
        const int32_t right = glenz_min(glenz_max(xa, xb), SCREEN_WIDTH);
        glenz_xor_span(image + y * SCREEN_WIDTH, left, right, value);
    }
}

void glenz_render(double t, uint8_t *image, PackedPixel *palette) {
    const GlenzKey &key = glenz_script[glenz_record_index(t)];
    // Cleared in vector words: the library's fill of this size may go byte by byte.
    static_assert(SCREEN_PIXELS % 16 == 0);
    const GlenzBytes zero = {};
    for (int32_t i = 0; i < SCREEN_PIXELS; i += 16) std::memcpy(image + i, &zero, sizeof zero);
    // Slots beyond the first sixteen stay black unless a front face fills them.
    uint8_t work[256][3] = {};
    std::memcpy(work, glenz_base_palette, sizeof glenz_base_palette);
    // Skipped once the shrinking scales fall to 4 or below.
    if (key.scale_x > 4) glenz_draw_first(key, image, work);
    // The second shape appears only after step 800, once grow has passed 4.
    if (key.step > 800 && key.grow > 4) glenz_draw_second(key, image);
    for (int32_t i = 0; i < 256; ++i)
        palette[i] = pack_lanes(dac_expand(work[i][0]), dac_expand(work[i][1]), dac_expand(work[i][2]));
}

// The render first writes the byte image and its palette, then gather_pixels maps them into the
// layer; the order matters.
extern const Effect glenz_effect = {EffectKind::GLENZ,
                                    "dov-glenz",
                                    glenz_precalc,
                                    [](double t, PackedPixel *dst, const RenderSettings &) {
                                        glenz_render(t, glenz_image, glenz_palette);
                                        gather_pixels(dst, glenz_palette, glenz_image, SCREEN_PIXELS);
                                    },
                                    {},
                                    nullptr};
