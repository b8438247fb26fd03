// What the two block ray tracers (Lamp room, Sphere) share: vectors, the rolled look-at camera,
// projection, the screen box of a ball and the flat-shaded facets of a ball.
#pragma once
#include <cstdint>

struct RayVector {
    double x, y, z;
};

// The focal length in pixels, exactly this double: every ray and projection of both tracers uses
// it, and the last bit shows in the pictures.
constexpr double RAY_FOCAL = 220.00000000000003;
// 160 / RAY_FOCAL (0.7272727272727272): from the image centre to the left edge.
constexpr double RAY_HALF_WIDTH = 160 / RAY_FOCAL;

inline double ray_dot(const RayVector &a, const RayVector &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// a x b, each component evaluated in full so that the signs of zeros are those of the formula.
inline RayVector ray_cross(const RayVector &a, const RayVector &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Divides v by its length in place; a zero vector stays zero (its length is taken as 1).
void normalize_vector(RayVector &v);

// A camera: its position and unit basis; right points to increasing screen x, up to decreasing
// screen y.
struct RayCamera {
    RayVector position, forward, right, up;
};

// The camera at position looking at target, turned by roll radians about its view axis:
// forward = target - position normalized, right = forward x (0, 1, 0) normalized,
// up = right x forward, then right and up rotated together by roll.
RayCamera ray_camera_look(const RayVector &position, const RayVector &target, double roll);

// Writes the depth of point along forward. When the depth is at least 0.05 also writes the screen
// position (centre (160, 100), focal RAY_FOCAL) and returns 1; otherwise returns 0 and leaves
// sx and sy alone.
int32_t ray_project(const RayCamera &camera, const RayVector &point, double *sx, double *sy, double *depth);

// The ray of block row y (screen rows y, y + 1) at screen x = 0: forward - right * RAY_HALF_WIDTH
// + up * (100 - y) / RAY_FOCAL. The ray at screen column x adds right * x / RAY_FOCAL.
RayVector ray_row_base(const RayCamera &camera, int32_t y);

// Screen rectangle (inclusive bounds) outside which a ball cannot show.
struct RayBox {
    int32_t first_column, last_column, first_row, last_row;
};

// The box around the ball at centre: the whole screen (0..320, 0..200) when the centre's depth is
// at most near_limit; otherwise its projection +- 1.15 * radius * RAY_FOCAL /
// sqrt(depth^2 - radius_squared) + 3 pixels, floored and ceiled outwards. near_limit must be at
// least 0.05 and above the radius, so that the square root is of a positive number.
RayBox ray_ball_box(const RayCamera &camera, const RayVector &centre, double radius, double radius_squared,
                    double near_limit);

// A ball cut into flat facets: latitude bands of lat_step radians from the north pole and
// longitude sectors of lon_step radians. Built once per pair of steps; the band boundaries and
// facet normals are the values band_of_cosine and the facet formula would compute per hit.
constexpr int32_t RAY_MAX_BANDS = 16;
constexpr int32_t RAY_MAX_SECTORS = 32; // both signs
constexpr int32_t RAY_FACET_SLOTS = (RAY_MAX_BANDS + 1) * RAY_MAX_SECTORS;
struct RayFacets {
    double lat_step, lon_step;
    int32_t band_count;                // boundaries (i + 0.5) * lat_step below pi
    double band_cosine[RAY_MAX_BANDS]; // cos of those boundaries
    int32_t sector_limit;              // |sector| never exceeds it
    // Facet normals at slot band * RAY_MAX_SECTORS + sector + sector_limit.
    RayVector normal[RAY_FACET_SLOTS];
};

// Fills facets for lat_step >= 0.25 and lon_step >= 0.25 (radians).
void ray_facets_build(RayFacets &facets, double lat_step, double lon_step);

// The slot (0 .. RAY_FACET_SLOTS - 1) of the facet holding the unit surface normal n: band
// band_of_cosine(n.y, lat_step), sector band_of_atan2(n.z, n.x, lon_step). Needs
// ray_facets_build and build_shared_tables.
int32_t ray_facet_slot(const RayFacets &facets, const RayVector &n);

// The facet normal (sin t cos p, cos t, sin t sin p) of slot, where t = lat_step * band and
// p = lon_step * sector.
inline const RayVector &ray_facet_normal(const RayFacets &facets, int32_t slot) {
    return facets.normal[slot];
}
