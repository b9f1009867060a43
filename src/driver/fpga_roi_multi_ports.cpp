/*
 * Converts between one inclusive column range of the composite image and a window per station, and
 * carries the windows between the ROI record, the station registers and each station's start and
 * width. The functions on plain widths do the arithmetic; the static methods supply the widths.
 * init runs the opening path: probe, read, check, reset if needed, merge, and apply when enabled.
 * After a new range, split_roi has to run before write_roi and apply_to_stations, which work from
 * the windows. {0, 0} marks an empty window but also describes column 0 alone, so
 * apply_to_stations has to tell the two apart.
 */
#include "driver/fpga_roi_multi_ports.h"

#include <cstddef>
#include <mutex>
#include <new>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/qor_zelt_photometricstereo.h"

namespace qorzelt {

namespace {

// The window holding a global column and the column inside it, counting off each window's
// columns in turn; compared unsigned, so a negative column lies in no window.
struct Located {
    bool found = false;
    std::size_t window = 0;
    std::int32_t local = 0;
};

Located locate(std::int32_t column, const std::vector<RoiWindow>& windows) {
    std::int64_t remaining = column;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(remaining));
        if (static_cast<std::uint32_t>(windows[i].start) <= value &&
            value <= static_cast<std::uint32_t>(windows[i].end)) {
            return {true, i, static_cast<std::int32_t>(value)};
        }
        // Both ends are inclusive, hence the + 1. With two stations of 100 columns, column 150
        // misses {0, 99}, leaves 50, and is found as column 50 of window 1.
        remaining -= std::int64_t{windows[i].end} - windows[i].start + 1;
    }
    return {};
}

bool isEmptyWindow(const RoiWindow& w) noexcept { return w.start == 0 && w.end == 0; }

}  // namespace

std::vector<RoiWindow> splitRoiWindows(std::int32_t start, std::int32_t end,
                                       const std::vector<std::int32_t>& widths) {
    const std::size_t n = widths.size();
    std::vector<RoiWindow> windows(n);
    if (n == 0) return windows;
    for (std::size_t i = 0; i < n; ++i) windows[i] = {0, widths[i] - 1};

    // Both lookups count through full windows, so they have to finish before the edits below
    // change any of them.
    const Located first = locate(start, windows);
    const std::size_t startWindow = first.found ? first.window : 0;
    const std::int32_t localStart = first.found ? first.local : 0;
    const Located last = locate(end, windows);
    const std::size_t endWindow = last.found ? last.window : n - 1;
    const std::int32_t localEnd = last.found ? last.local : widths[n - 1] - 1;

    // In this order: where the rules meet (an end before the start) the later one wins.
    for (std::size_t i = 0; i < startWindow; ++i) windows[i] = {0, 0};
    // With three widths of 100, the range 150 to 220 gives {0, 0}, {50, 99}, {0, 20}. A reversed
    // range such as 150 to 20 gives {0, 20}, {50, 0}, {0, 0}, which roiWindowsContiguous refuses.
    windows[startWindow].start = localStart;
    for (std::size_t i = startWindow + 1; i < n; ++i) windows[i].start = 0;
    for (std::size_t i = startWindow; i < endWindow; ++i) windows[i].end = widths[i] - 1;
    windows[endWindow].end = localEnd;
    for (std::size_t i = endWindow + 1; i < n; ++i) windows[i].end = 0;
    return windows;
}

