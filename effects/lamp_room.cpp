// Lamp room: a block ray tracer of a dotted box room, a lamp's sweeping cone and a faceted ball.
#include "effects/lamp_room_internal.h"
#include "pipeline/words.h"
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t LAMP_ROOM_RAMP_SIZE = 2049;
constexpr int32_t LAMP_ROOM_SAMPLES = 21; // one room ray every 16 pixels of a block row
constexpr double LAMP_ROOM_AMBIENT = 0.0052;
constexpr double LAMP_ROOM_BEAM_GAIN = 2.2 * 1.3;
constexpr double LAMP_ROOM_CELL_SCALE = 0.9090909090909091; // 1 / 1.1: dot cells of 1.1 units
constexpr double LAMP_ROOM_DOT_RADIUS_SQUARED = 0.045;
constexpr double LAMP_ROOM_BALL_Y = 0.1;
constexpr double LAMP_ROOM_BALL_RADIUS = 0.45;
constexpr double LAMP_ROOM_BALL_RADIUS_SQUARED = 0.2025;

PackedPixel lamp_room_wall_ramp[LAMP_ROOM_RAMP_SIZE];
static_assert(sizeof lamp_room_wall_ramp / sizeof lamp_room_wall_ramp[0] == 2049);
bool lamp_room_ramp_built = false;

RayFacets lamp_room_facets;
bool lamp_room_facets_built = false;

// The frame's state, set by lamp_room_frame_setup.
RayCamera lamp_room_view;
RayVector lamp_room_lamp, lamp_room_beam;
// Plane offsets from the camera: x = 3, x = -3, y = 2.2, y = -1.2, z = 4, z = -4.
double lamp_room_planes[6];
RayVector lamp_room_ball_o; // camera - ball centre
double lamp_room_ball_m;    // |o|^2 - radius^2

