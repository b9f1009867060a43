#pragma once

// The multi-port ROI: one global range of columns of the composite image, split into one window
// per station (in the station's own columns), the windows written to the stations' FPGAs, and
// the stations' share of the composite image (start and width) set from them; and the global
// range recomputed from the windows.
//
// Every operation works on the camera's ROI record (QorZELTCamera_p::roi) and reads the camera's
// stations, flip flag and fusion switch. The window vector follows the station list, but the
// composite image places the stations in reverse order while the flip is 1: the split, merge and
// check take window i as image position i (station count - 1 - i under the flip); the register
// reads and writes and the reset take window i as station i.
//
// No lock is taken. The operations change Operator::m_imageStart and m_width, which the frame
// callbacks read, so callers run them while acquisition is stopped.

#include <cstdint>
#include <vector>

class QorZELTCamera_p;
struct RoiSettings;
struct RoiWindow;

namespace qorzelt {

// Registers of every station.
inline constexpr std::uint32_t kRoiEnableRegister = 0x01011000;       // 0 or 1
inline constexpr std::uint32_t kRoiSelectRegister = 0x01090004;       // written 0 at opening
inline constexpr std::uint32_t kRoiWindowStartRegister = 0x01090008;  // also the probe register
inline constexpr std::uint32_t kRoiWindowEndRegister = 0x0109000C;
inline constexpr std::uint32_t kRoiSerialTimeoutMs = 1000;

// The geometry of the ROI on station widths given in image order, without any station.

// Global [start, end] → one window per width. A start outside every station gives window 0
// column 0; an end outside every station the last station's last column.
std::vector<RoiWindow> splitRoiWindows(std::int32_t start, std::int32_t end,
                                       const std::vector<std::int32_t>& widths);
// Windows → global start and end. Nothing changes when every window is {0, 0}; only the start
// when no window has a non-zero end. windows and widths have the same length.
void mergeRoiWindows(const std::vector<RoiWindow>& windows,
                     const std::vector<std::int32_t>& widths, std::int32_t& start,
                     std::int32_t& end) noexcept;
// Whether the windows form one range: each inside its station (0 <= start <= end < width), one
// at least not {0, 0}, the windows between the first and the last of those reaching from
// column 0 to the station's last column. False when the lengths differ or there are none.
bool roiWindowsContiguous(const std::vector<RoiWindow>& windows,
                          const std::vector<std::int32_t>& widths) noexcept;

}  // namespace qorzelt

class fpga_roi_multi_ports {
public:
    explicit fpga_roi_multi_ports(QorZELTCamera_p* camera) noexcept;
    ~fpga_roi_multi_ports();
    fpga_roi_multi_ports(const fpga_roi_multi_ports&) = delete;
    fpga_roi_multi_ports& operator=(const fpga_roi_multi_ports&) = delete;

    // At opening, after the flip was read: 0 to 0x1090004 of every station; finds whether every
    // station has the ROI registers (0x1090008 reads 1, or takes a probe's 1 when it read 0);
    // takes the enable from the first station when they all do (false when not); reads the
    // windows, resets them when they form no range (and writes them back when supported),
    // merges them into the range and applies them when enabled. Nothing without stations.
    static void init(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;
    // The operations that build the window vector leave the record as it was when the memory
    // for it cannot be had.

    // Global range → windows, in image order. Nothing without stations.
    static void split_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;
    // Windows → global range, in image order. The operations from here on do nothing unless
    // there is one window per station.
    static void merge_station_windows(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;
    // Window i → 0x1090008 / 0x109000C of station i, for every open station.
    static void write_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;
    // Windows → each station's image start and width (image order only while the flip is 1 and
    // the ROI enabled), and with fusion on the fusion object's image size.
    static void apply_to_stations(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;
    // Windows from the open stations' registers (supported; {0, 0} where a read fails or a
    // station is not open), else full windows.
    static void read_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;
    // One full window per station.
    static void reset_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;
    // The windows form one range, and when supported the stations' ROI enables agree.
    static bool check_windows(RoiSettings& roi, QorZELTCamera_p& camera) noexcept;

    QorZELTCamera_p* camera;
    // Never read or changed: the operations work on the camera's ROI record.
    std::vector<RoiWindow> windows;
};
