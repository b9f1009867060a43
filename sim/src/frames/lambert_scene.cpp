/*
 * Computes the brightness of an endless matte scene: square tiles, each with a hemisphere at its
 * centre on flat ground, over a checkerboard of two albedos. lambertScenePoint gives albedo and
 * unit normal for a pixel, and lambertSample combines them with a light direction into a byte.
 */
#include "qorzelt_sim/lambert_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qorzelt_sim {

namespace {

constexpr double kSlant = std::numbers::pi / 4.0;
constexpr double kAlbedoDark = 0.55;
constexpr double kAlbedoBright = 0.85;

// A unit vector 45 degrees off the vertical, turned about it: 90 degrees gives roughly (0, 0.707,
// 0.707).
Vec3 slanted(double tiltDegrees) {
    const double tilt = tiltDegrees * std::numbers::pi / 180.0;
    return {std::sin(kSlant) * std::cos(tilt), std::sin(kSlant) * std::sin(tilt),
            std::cos(kSlant)};
}

std::int64_t floorMod(std::int64_t value, std::int64_t modulus) {
    const std::int64_t r = value % modulus;
    // The remainder takes the sign of value, so -1 modulo 8 comes out as -1 and is lifted to 7;
    // the pattern continues evenly below zero.
    return r < 0 ? r + modulus : r;
}

}  // namespace

std::array<Vec3, 4> defaultLightDirections() {
    return {slanted(90.0), slanted(210.0), slanted(330.0), Vec3{0.0, 0.0, 1.0}};
}

ScenePoint lambertScenePoint(std::int64_t column, std::int64_t row) {
    ScenePoint point;
    const bool bright = ((floorMod(column, 2 * kCheckerCell) < kCheckerCell) !=
                         (floorMod(row, 2 * kCheckerCell) < kCheckerCell));
    point.albedo = bright ? kAlbedoBright : kAlbedoDark;
    // Pixel centres, relative to the centre of their tile.
    const double dx = static_cast<double>(floorMod(column, kSceneTile)) + 0.5 -
                      static_cast<double>(kSceneTile) / 2.0;
    const double dy = static_cast<double>(floorMod(row, kSceneTile)) + 0.5 -
                      static_cast<double>(kSceneTile) / 2.0;
    const double r2 = dx * dx + dy * dy;
    const double radius2 = kHemisphereRadius * kHemisphereRadius;
    // The rim counts as ground, which also keeps the square root's argument positive.
    if (r2 >= radius2) {
        point.normal = {0.0, 0.0, 1.0};
        return point;
    }
    const double height = std::sqrt(radius2 - r2);
    point.normal = {dx / kHemisphereRadius, dy / kHemisphereRadius, height / kHemisphereRadius};
    return point;
}

std::uint8_t lambertSample(const ScenePoint& point, const Vec3& light) {
    const double shade = point.normal.x * light.x + point.normal.y * light.y +
                         point.normal.z * light.z;
    // Surfaces facing away from the light are black. Bright ground lit from straight above gives
    // 255 * 0.85 = 216.75, rounded to 217.
    const double value = 255.0 * point.albedo * std::max(0.0, shade);
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace qorzelt_sim
