// Paints the title picture and the emblem: chrome lettering over an aurora, mountains and a fjord.
#include "tools/bake/logo.h"
#include "tools/bake/bake.h"
#include "tools/bake/font.h"
#include "tools/bake/xorshift.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Every picture is painted at LOGO_SUPER times its size and averaged down, which gives the
// letters and shapes their smooth edges.
constexpr int32_t LOGO_SUPER = 4;

struct Rgb {
    double r, g, b;
};

Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
double smoothstep(double e0, double e1, double v) {
    double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Stop {
    double at;
    Rgb colour;
};

template <size_t N> Rgb gradient(const Stop (&stops)[N], double v) {
    if (v <= stops[0].at) return stops[0].colour;
    for (size_t i = 1; i < N; ++i)
        if (v <= stops[i].at)
            return mix(stops[i - 1].colour, stops[i].colour,
                       (v - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops[N - 1].colour;
}

// A float RGB canvas.
struct Canvas {
    int32_t width, height;
    std::vector<Rgb> px;
    Canvas(int32_t w, int32_t h)
        : width(w), height(h), px(static_cast<size_t>(w) * static_cast<size_t>(h), Rgb{0, 0, 0}) {}
    Rgb &at(int32_t x, int32_t y) {
        return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Squared Euclidean distance transform of one line (Felzenszwalb and Huttenlocher): d[q] is
// the least (q - p)^2 + f[p] over p. Costs are finite, so the envelope's first bound -1e30 is
// never crossed.
void distance_1d(const std::vector<double> &f, std::vector<double> &d, int32_t n) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    std::vector<double> z(static_cast<size_t>(n) + 1);
    auto cross = [&](int32_t q, int32_t p) {
        return ((f[static_cast<size_t>(q)] + static_cast<double>(q) * q) -
                (f[static_cast<size_t>(p)] + static_cast<double>(p) * p)) /
               (2.0 * q - 2.0 * p);
    };
    size_t k = 0;
    v[0] = 0;
    z[0] = -1e30;
    z[1] = 1e30;
    for (int32_t q = 1; q < n; ++q) {
        double s = cross(q, v[k]);
        while (s <= z[k]) {
            --k;
            s = cross(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e30;
    }
    k = 0;
    for (int32_t q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        int32_t p = v[k];
        d[static_cast<size_t>(q)] = static_cast<double>(q - p) * (q - p) + f[static_cast<size_t>(p)];
    }
}

// Distance (in map pixels) from every pixel to the nearest pixel on the other side of the
// mask's half-coverage edge: inside distances when inside is set, outside distances otherwise.
std::vector<float> distance_field(const CoverageMap &mask, bool inside) {
    const double far = 1e20;
    int32_t w = mask.width, h = mask.height;
    std::vector<double> grid(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < grid.size(); ++i) {
        bool in = mask.alpha[i] >= 128;
        grid[i] = in == inside ? far : 0.0;
    }
    int32_t n = std::max(w, h);
    std::vector<double> f(static_cast<size_t>(n)), d(static_cast<size_t>(n));
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y)
            f[static_cast<size_t>(y)] =
                grid[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        distance_1d(f, d, h);
        for (int32_t y = 0; y < h; ++y)
            grid[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                d[static_cast<size_t>(y)];
    }
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            f[static_cast<size_t>(x)] =
                grid[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        distance_1d(f, d, w);
        for (int32_t x = 0; x < w; ++x)
            grid[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                d[static_cast<size_t>(x)];
    }
    std::vector<float> out(grid.size());
    for (size_t i = 0; i < grid.size(); ++i) out[i] = static_cast<float>(std::sqrt(std::min(grid[i], 1e12)));
    return out;
}

float field_at(const std::vector<float> &field, int32_t w, int32_t h, int32_t x, int32_t y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return field[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
}

// The chrome: a bright sky above a hard horizon and a warm ground below, as a polished metal
// letter reflects them. v runs from the top (0) to the bottom (1) of the lettering.
const Stop CHROME[] = {
    {0.00, {18, 40, 120}}, {0.22, {80, 150, 250}}, {0.44, {225, 240, 255}}, {0.485, {255, 255, 255}},
    {0.50, {36, 22, 44}},  {0.57, {110, 50, 60}},  {0.78, {250, 150, 80}},  {1.00, {255, 240, 190}},
};

// Shades a bevelled chrome surface. d_in is the distance to the edge inside the shape and gx, gy
// its gradient, bevel the bevel width (all in final pixels); v the height within the lettering.
Rgb chrome_shade(double d_in, double gx, double gy, double bevel, double v) {
    double t = clamp01(d_in / bevel);
    // The bevel slopes down toward the edge: its normal leans outward, against the gradient.
    double slope = (1 - t) * 1.6;
    double nx = -gx * slope, ny = -gy * slope, nz = 1.0;
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= len;
    ny /= len;
    nz /= len;
    // The reflected environment shifts with the normal's tilt.
    Rgb c = gradient(CHROME, v + ny * 0.45 + nx * 0.08);
    // A light from the upper left: facets toward it shine, the others fall into shade.
    const double lx = -0.45, ly = -0.62, lz = 0.64;
    double lambert = nx * lx + ny * ly + nz * lz;
    double shade = 0.55 + 0.55 * lambert;
    c = c * shade;
    double hx = lx, hy = ly, hz = lz + 1.0;
    double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    double specular = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), 40.0);
    c = c + Rgb{255, 255, 255} * (specular * 0.9);
    return c;
}

// Adds a four-pointed sparkle centred at (cx, cy) on a canvas at final resolution.
void sparkle(Canvas &canvas, double cx, double cy, double size, double strength, Rgb tint) {
    for (int32_t y = 0; y < canvas.height; ++y)
        for (int32_t x = 0; x < canvas.width; ++x) {
            double dx = std::fabs(x + 0.5 - cx), dy = std::fabs(y + 0.5 - cy);
            double core = std::exp(-(dx * dx + dy * dy) / 1.4);
            double ray_h = std::exp(-dy * dy / 0.18) * std::max(0.0, 1 - dx / size);
            double ray_v = std::exp(-dx * dx / 0.18) * std::max(0.0, 1 - dy / size);
            double diag =
                std::exp(-(dx - dy) * (dx - dy) / 0.3) * std::max(0.0, 1 - (dx + dy) / (size * 0.7)) * 0.35;
            double k = strength * (core + (ray_h + ray_v) * 0.8 + diag);
            if (k > 0.002) canvas.at(x, y) = canvas.at(x, y) + tint * k;
        }
}

// Averages a supersampled canvas down to its final size.
Canvas downsample(Canvas &hi) {
    Canvas out(hi.width / LOGO_SUPER, hi.height / LOGO_SUPER);
    const double n = LOGO_SUPER * LOGO_SUPER;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            Rgb sum{0, 0, 0};
            for (int32_t sy = 0; sy < LOGO_SUPER; ++sy)
                for (int32_t sx = 0; sx < LOGO_SUPER; ++sx)
                    sum = sum + hi.at(x * LOGO_SUPER + sx, y * LOGO_SUPER + sy);
            out.at(x, y) = sum * (1 / n);
        }
    return out;
}

uint32_t lane_of(double v) {
    return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
}

// ---------------------------------------------------------------------------------------------
// The night over the fjord.

constexpr double HORIZON = 138.0;

struct Landscape {
    double back_ridge[LOGO_PICTURE_WIDTH + 1];  // row of the far range's crest
    double back_height[LOGO_PICTURE_WIDTH + 1]; // its height above the horizon
    double front_ridge[LOGO_PICTURE_WIDTH + 1]; // row of the near shore's crest
    double ray_noise[LOGO_PICTURE_WIDTH + 1];   // the aurora's ray brightness along the sky
    double snow_noise[LOGO_PICTURE_WIDTH + 1];
    float stars[LOGO_PICTURE_HEIGHT][LOGO_PICTURE_WIDTH];
};

// Midpoint displacement noise in -1..1-ish, rougher at large scales (n a power of two).
void midpoint_noise(double *out, int32_t n, double roughness, XorshiftRandom &rnd) {
    out[0] = rnd.unit() * 2 - 1;
    out[n] = rnd.unit() * 2 - 1;
    double amp = roughness;
    for (int32_t step = n; step > 1; step /= 2) {
        for (int32_t i = 0; i + step <= n; i += step)
            out[i + step / 2] = (out[i] + out[i + step]) * 0.5 + (rnd.unit() * 2 - 1) * amp;
        amp *= 0.62;
    }
}

double sample(const double *r, double u) {
    double c = std::clamp(u, 0.0, static_cast<double>(LOGO_PICTURE_WIDTH) - 0.001);
    int32_t i = static_cast<int32_t>(c);
    double f = c - i;
    return r[i] + (r[i + 1] - r[i]) * f;
}

// The fjord: high peaks on both sides, low far hills where the water runs into the distance.
struct Peak {
    double centre, height, slope;
};
const Peak FAR_PEAKS[] = {
    {-12, 66, 0.80}, {34, 46, 0.95}, {70, 24, 0.7},  {118, 13, 0.45},
    {152, 20, 0.55}, {186, 15, 0.5}, {222, 50, 0.9}, {268, 70, 0.75},
};
const Peak NEAR_HILLS[] = {{-20, 26, 0.30}, {40, 11, 0.25}, {262, 24, 0.32}, {212, 9, 0.3}};

double peaks_height(const Peak *peaks, int32_t count, double u) {
    double h = 0;
    for (int32_t i = 0; i < count; ++i)
        h = std::max(h, peaks[i].height - std::fabs(u - peaks[i].centre) * peaks[i].slope);
    return h;
}

void build_landscape(Landscape &land, XorshiftRandom &rnd) {
    const int32_t W = LOGO_PICTURE_WIDTH;
    double rough[LOGO_PICTURE_WIDTH + 1], fine[LOGO_PICTURE_WIDTH + 1];
    midpoint_noise(rough, W, 0.5, rnd);
    midpoint_noise(fine, W, 0.25, rnd);
    for (int32_t i = 0; i <= W; ++i) {
        double h = peaks_height(FAR_PEAKS, 8, i);
        h = std::max(2.0, h + rough[i] * 5 * std::min(1.0, h / 12) + fine[i] * 2.5);
        land.back_height[i] = h;
        land.back_ridge[i] = HORIZON - h;
        double n = peaks_height(NEAR_HILLS, 4, i);
        n = std::max(0.5, n + fine[i] * 1.8 * std::min(1.0, n / 6));
        land.front_ridge[i] = HORIZON - n;
    }
    midpoint_noise(land.ray_noise, W, 0.9, rnd);
    midpoint_noise(land.snow_noise, W, 0.8, rnd);
    for (auto &row : land.stars)
        for (float &s : row) s = 0;
    for (int32_t n = 0; n < 300; ++n) {
        int32_t x = static_cast<int32_t>(rnd.unit() * W);
        double yf = rnd.unit();
        int32_t y = static_cast<int32_t>(yf * yf * 130);
        double b = rnd.unit();
        land.stars[y][x] = static_cast<float>(std::max<double>(land.stars[y][x], 0.10 + 0.65 * b * b * b));
    }
}

const Stop SKY[] = {
    {0, {2, 3, 14}}, {40, {6, 7, 34}}, {90, {20, 14, 62}}, {118, {64, 26, 92}}, {HORIZON, {140, 56, 112}},
};

// The aurora: curtains of light with fine vertical rays, green at their lower hem and violet
// above, over a slowly waving base line.
Rgb aurora(const Landscape &land, double u, double v) {
    struct Curtain {
        double base, a1, f1, p1, a2, f2, p2, rise, strength, ray_shift;
    };
    const Curtain curtains[] = {
        {27, 9, 0.024, 0.3, 5, 0.071, 2.1, 18, 1.0, 0},
        {110, 7, 0.031, 2.4, 3, 0.093, 0.9, 13, 0.9, 97},
    };
    Rgb sum{0, 0, 0};
    for (const Curtain &c : curtains) {
        // The curtain folds: its base waves, and its rays follow the fold.
        double base = c.base + c.a1 * std::sin(u * c.f1 + c.p1) + c.a2 * std::sin(u * c.f2 + c.p2);
        double ru =
            std::fmod(u * 1.7 + c.ray_shift + (base - c.base) * 0.6, static_cast<double>(LOGO_PICTURE_WIDTH));
        double rays = clamp01(0.55 + 0.8 * sample(land.ray_noise, ru));
        double reach = smoothstep(-0.2, 0.6, std::sin(u * 0.017 + c.p2));
        double i;
        if (v <= base)
            i = std::exp(-(base - v) / (c.rise * (0.5 + 0.9 * rays)));
        else
            i = std::exp(-(v - base) / 2.0);
        double h = clamp01((base - v) / (c.rise * 2.4));
        Rgb col = mix(mix(Rgb{70, 255, 150}, Rgb{40, 200, 190}, smoothstep(0.0, 0.4, h)), Rgb{160, 50, 200},
                      smoothstep(0.3, 1.0, h));
        sum = sum + col * (i * (0.25 + 0.75 * rays) * reach * c.strength * 0.62);
    }
    return sum;
}

// The sky, the aurora and the mountains at (u, v) in picture pixels; stars when asked for.
Rgb landscape(const Landscape &land, double u, double v, bool with_stars) {
    Rgb c = gradient(SKY, v);
    double back = sample(land.back_ridge, u);
    double front = sample(land.front_ridge, u);
    if (v < back) {
        c = c + aurora(land, u, v);
        if (with_stars) {
            int32_t sx = std::clamp(static_cast<int32_t>(u), 0, LOGO_PICTURE_WIDTH - 1);
            int32_t sy = std::clamp(static_cast<int32_t>(v), 0, LOGO_PICTURE_HEIGHT - 1);
            c = c + Rgb{200, 215, 255} * land.stars[sy][sx];
        }
        return c;
    }
    if (v < front) {
        // The far range: hazy violet rock, snow on the high crests, an aurora glow on the edge.
        double depth = v - back;
        double height = sample(land.back_height, u);
        double haze = 1 - clamp01(height / 60);
        Rgb rock = mix(Rgb{44, 36, 92}, Rgb{22, 18, 52}, smoothstep(0, 22, depth));
        rock = mix(rock, Rgb{90, 44, 108}, haze * 0.5);
        double snow_line = (height - 18) * 0.45 + sample(land.snow_noise, u * 3.0) * 6;
        double snow = (1 - smoothstep(snow_line - 1.5, snow_line + 1.5, depth)) * smoothstep(18, 30, height);
        // Gullies break the snow up along the slope.
        double gully = 0.75 + 0.25 * sample(land.snow_noise, std::fmod(u * 7.0 + depth * 2.0, 256.0));
        rock = mix(rock, Rgb{170, 185, 235}, snow * 0.8 * clamp01(gully));
        rock = rock + Rgb{50, 170, 130} * (std::exp(-depth / 1.0) * 0.55);
        return rock;
    }
    // The near shore: almost black hills with a faint rim.
    double depth = v - front;
    return mix(Rgb{26, 22, 50}, Rgb{6, 6, 16}, smoothstep(0, 3, depth)) +
           Rgb{30, 70, 80} * std::exp(-depth / 0.7);
}

// Harbour lights on the shore of Brakvall.
struct Light {
    double u, v, strength;
};
const Light HARBOUR[] = {
    {148.5, 135.5, 0.8}, {153.5, 136.5, 1.0}, {157.5, 135.5, 0.6}, {163.5, 136.5, 0.9},
    {171.5, 135.5, 0.7}, {176.5, 136.5, 1.0}, {183.5, 136.5, 0.5}, {196.5, 135.5, 0.8},
};

Rgb water(const Landscape &land, double u, double v) {
    double depth = v - HORIZON;
    double ripple = std::sin(v * 1.9 + std::sin(u * 0.05) * 2.0) * (0.6 + depth * 0.04);
    Rgb mirrored = landscape(land, u + ripple, 2 * HORIZON - v - 0.5, false);
    double fade = 0.62 - 0.35 * clamp01(depth / 62);
    Rgb c = mirrored * fade + Rgb{3, 8, 22};
    // Long glints of the aurora on the swell.
    double glint = std::pow(clamp01(std::sin(v * 3.1 + u * 0.02 + std::sin(u * 0.11) * 1.5)), 8.0);
    c = c + Rgb{30, 110, 90} * (glint * 0.35 * (1 - clamp01(depth / 70)));
    // The harbour lights' reflections: broken vertical streaks.
    for (const Light &l : HARBOUR) {
        double dx = u - l.u + ripple * 0.7;
        double streak =
            std::exp(-dx * dx / 0.35) * std::exp(-depth / 16) * clamp01(std::sin(v * 2.3 + l.u) + 0.4);
        c = c + Rgb{255, 170, 70} * (streak * l.strength * 0.8);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Lettering.

// A line of chrome type ready to paint: its supersampled mask and distance fields.
struct Lettering {
    CoverageMap mask;
    std::vector<float> inside, outside;
    double top, bottom; // ink rows (final pixels) for the chrome gradient
};

// Sets text centred on (cx, baseline) in a supersampled map of the given final size.
Lettering set_lettering(int32_t width, int32_t height, const TypeSetting &final_setting, const char *text,
                        double cx, double baseline) {
    TypeSetting s = final_setting;
    s.pixel_size *= LOGO_SUPER;
    s.tracking *= LOGO_SUPER;
    Lettering l;
    l.mask = coverage_make(width * LOGO_SUPER, height * LOGO_SUPER);
    CoverageMap probe = coverage_make(width * LOGO_SUPER * 2, height * LOGO_SUPER);
    font_set_line(&probe, s, text, width * LOGO_SUPER * 0.5, baseline * LOGO_SUPER, nullptr);
    int32_t x0, y0, x1, y1;
    if (!coverage_bounds(probe, &x0, &y0, &x1, &y1)) bake_fail("empty lettering", text);
    double shift = cx * LOGO_SUPER - (x0 + x1) * 0.5;
    font_set_line(&l.mask, s, text, width * LOGO_SUPER * 0.5 + shift, baseline * LOGO_SUPER, nullptr);
    l.inside = distance_field(l.mask, true);
    l.outside = distance_field(l.mask, false);
    l.top = y0 / static_cast<double>(LOGO_SUPER);
    l.bottom = y1 / static_cast<double>(LOGO_SUPER);
    return l;
}

// Paints chrome lettering onto a supersampled canvas: a soft drop shadow, a dark rim of the given
// width and the bevelled chrome (widths in final pixels).
void paint_lettering(Canvas &hi, const Lettering &l, double rim, double bevel, double shadow_dx,
                     double shadow_dy, double shadow_strength, double shadow_spread,
                     std::vector<double> *alpha = nullptr) {
    int32_t w = l.mask.width, h = l.mask.height;
    const double s = LOGO_SUPER;
    // Every layer goes "over" what lies below; with alpha given, the canvas holds premultiplied
    // colour and alpha the accumulated coverage.
    auto over = [&](int32_t x, int32_t y, Rgb colour, double a) {
        Rgb &p = hi.at(x, y);
        p = mix(p, colour, a);
        if (alpha) {
            double &c = (*alpha)[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            c = a + c * (1 - a);
        }
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (shadow_strength > 0) {
                double d = field_at(l.outside, w, h, x - static_cast<int32_t>(shadow_dx * s),
                                    y - static_cast<int32_t>(shadow_dy * s)) /
                           s;
                double a = shadow_strength * (1 - smoothstep(0, rim + shadow_spread, d));
                if (a > 0) over(x, y, Rgb{0, 0, 0}, a);
            }
            double out = field_at(l.outside, w, h, x, y) / s;
            if (out > 0 && out < rim + 0.5)
                over(x, y, Rgb{4, 3, 12}, 1 - smoothstep(rim - 0.5, rim + 0.5, out));
            double in = field_at(l.inside, w, h, x, y) / s;
            if (in > 0) {
                double gx = (field_at(l.inside, w, h, x + 1, y) - field_at(l.inside, w, h, x - 1, y)) / 2.0;
                double gy = (field_at(l.inside, w, h, x, y + 1) - field_at(l.inside, w, h, x, y - 1)) / 2.0;
                double v = ((y + 0.5) / s - l.top) / (l.bottom - l.top);
                over(x, y, chrome_shade(in, gx, gy, bevel, v), 1.0);
            }
        }
}

// Paints flat lettering (small type): a rim and a fill graded from top to bottom.
void paint_flat_lettering(Canvas &hi, const Lettering &l, double rim, Rgb top, Rgb bottom) {
    int32_t w = l.mask.width, h = l.mask.height;
    const double s = LOGO_SUPER;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            Rgb &p = hi.at(x, y);
            double out = field_at(l.outside, w, h, x, y) / s;
            if (out > 0 && out < rim + 0.5)
                p = mix(p, Rgb{4, 4, 14}, 0.85 * (1 - smoothstep(rim - 0.5, rim + 0.5, out)));
            if (field_at(l.inside, w, h, x, y) > 0) {
                double v = clamp01(((y + 0.5) / s - l.top) / (l.bottom - l.top));
                p = mix(top, bottom, v);
            }
        }
}

std::vector<uint32_t> pack_canvas(const Canvas &c, bool opaque) {
    std::vector<uint32_t> out(c.px.size());
    for (size_t i = 0; i < c.px.size(); ++i) {
        uint32_t r = lane_of(c.px[i].r), g = lane_of(c.px[i].g), b = lane_of(c.px[i].b);
        // The word 0 is transparent: an opaque picture never uses it.
        if (opaque && (r | g | b) == 0) b = 1;
        out[i] = r | g << 10 | b << 20;
    }
    return out;
}

} // namespace

const TypeSetting LOGO_TYPE = {FACE_SANS_BOLD, 30.0, false, 0.98, 0.22, 0.0, 1.75, 0.6};

std::vector<uint8_t> logo_chrome_type(int32_t width, int32_t height, const char *text, double pixel_size,
                                      double cx, double baseline) {
    TypeSetting setting = LOGO_TYPE;
    setting.pixel_size = pixel_size;
    setting.tracking = pixel_size / 50;
    Lettering l = set_lettering(width, height, setting, text, cx, baseline);
    Canvas hi(width * LOGO_SUPER, height * LOGO_SUPER);
    std::vector<double> alpha(hi.px.size(), 0.0);
    paint_lettering(hi, l, 1.1, 1.6, 1.0, 1.5, 0.6, 1.2, &alpha);
    Canvas colour = downsample(hi);
    std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            double a = 0;
            for (int32_t sy = 0; sy < LOGO_SUPER; ++sy)
                for (int32_t sx = 0; sx < LOGO_SUPER; ++sx)
                    a += alpha[static_cast<size_t>(y * LOGO_SUPER + sy) * static_cast<size_t>(hi.width) +
                               static_cast<size_t>(x * LOGO_SUPER + sx)];
            a /= LOGO_SUPER * LOGO_SUPER;
            // Coverage reaching the sprite's border would be cut off: the line does not fit.
            if (a > 0.004 && (x == 0 || y == 0 || x == width - 1 || y == height - 1)) {
                bake_fail("chrome type leaves its sprite:", text);
            }
            if (a <= 0) continue;
            uint8_t *px = out.data() +
                          (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            px[0] = static_cast<uint8_t>(lane_of(colour.at(x, y).r / a));
            px[1] = static_cast<uint8_t>(lane_of(colour.at(x, y).g / a));
            px[2] = static_cast<uint8_t>(lane_of(colour.at(x, y).b / a));
            px[3] = static_cast<uint8_t>(lane_of(a * 255));
        }
    return out;
}

std::vector<uint32_t> logo_title_picture() {
    const int32_t W = LOGO_PICTURE_WIDTH, H = LOGO_PICTURE_HEIGHT;
    XorshiftRandom rnd{0x5CA1D0u};
    static Landscape land;
    build_landscape(land, rnd);

    Canvas hi(W * LOGO_SUPER, H * LOGO_SUPER);
    for (int32_t y = 0; y < hi.height; ++y)
        for (int32_t x = 0; x < hi.width; ++x) {
            double u = (x + 0.5) / LOGO_SUPER, v = (y + 0.5) / LOGO_SUPER;
            hi.at(x, y) = v < HORIZON ? landscape(land, u, v, true) : water(land, u, v);
        }

    Lettering logo = set_lettering(W, H, LOGO_TYPE, "SKALDORINE", W * 0.5, 74);
    paint_lettering(hi, logo, 1.6, 3.0, 2.5, 3.5, 0.75, 2.5);
    TypeSetting sub = {FACE_SANS_BOLD, 11.0, false, 1.0, 0.0, 0.0, 1.0, 3.2};
    Lettering invitation = set_lettering(W, H, sub, "INVITATION", W * 0.5, 94);
    paint_flat_lettering(hi, invitation, 1.2, Rgb{235, 250, 255}, Rgb{120, 215, 250});

    Canvas pic = downsample(hi);
    // Harbour lights, a glint on the chrome and the framing.
    for (const Light &l : HARBOUR) {
        Rgb &p = pic.at(static_cast<int32_t>(l.u), static_cast<int32_t>(l.v));
        p = p + Rgb{255, 190, 90} * l.strength;
    }
    sparkle(pic, 52.0, logo.top + 3.0, 9.0, 1.0, Rgb{255, 255, 255});
    sparkle(pic, 204.0, logo.bottom - 4.0, 6.0, 0.7, Rgb{255, 250, 230});
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            double edge = smoothstep(0, 26, x) * (0.85 + 0.15 * smoothstep(0, 10, W - 1 - x));
            pic.at(x, y) = pic.at(x, y) * (0.18 + 0.82 * edge);
        }
    return pack_canvas(pic, true);
}

std::vector<uint32_t> logo_emblem() {
    const int32_t W = LOGO_EMBLEM_WIDTH, H = LOGO_EMBLEM_HEIGHT;
    // The shield: straight sides down to two thirds of its height, then curving to a point.
    CoverageMap shield = coverage_make(W * LOGO_SUPER, H * LOGO_SUPER);
    const double left = 2.5, right = W - 2.5, top = 2.5, shoulder = 60, point = H - 2.5;
    const double cx = (left + right) * 0.5, half = (right - left) * 0.5;
    for (int32_t y = 0; y < shield.height; ++y)
        for (int32_t x = 0; x < shield.width; ++x) {
            double u = (x + 0.5) / LOGO_SUPER, v = (y + 0.5) / LOGO_SUPER;
            double hw = half;
            if (v > shoulder) {
                double t = (v - shoulder) / (point - shoulder);
                hw = half * std::sqrt(std::max(0.0, 1 - t * t)) * (1 - 0.35 * t);
            }
            bool in = v >= top && v <= point && std::fabs(u - cx) <= hw;
            // Rounded top corners.
            double ru = std::min(u - left, right - u), rv = v - top;
            if (in && ru < 4 && rv < 4) in = (4 - ru) * (4 - ru) + (4 - rv) * (4 - rv) <= 16;
            shield
                .alpha[static_cast<size_t>(y) * static_cast<size_t>(shield.width) + static_cast<size_t>(x)] =
                in ? 255 : 0;
        }
    std::vector<float> inside = distance_field(shield, true);

    XorshiftRandom rnd{0xE3B1E3u};
    float stars[LOGO_EMBLEM_HEIGHT][LOGO_EMBLEM_WIDTH] = {};
    for (int32_t n = 0; n < 22; ++n) {
        int32_t x = 6 + static_cast<int32_t>(rnd.unit() * (W - 12));
        int32_t y = 7 + static_cast<int32_t>(rnd.unit() * 50);
        stars[y][x] = static_cast<float>(0.25 + 0.6 * rnd.unit());
    }

    Canvas hi(W * LOGO_SUPER, H * LOGO_SUPER);
    const Stop field[] = {{0, {4, 6, 30}}, {45, {22, 14, 66}}, {80, {70, 26, 92}}, {H, {110, 40, 100}}};
    const int32_t sw = shield.width, sh = shield.height;
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) {
            double u = (x + 0.5) / LOGO_SUPER, v = (y + 0.5) / LOGO_SUPER;
            double in = field_at(inside, sw, sh, x, y) / LOGO_SUPER;
            if (in <= 0) continue;
            Rgb c;
            if (in < 2.8) {
                double gx = (field_at(inside, sw, sh, x + 1, y) - field_at(inside, sw, sh, x - 1, y)) / 2.0;
                double gy = (field_at(inside, sw, sh, x, y + 1) - field_at(inside, sw, sh, x, y - 1)) / 2.0;
                // The rim is a ridge: it rises from both of its edges.
                double ridge_d = std::min(in, 2.8 - in);
                double sign = in < 1.4 ? 1.0 : -1.0;
                c = chrome_shade(ridge_d, gx * sign, gy * sign, 1.4, v / H);
            } else if (in < 3.6) {
                c = Rgb{3, 3, 10};
            } else {
                c = gradient(field, v);
                // A small aurora across the field and stars above it.
                double base = 58 + 5 * std::sin(u * 0.16 + 0.8);
                double a = v <= base ? std::exp(-(base - v) / 14) : std::exp(-(v - base) / 1.8);
                double h = clamp01((base - v) / 30);
                c = c + mix(Rgb{60, 255, 150}, Rgb{150, 50, 190}, smoothstep(0.2, 1.0, h)) * (a * 0.5);
                c = c + Rgb{200, 215, 255} * stars[static_cast<int32_t>(v)][static_cast<int32_t>(u)];
                // Mountains along the bottom of the field.
                double m =
                    72 - 9 * std::fabs(std::sin(u * 0.11 + 0.4)) - 5 * std::fabs(std::sin(u * 0.27 + 1.3));
                if (v > m) c = mix(Rgb{40, 36, 84}, Rgb{10, 8, 24}, smoothstep(m, m + 10, v));
            }
            hi.at(x, y) = c;
        }

    TypeSetting mono = LOGO_TYPE;
    mono.pixel_size = 38;
    mono.tracking = 0;
    Lettering s = set_lettering(W, H, mono, "S", W * 0.5 + 0.5, 58);
    paint_lettering(hi, s, 1.4, 2.4, 1.5, 2.0, 0.7, 2.5);

    Canvas pic = downsample(hi);
    sparkle(pic, 36.5, s.top + 4.5, 7.0, 0.9, Rgb{255, 255, 255});
    // Outside the shield the emblem is transparent; its edge is kept as premultiplied colour.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            int32_t covered = 0;
            for (int32_t sy = 0; sy < LOGO_SUPER; ++sy)
                for (int32_t sx = 0; sx < LOGO_SUPER; ++sx)
                    covered +=
                        shield.alpha[static_cast<size_t>(y * LOGO_SUPER + sy) * static_cast<size_t>(sw) +
                                     static_cast<size_t>(x * LOGO_SUPER + sx)] != 0;
            if (covered == 0) pic.at(x, y) = Rgb{0, 0, 0};
        }
    return pack_canvas(pic, false);
}