double axis_of(const RayVector &v, int32_t axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// lamp_room_wall_colour, inlined into the raster: it runs for nearly every block. The raster's
// surface points lie on the room's walls, within 4 units of its centre, where the rounded cell
// index fits an int32 many times over: converted back it is the double (c + 1.5 * 2^52) -
// 1.5 * 2^52 itself, which the raster takes without the trips between registers (IN_ROOM).
template <bool IN_ROOM>
[[gnu::always_inline]] inline PackedPixel lamp_room_shade_wall(double u, double v, double light) {
    const double cu = u * LAMP_ROOM_CELL_SCALE, cv = v * LAMP_ROOM_CELL_SCALE;
    double fu, fv;
    if constexpr (IN_ROOM) {
        constexpr double SHIFT = 6755399441055744.0;
        fu = cu - (((cu - 0.5 + SHIFT) - SHIFT) + 0.5);
        fv = cv - (((cv - 0.5 + SHIFT) - SHIFT) + 0.5);
    } else {
        const int32_t iu = round_to_int(cu - 0.5), iv = round_to_int(cv - 0.5);
        fu = cu - (iu + 0.5);
        fv = cv - (iv + 0.5);
    }
    if (fu * fu + fv * fv < LAMP_ROOM_DOT_RADIUS_SQUARED) light = light * 0.1;
    int32_t index = round_to_int(light * 512);
    if (index > LAMP_ROOM_RAMP_SIZE - 1) index = LAMP_ROOM_RAMP_SIZE - 1;
    if (index < 0) index = 0;
    return lamp_room_wall_ramp[index];
}

// Two doubles side by side and their comparison masks (a compiler vector: plain lanes anywhere).
typedef double LampRoomPair __attribute__((vector_size(16)));
typedef int64_t LampRoomMask __attribute__((vector_size(16)));

// lamp_room_shade_wall<true> of the eight blocks of a segment with both ends on one surface, u, v
// and light taken at j / 8 of the way from h0 to h1: two blocks at a time in vector lanes, with
// the same double operations in the same order. No entry needs clamping: a traced light is the
// ambient 0.0052 plus at most 2.86 (the cone and incidence factors are cosines of unit vectors, at
// most 1 give or take rounding, and the falloff divides by at least 1), so every light between two
// of them lies in 0.005 .. 2.87 and its level below 1,470.
void lamp_room_shade_segment(const LampRoomWallHit &h0, const LampRoomWallHit &h1, PackedPixel *colours) {
    constexpr double SHIFT = 6755399441055744.0;
    const double du = h1.u - h0.u, dv = h1.v - h0.v, dlight = h1.light - h0.light;
    for (int32_t j = 0; j < 8; j += 2) {
        const LampRoomPair f = {j * 0.125, (j + 1) * 0.125};
        const LampRoomPair cu = (h0.u + du * f) * LAMP_ROOM_CELL_SCALE;
        const LampRoomPair cv = (h0.v + dv * f) * LAMP_ROOM_CELL_SCALE;
        const LampRoomPair fu = cu - (((cu - 0.5 + SHIFT) - SHIFT) + 0.5);
        const LampRoomPair fv = cv - (((cv - 0.5 + SHIFT) - SHIFT) + 0.5);
        const LampRoomPair light = h0.light + dlight * f;
        const LampRoomMask dot = fu * fu + fv * fv < LAMP_ROOM_DOT_RADIUS_SQUARED;
        const LampRoomPair dimmed = light * 0.1;
        const LampRoomPair level =
            reinterpret_cast<LampRoomPair>((reinterpret_cast<LampRoomMask>(dimmed) & dot) |
                                           (reinterpret_cast<LampRoomMask>(light) & ~dot)) *
            512;
        const LampRoomMask index = reinterpret_cast<LampRoomMask>(level + SHIFT);
        colours[j] = lamp_room_wall_ramp[static_cast<uint32_t>(index[0])];
        colours[j + 1] = lamp_room_wall_ramp[static_cast<uint32_t>(index[1])];
    }
}

// The eight 2x2 blocks of a segment's colours into the two screen rows from row on, 16 pixels each.
void lamp_room_put_segment(const PackedPixel *colours, PackedPixel *row) {
    Words c[2];
    std::memcpy(c, colours, sizeof c);
    for (int32_t h = 0; h < 2; ++h) {
        const Words left = __builtin_shufflevector(c[h], c[h], 0, 0, 1, 1);
        const Words right = __builtin_shufflevector(c[h], c[h], 2, 2, 3, 3);
        std::memcpy(row + 8 * h, &left, sizeof left);
        std::memcpy(row + 8 * h + 4, &right, sizeof right);
        std::memcpy(row + SCREEN_WIDTH + 8 * h, &left, sizeof left);
        std::memcpy(row + SCREEN_WIDTH + 8 * h + 4, &right, sizeof right);
    }
}

void lamp_room_sparks(double t, PackedPixel *dst) {
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 10; ++j) {
            const double tau = t - 0.15 * j;
            const double f = std::fmod(std::fmod(0.25 * i + 0.4 * tau, 1.0) + 1.0, 1.0);
            const double w = 1 - j / 10.0;
            const RayVector p = {1.4 * f * std::sin(1.3 * tau + 1.7 * i), 0.55 + 2.2 * f,
                                 1.4 * f * std::cos(1.1 * tau + 1.7 * i)};
            double sx, sy, depth;
            if (!lamp_room_project(p, &sx, &sy, &depth)) continue;
            double size = 11.000000000000002 / depth;
            if (size < 0.8) size = 0.8;
            add_glow(dst, sx, sy, (0.6 + 0.4 * w) * size, 40, 60, 255, 0.8 * w);
        }
    }
}

} // namespace

const RayCamera &lamp_room_camera() {
    return lamp_room_view;
}

void lamp_room_setup() {
    const RayVector &c = lamp_room_view.position;
    lamp_room_planes[0] = 3 - c.x;
    lamp_room_planes[1] = -3 - c.x;
    lamp_room_planes[2] = 2.2 - c.y;
    lamp_room_planes[3] = -1.2 - c.y;
    lamp_room_planes[4] = 4 - c.z;
    lamp_room_planes[5] = -4 - c.z;
    lamp_room_ball_o = {c.x, c.y - LAMP_ROOM_BALL_Y, c.z};
    lamp_room_ball_m = ray_dot(lamp_room_ball_o, lamp_room_ball_o) - LAMP_ROOM_BALL_RADIUS_SQUARED;
}

