#ifndef QORZELT_SIM_LAMBERT_SCENE_H
#define QORZELT_SIM_LAMBERT_SCENE_H

// The "lambert" scene: what a line-scan camera sees of a matt surface lit by one of its four
// light channels. The surface is a plane with hemispheres standing on it in a regular grid,
// painted with a checkerboard of two albedos; a sample is 255 x albedo x max(0, l . n) for the
// unit light direction l of the channel that lit the line, rounded and capped at 255.
//
// In LED trigger modes that flash several channels (two or more bits in the light mask
// register 0x1020230), line L is lit by the (L - 1) mod J-th selected channel (ascending) of
// the J selected ones, and sees scene row (L - 1) / J: the J lines of one scene row are taken
// under each light in turn. Columns count across the device, station 1 first.

#include <array>
#include <cstdint>

namespace qorzelt_sim {

enum class Scene { None, Lambert };

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Unit light directions of the four channels: 0 to 2 slant 45 degrees from the surface normal
// at tilts 90, 210 and 330 degrees; channel 3 lights straight down.
std::array<Vec3, 4> defaultLightDirections();

struct ScenePoint {
    Vec3 normal;          // unit surface normal
    double albedo = 0.0;  // 0 to 1
};

// Grid pitch of the hemispheres and their radius, in pixels; checker cells of kCheckerCell.
inline constexpr std::int64_t kSceneTile = 96;
inline constexpr double kHemisphereRadius = 36.0;
inline constexpr std::int64_t kCheckerCell = 24;

ScenePoint lambertScenePoint(std::int64_t column, std::int64_t row);
// The sample of the point under a light (unit direction).
std::uint8_t lambertSample(const ScenePoint& point, const Vec3& light);

}  // namespace qorzelt_sim

#endif