void mergeRoiWindows(const std::vector<RoiWindow>& windows,
                     const std::vector<std::int32_t>& widths, std::int32_t& start,
                     std::int32_t& end) noexcept {
    const std::size_t n = windows.size();
    if (n == 0 || widths.size() != n) return;

    // A non-zero start marks the left edge of the range. Without one the range begins on some
    // station's column 0, and the first non-zero end finds that station.
    std::size_t first = n;
    for (std::size_t i = 0; i < n && first == n; ++i) {
        if (windows[i].start != 0) first = i;
    }
    for (std::size_t i = 0; i < n && first == n; ++i) {
        if (windows[i].end != 0) first = i;
    }
    if (first == n) return;

    // Sums in 64 bits: windows read from the cameras may hold any word.
    std::int64_t before = 0;
    for (std::size_t i = 0; i < first; ++i) before += widths[i];
    const std::int64_t globalStart = windows[first].start + before;
    start = static_cast<std::int32_t>(globalStart);

    std::size_t last = n;
    for (std::size_t i = n; i-- > 0;) {
        if (windows[i].end != 0) {
            last = i;
            break;
        }
    }
    if (last == n) return;

    // Each window holds end - start + 1 columns, but the global end is inclusive and needs one
    // less than their total, so only last - first ones are added. For {0, 0}, {50, 99}, {0, 20} on
    // widths of 100, the start is 150, the span 1 + 49 + 20 = 70 and the end 220.
    std::int64_t span = static_cast<std::int64_t>(last) - static_cast<std::int64_t>(first);
    for (std::size_t i = first; i <= last; ++i) {
        span += std::int64_t{windows[i].end} - windows[i].start;
    }
    end = static_cast<std::int32_t>(globalStart + span);
}

bool roiWindowsContiguous(const std::vector<RoiWindow>& windows,
                          const std::vector<std::int32_t>& widths) noexcept {
    const std::size_t n = windows.size();
    if (n == 0 || widths.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const RoiWindow& w = windows[i];
        // A negative window would place the station's share before the start of its row.
        if (w.start < 0 || w.end < 0) return false;
        if (w.start >= widths[i] || w.end >= widths[i]) return false;
        if (static_cast<std::uint32_t>(w.end) < static_cast<std::uint32_t>(w.start)) return false;
    }
    std::size_t first = n;
    std::size_t last = n;
    for (std::size_t i = 0; i < n; ++i) {
        // Empty windows are skipped only while finding the two outer stations. One lying between
        // them still has to pass the edge tests below.
        if (isEmptyWindow(windows[i])) continue;
        if (first == n) first = i;
        last = i;
    }
    if (first == n) return false;
    // Neighbours have to meet at the station border: {50, 99}, {0, 20} passes on widths of 100,
    // while {50, 90}, {0, 20} would leave a gap and fails.
    for (std::size_t i = first; i < last; ++i) {
        if (windows[i].end != widths[i] - 1) return false;
    }
    for (std::size_t i = first + 1; i <= last; ++i) {
        if (windows[i].start != 0) return false;
    }
    return true;
}

}  // namespace qorzelt

using namespace qorzelt;

namespace {

bool flipped(const QorZELTCamera_p& camera) noexcept { return camera.flipEnabled == 1; }

// The station of window i: the image's order reverses the list while flipped.
Operator& stationAt(QorZELTCamera_p& camera, std::size_t i, bool imageOrder) noexcept {
    const std::size_t n = camera.stations.size();
    // With three stations in image order, window 0 belongs to station 2 and window 2 to station 0.
    return *camera.stations[imageOrder ? n - 1 - i : i];
}

std::int32_t stationWidth(const Operator& station) noexcept {
    return station.GetDpiParam(Operator::kDpiStationWidth, -1);
}

std::vector<std::int32_t> stationWidths(QorZELTCamera_p& camera, bool imageOrder) {
    std::vector<std::int32_t> widths(camera.stations.size());
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] = stationWidth(stationAt(camera, i, imageOrder));
    }
    return widths;
}

// Guards the loops that index windows and stations together. The counts can differ, for instance
// when memory ran out and the record kept an older vector.
bool oneWindowPerStation(const RoiSettings& roi, const QorZELTCamera_p& camera) noexcept {
    return !camera.stations.empty() && roi.windows.size() == camera.stations.size();
}

std::uint32_t readOr0(Operator& station, std::uint32_t address) noexcept {
    std::uint32_t value = 0;
    return station.ReadRegisterIfOpen(address, value, kRoiSerialTimeoutMs) == QOR_SUCCESS ? value
                                                                                          : 0;
}