void lamp_room_frame_setup(double t) {
    const RayVector position = {2.4 * std::sin(0.23 * t), 0.5 * std::sin(0.31 * t) + 0.3,
                                3.4 * std::cos(0.23 * t)};
    const RayVector target = {0.6 * std::sin(0.4 * t), 0.1, 0.4 * std::cos(0.37 * t)};
    lamp_room_view = ray_camera_look(position, target, 0.25 * std::sin(0.21 * t));

    lamp_room_lamp = {0.4 * std::sin(0.5 * t), 0.4, 0.4 * std::cos(0.5 * t)};
    lamp_room_beam = {std::sin(1 + 0.45 * t), 0.5 * std::sin(0.3 * t) - 0.2, std::cos(1 + 0.45 * t)};
    normalize_vector(lamp_room_beam);

    lamp_room_setup();
    // The ramp does not depend on time: filled on the first frame only.
    if (!lamp_room_ramp_built) {
        for (int32_t k = 0; k < LAMP_ROOM_RAMP_SIZE; ++k)
            lamp_room_wall_ramp[k] = pack_rgb(255.0 * k / 512, 235.0 * k / 512, 210.0 * k / 512 + 2.0);
        lamp_room_ramp_built = true;
    }
    if (!lamp_room_facets_built) {
        ray_facets_build(lamp_room_facets, 0.45, 0.6);
        lamp_room_facets_built = true;
    }
}

int32_t lamp_room_project(const RayVector &point, double *sx, double *sy, double *depth) {
    return ray_project(lamp_room_view, point, sx, sy, depth);
}

void lamp_room_trace_wall(const RayVector &d, LampRoomWallHit *hit) {
    const double tx = d.x > 0 ? lamp_room_planes[0] : lamp_room_planes[1];
    const double ty = d.y > 0 ? lamp_room_planes[2] : lamp_room_planes[3];
    const double tz = d.z > 0 ? lamp_room_planes[4] : lamp_room_planes[5];
    const double ax = std::fabs(tx), ay = std::fabs(ty), az = std::fabs(tz);
    const double dx = std::fabs(d.x), dy = std::fabs(d.y), dz = std::fabs(d.z);
    // The nearest plane has the smallest T / |d| on its axis; cross-multiplied, no division.
    int32_t axis;
    if (ay * dx > ax * dy)
        axis = az * dx <= ax * dz ? 2 : 0;
    else
        axis = az * dy <= ay * dz ? 2 : 1;

    const double s = axis == 0 ? tx / d.x : axis == 1 ? ty / d.y : tz / d.z;
    const RayVector &c = lamp_room_view.position;
    const RayVector h = {c.x + s * d.x, c.y + s * d.y, c.z + s * d.z};
    hit->axis = axis;
    hit->side = axis_of(d, axis) > 0 ? 1 : 0;
    if (axis == 0) {
        hit->u = h.z;
        hit->v = h.y;
    } else if (axis == 1) {
        hit->u = h.x;
        hit->v = h.z;
    } else {
        hit->u = h.x;
        hit->v = h.y;
    }

    const RayVector a = {lamp_room_lamp.x - h.x, lamp_room_lamp.y - h.y, lamp_room_lamp.z - h.z};
    const double dist2 = ray_dot(a, a);
    const double dist = std::sqrt(dist2);
    const double cone = -ray_dot(a, lamp_room_beam) / dist;
    double light = LAMP_ROOM_AMBIENT;
    if (cone > 0) {
        // The inward normal of the positive-side surface points down its axis.
        const double n = hit->side ? -axis_of(a, axis) : axis_of(a, axis);
        const double lam = n / dist;
        if (lam > 0) light += LAMP_ROOM_BEAM_GAIN * std::pow(cone, 10.0) * lam / (1 + 0.25 * dist2);
    }
    hit->light = light;
}

PackedPixel lamp_room_wall_colour(double u, double v, double light) {
    return lamp_room_shade_wall<false>(u, v, light);
}

