#ifndef QORZELT_SIM_TYPES_H
#define QORZELT_SIM_TYPES_H

// Small vocabulary shared by every part of the simulated network.

#include <cstdint>
#include <string_view>

namespace qorzelt_sim {

// How a station is reached: GigE through the camera library and a GigE vision board, or
// CameraLink through a serial port and a frame grabber.
enum class Link { GigE, CameraLink };

// Image content of a device's lines.
enum class Pattern { Ramp, Flat };

// Network-wide frame pacing: "fast" (as fast as the library takes frames) or "line-period"
// (paced by each station's programmed line period).
enum class Delivery { Fast, LinePeriod };

// Resources a platform stand-in opens on a station; the test fixture checks that none is left open.
enum class Resource { Camera, Board, SerialPort };

// Kind of a journalled access: a register read or write, a camera command, or a frame-grabber
// call on the station's board (FgClearGrab, FgStartGrab).
enum class Operation { Read, Write, Command, BoardCall };

std::string_view toString(Link link);
std::string_view toString(Pattern pattern);
std::string_view toString(Delivery delivery);
std::string_view toString(Resource resource);
std::string_view toString(Operation operation);

// DPI indices as the camera numbers them.
inline constexpr int kDpi300 = 0;
inline constexpr int kDpi600 = 1;
inline constexpr int kDpi1200 = 2;
inline constexpr int kDpi900 = 3;
inline constexpr int kDpi1800 = 4;
inline constexpr int kDpiCount = 5;

}  // namespace qorzelt_sim

#endif