void writeIfOpen(Operator& station, std::uint32_t address, std::uint32_t value) noexcept {
    (void)station.WriteRegisterIfOpen(address, value, kRoiSerialTimeoutMs);
}

// Whether the station has the ROI registers: 0x1090008 reading 1 says so, any other non-zero
// value says not; a 0 (or no answer) is probed with a 1 that must read back.
bool stationSupportsRoi(Operator& station) noexcept {
    (void)station.WriteRegister(kRoiSelectRegister, 0, kRoiSerialTimeoutMs);
    std::uint32_t value = 0;
    if (station.ReadRegisterIfOpen(kRoiWindowStartRegister, value, kRoiSerialTimeoutMs) ==
            QOR_SUCCESS &&
        value != 0) {
        return value == 1;
    }
    writeIfOpen(station, kRoiWindowStartRegister, 1);
    if (readOr0(station, kRoiWindowStartRegister) != 1) return false;
    // The probe's 1 would otherwise be read back by read_roi as a window start.
    writeIfOpen(station, kRoiWindowStartRegister, 0);
    return true;
}

}  // namespace

fpga_roi_multi_ports::fpga_roi_multi_ports(QorZELTCamera_p* camera) noexcept : camera(camera) {}
// Defined here because destroying the window vector needs the complete RoiWindow, which the header
// only declares.
fpga_roi_multi_ports::~fpga_roi_multi_ports() = default;

void fpga_roi_multi_ports::init(RoiSettings& roi, QorZELTCamera_p& camera) noexcept {
    if (camera.stations.empty()) return;
    bool all = true;
    // No early exit: each station gets its select register cleared and is probed, even after one
    // has turned out to lack the registers.
    for (const std::unique_ptr<Operator>& station : camera.stations) {
        if (!stationSupportsRoi(*station)) all = false;
    }
    roi.supported = all;
    if (all) {
        std::uint32_t enable = 0;
        if (camera.stations.front()->ReadRegisterIfOpen(kRoiEnableRegister, enable,
                                                        kRoiSerialTimeoutMs) == QOR_SUCCESS) {
            roi.enable = enable != 0;
        }
    } else {
        roi.enable = false;
    }

    // Needs roi.supported settled first, since it chooses between the registers and full windows.
    read_roi(roi, camera);
    if (!check_windows(roi, camera)) {
        reset_roi(roi, camera);
        if (roi.supported) write_roi(roi, camera);
    }
    // Runs after the check and possible reset, so the global range follows the windows finally
    // kept.
    merge_station_windows(roi, camera);
    if (roi.enable) apply_to_stations(roi, camera);
}

void fpga_roi_multi_ports::split_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept {
    if (camera.stations.empty()) return;
    try {
        // The new vector is complete before it replaces the old one, so a failed allocation cannot
        // leave half a split.
        roi.windows = splitRoiWindows(roi.start, roi.end, stationWidths(camera, flipped(camera)));
    } catch (const std::bad_alloc&) {
        // The record keeps its windows.
    }
}

void fpga_roi_multi_ports::merge_station_windows(RoiSettings& roi,
                                                 QorZELTCamera_p& camera) noexcept {
    if (!oneWindowPerStation(roi, camera)) return;
    try {
        mergeRoiWindows(roi.windows, stationWidths(camera, flipped(camera)), roi.start, roi.end);
    } catch (const std::bad_alloc&) {
        // The range stays.
    }
}

// Write failures are not reported; only reading the registers again, as read_roi does, shows what
// the stations hold.
void fpga_roi_multi_ports::write_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept {
    if (!oneWindowPerStation(roi, camera)) return;
    for (std::size_t i = 0; i < camera.stations.size(); ++i) {
        Operator& station = *camera.stations[i];
        writeIfOpen(station, kRoiWindowStartRegister,
                    static_cast<std::uint32_t>(roi.windows[i].start));
        writeIfOpen(station, kRoiWindowEndRegister, static_cast<std::uint32_t>(roi.windows[i].end));
    }
}