int32_t lamp_room_trace_ball(const RayVector &d, PackedPixel *colour) {
    const RayVector &o = lamp_room_ball_o;
    const double b = ray_dot(d, o);
    if (b >= 0) return 0;
    const double a = ray_dot(d, d);
    const double disc = b * b - a * lamp_room_ball_m;
    if (disc <= 0) return 0;
    const double s = (-b - std::sqrt(disc)) / a;
    const RayVector &c = lamp_room_view.position;
    const RayVector h = {c.x + s * d.x, c.y + s * d.y, c.z + s * d.z};
    const RayVector n = {(h.x - 0.0) / LAMP_ROOM_BALL_RADIUS,
                         (h.y - LAMP_ROOM_BALL_Y) / LAMP_ROOM_BALL_RADIUS,
                         (h.z - 0.0) / LAMP_ROOM_BALL_RADIUS};
    const RayVector &facet = ray_facet_normal(lamp_room_facets, ray_facet_slot(lamp_room_facets, n));
    double e = -ray_dot(facet, d) / std::sqrt(a);
    if (e < 0) e = 0;
    const double diffuse = 0.3 + 0.7 * e;
    const double highlight = std::pow(e, 12.0);
    *colour = pack_rgb(10 * diffuse + 24 * highlight, 25 * diffuse + 30 * highlight,
                       15 + 170 * diffuse + 60 * highlight);
    return 1;
}

void lamp_room_render(double t, PackedPixel *dst) {
    lamp_room_frame_setup(t);
    const RayBox box = ray_ball_box(lamp_room_view, {0.0, LAMP_ROOM_BALL_Y, 0.0}, LAMP_ROOM_BALL_RADIUS,
                                    LAMP_ROOM_BALL_RADIUS_SQUARED, 0.675);
    const RayVector &right = lamp_room_view.right;
    const RayVector step = {right.x / (RAY_FOCAL / 2), right.y / (RAY_FOCAL / 2), right.z / (RAY_FOCAL / 2)};

    LampRoomWallHit samples[LAMP_ROOM_SAMPLES];
    for (int32_t y = 0; y < SCREEN_HEIGHT; y += 2) {
        const RayVector base = ray_row_base(lamp_room_view, y);
        auto ray = [&](int32_t column_pair) {
            const double c = column_pair;
            return RayVector{base.x + step.x * c, base.y + step.y * c, base.z + step.z * c};
        };
        const bool ball_row = box.first_row <= y && y <= box.last_row;
        for (int32_t k = 0; k < LAMP_ROOM_SAMPLES; ++k) lamp_room_trace_wall(ray(8 * k), &samples[k]);

        PackedPixel *row = dst + y * SCREEN_WIDTH;
        for (int32_t b = 0; b < LAMP_ROOM_SAMPLES - 1; ++b) {
            const LampRoomWallHit &h0 = samples[b], &h1 = samples[b + 1];
            // Both ends on one surface: its u, v and light are smooth enough in between to be
            // interpolated; across an edge of the room every block is traced.
            const bool uniform = h0.axis == h1.axis && h0.side == h1.side;
            alignas(16) PackedPixel wall[8];
            if (uniform) lamp_room_shade_segment(h0, h1, wall);
            // A segment wholly outside the ball's columns shows the wall alone.
            if (uniform && !(ball_row && box.first_column <= 16 * b + 14 && 16 * b <= box.last_column)) {
                lamp_room_put_segment(wall, row + 16 * b);
                continue;
            }
            for (int32_t j = 0; j < 8; ++j) {
                const int32_t x = 16 * b + 2 * j;
                PackedPixel colour;
                const bool ball = ball_row && box.first_column <= x && x <= box.last_column &&
                                  lamp_room_trace_ball(ray(8 * b + j), &colour);
                if (!ball) {
                    if (uniform) {
                        colour = wall[j];
                    } else {
                        LampRoomWallHit hit;
                        lamp_room_trace_wall(ray(8 * b + j), &hit);
                        colour = lamp_room_shade_wall<true>(hit.u, hit.v, hit.light);
                    }
                }
                row[x] = colour;
                row[x + 1] = colour;
                row[x + SCREEN_WIDTH] = colour;
                row[x + SCREEN_WIDTH + 1] = colour;
            }
        }
    }
    lamp_room_sparks(t, dst);
}

extern const Effect lamp_room_effect = {
    EffectKind::LAMP_ROOM, "tebbo-maruroom", nullptr, simple_render<lamp_room_render>, {}, nullptr,
};
