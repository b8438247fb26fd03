// The camera, projection and ball faceting shared by the two block ray tracers.
#include "effects/raytrace.h"
#include "pipeline/pixels.h"
#include <cmath>
#include <numbers>

void normalize_vector(RayVector &v) {
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0) length = 1.0;
    v.x = v.x / length;
    v.y = v.y / length;
    v.z = v.z / length;
}

RayCamera ray_camera_look(const RayVector &position, const RayVector &target, double roll) {
    RayCamera c;
    c.position = position;
    c.forward = {target.x - position.x, target.y - position.y, target.z - position.z};
    normalize_vector(c.forward);
    c.right = ray_cross(c.forward, {0.0, 1.0, 0.0});
    normalize_vector(c.right);
    c.up = ray_cross(c.right, c.forward);
    const double cr = std::cos(roll), sr = std::sin(roll);
    const RayVector right = c.right, up = c.up;
    c.right = {right.x * cr + up.x * sr, right.y * cr + up.y * sr, right.z * cr + up.z * sr};
    c.up = {up.x * cr - right.x * sr, up.y * cr - right.y * sr, up.z * cr - right.z * sr};
    return c;
}

int32_t ray_project(const RayCamera &camera, const RayVector &point, double *sx, double *sy, double *depth) {
    const RayVector d = {point.x - camera.position.x, point.y - camera.position.y,
                         point.z - camera.position.z};
    *depth = ray_dot(d, camera.forward);
    if (*depth < 0.05) return 0;
    *sx = 160 + RAY_FOCAL * ray_dot(d, camera.right) / *depth;
    *sy = 100 - RAY_FOCAL * ray_dot(d, camera.up) / *depth;
    return 1;
}

RayVector ray_row_base(const RayCamera &camera, int32_t y) {
    const double down = (100 - y) / RAY_FOCAL;
    const RayCamera &c = camera;
    return {c.forward.x - c.right.x * RAY_HALF_WIDTH + c.up.x * down,
            c.forward.y - c.right.y * RAY_HALF_WIDTH + c.up.y * down,
            c.forward.z - c.right.z * RAY_HALF_WIDTH + c.up.z * down};
}

RayBox ray_ball_box(const RayCamera &camera, const RayVector &centre, double radius, double radius_squared,
                    double near_limit) {
    double sx = 0.0, sy = 0.0, depth = 0.0;
    const int32_t in_front = ray_project(camera, centre, &sx, &sy, &depth);
    // Close up the projected circle is no longer a good bound (and behind the camera there is
    // none), so every block is tested.
    if (!in_front || !(depth > near_limit)) return {0, 320, 0, 200};
    const double rs = 1.15 * (radius * RAY_FOCAL) / std::sqrt(depth * depth - radius_squared) + 3;
    return {floor_to_int(sx - rs), ceil_to_int(sx + rs), floor_to_int(sy - rs), ceil_to_int(sy + rs)};
}

void ray_facets_build(RayFacets &facets, double lat_step, double lon_step) {
    facets.lat_step = lat_step;
    facets.lon_step = lon_step;
    // The boundaries band_of_cosine scans, with their cosines taken once instead of per hit.
    int32_t count = 0;
    for (;;) {
        const double a = (count + 0.5) * lat_step;
        if (a >= std::numbers::pi || count == RAY_MAX_BANDS) break;
        facets.band_cosine[count++] = std::cos(a);
    }
    facets.band_count = count;
    // |atan2| <= pi, so the sector rounds to at most pi / lon_step + 1/2.
    facets.sector_limit = ceil_to_int(std::numbers::pi / lon_step);
    if (2 * facets.sector_limit + 1 > RAY_MAX_SECTORS) facets.sector_limit = (RAY_MAX_SECTORS - 1) / 2;
    for (int32_t p = 0; p <= count; ++p) {
        const double theta = lat_step * p;
        for (int32_t q = -facets.sector_limit; q <= facets.sector_limit; ++q) {
            const double phi = lon_step * q;
            facets.normal[p * RAY_MAX_SECTORS + q + facets.sector_limit] = {
                std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        }
    }
}

int32_t ray_facet_slot(const RayFacets &facets, const RayVector &n) {
    // band_of_cosine with the boundary cosines from the table; a NaN passes every boundary there
    // as it does here.
    double cosine = n.y;
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    int32_t band = 0;
    while (band < facets.band_count && !(facets.band_cosine[band] < cosine)) ++band;
    int32_t sector = band_of_atan2(n.z, n.x, facets.lon_step);
    if (sector < -facets.sector_limit) sector = -facets.sector_limit;
    if (sector > facets.sector_limit) sector = facets.sector_limit;
    return band * RAY_MAX_SECTORS + sector + facets.sector_limit;
}