void fpga_roi_multi_ports::apply_to_stations(RoiSettings& roi, QorZELTCamera_p& camera) noexcept {
    if (!oneWindowPerStation(roi, camera)) return;
    const bool imageOrder = flipped(camera) && roi.enable;
    for (std::size_t i = 0; i < roi.windows.size(); ++i) {
        const RoiWindow& window = roi.windows[i];
        Operator& station = stationAt(camera, i, imageOrder);
        station.m_imageStart = window.start;
        station.m_width =
            static_cast<std::int32_t>(std::int64_t{window.end} - std::int64_t{window.start} + 1);
        if (!isEmptyWindow(window)) continue;
        // The formula above gives 0 - 0 + 1 = 1 for an empty window, so the width is cleared
        // unless the range proves to end here.
        station.m_width = 0;
        if (i == 0) continue;
        const Operator& before = stationAt(camera, i - 1, imageOrder);
        if (roi.windows[i - 1].end != stationWidth(before) - 1) continue;
        // {0, 0} after a full window is either a station outside the ROI or a range that ends on
        // this station's column 0: only the stored end tells, against what the windows give.
        const std::int32_t storedStart = roi.start;
        // On widths of 100, the ranges 50 to 99 and 50 to 100 both split into {50, 99}, {0, 0}.
        // Merging gives 99 for either, so a stored end of 100 differs and means that this station
        // contributes one column.
        const std::int32_t storedEnd = roi.end;
        merge_station_windows(roi, camera);
        const bool endsHere = roi.end != storedEnd;
        // The merge wrote its result into the record; the caller's range has to be put back before
        // later windows and the fusion width use it.
        roi.start = storedStart;
        roi.end = storedEnd;
        if (endsHere) station.m_width = 1;
    }
    camera.refreshFusionGeometry(
        static_cast<std::int32_t>(std::int64_t{roi.end} - std::int64_t{roi.start} + 1));
}

void fpga_roi_multi_ports::read_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept {
    try {
        std::vector<RoiWindow> windows(camera.stations.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            Operator& station = *camera.stations[i];
            if (roi.supported) {
                // A register word from 0x80000000 on turns negative here, and roiWindowsContiguous
                // later rejects it.
                windows[i].start =
                    static_cast<std::int32_t>(readOr0(station, kRoiWindowStartRegister));
                windows[i].end = static_cast<std::int32_t>(readOr0(station, kRoiWindowEndRegister));
            } else {
                windows[i] = {0, stationWidth(station) - 1};
            }
        }
        roi.windows = std::move(windows);
    } catch (const std::bad_alloc&) {
        // The record keeps its windows.
    }
}

// Changes only the windows in the record. The registers follow with write_roi and the global range
// with merge_station_windows, as init does.
void fpga_roi_multi_ports::reset_roi(RoiSettings& roi, QorZELTCamera_p& camera) noexcept {
    try {
        std::vector<RoiWindow> windows(camera.stations.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            windows[i] = {0, stationWidth(*camera.stations[i]) - 1};
        }
        roi.windows = std::move(windows);
    } catch (const std::bad_alloc&) {
        // The record keeps its windows.
    }
}

bool fpga_roi_multi_ports::check_windows(RoiSettings& roi, QorZELTCamera_p& camera) noexcept {
    if (!oneWindowPerStation(roi, camera)) return false;
    try {
        if (!roiWindowsContiguous(roi.windows, stationWidths(camera, flipped(camera)))) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Windows that could not be checked count as bad, which makes init reset them.
        return false;
    }
    if (!roi.supported) return true;
    // The stations must agree on the enable: all off or all on.
    std::uint64_t sum = 0;
    for (const std::unique_ptr<Operator>& station : camera.stations) {
        // A failed read counts as off. With three stations reading 1, 0 and 1 the sum is 2,
        // neither 0 nor 3, so the check fails.
        sum += readOr0(*station, kRoiEnableRegister);
    }
    return sum == 0 || sum == camera.stations.size();
}
