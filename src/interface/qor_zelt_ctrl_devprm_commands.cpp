// The device parameters that act on the stations: the multi-trigger deal, the image flip, the
// LED selection of the interleaved LED modes, the acquisition restart and the segment
// registers. They run on the application thread; only the segment registers take a lock (the
// station's own mutex, released before the device-wide redistribution, which takes every
// station's mutex).
#include "interface/qor_zelt_ctrl_devprm.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/qor_zelt_log.h"
#include "driver/fpga_roi_multi_ports.h"
#include "driver/qor_zelt_hw_driver.h"
#include "fgboard/fgboard.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_image.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_devprm_ids.h"
#include "registers/qor_zelt_device_sets.h"

namespace qorzelt::devprm {
namespace {

using shapes::keepFirstFailure;

// The two line acquisitions of a station.
constexpr std::int32_t kAcquisition1 = 1;
constexpr std::int32_t kAcquisition2 = 2;

// Written 1 by the restart, as opening does.
constexpr std::uint32_t kRestartRegisters[] = {0x01020500, 0x01030018};

// Segment registers and their serial time-out.
constexpr std::uint32_t kSegmentOverlapRegister = 0x01011004;
constexpr std::uint32_t kSegmentDelayRegister = 0x01011008;
constexpr std::uint32_t kSegmentDelayInvertRegister = 0x0101100C;
constexpr std::uint32_t kSegmentTimeoutMs = kImportSerialTimeoutMs;
// The LED program of a changed selection.
constexpr std::uint32_t kLedModeTimeoutMs = kImportSerialTimeoutMs;

bool acquiring(const Operator& station) {
    return station.m_stateWord == kStationAcquiring;
}

// The four 8-bit fields of a segment register: each a 7-bit number and a flag in its top bit.
std::vector<std::int32_t> segmentNumbers(std::uint32_t word) {
    std::vector<std::int32_t> numbers(4);
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        numbers[j] = static_cast<std::int32_t>((word >> (8 * j)) & 0x7Fu);
    }
    return numbers;
}
// The flags in place: bits 7, 15, 23, 31.
std::vector<std::int32_t> segmentFlags(std::uint32_t word) {
    std::vector<std::int32_t> flags(4);
    for (std::size_t j = 0; j < flags.size(); ++j) {
        flags[j] = static_cast<std::int32_t>(word & (0x80u << (8 * j)));
    }
    return flags;
}

// The ROI split over the stations in their new order, after a flip.
void splitRoiAgain(QorZELTCamera_p& camera) {
    RoiSettings& roi = camera.roi;
    fpga_roi_multi_ports::split_roi(roi, camera);
    if (roi.enable) {
        fpga_roi_multi_ports::apply_to_stations(roi, camera);
        if (roi.supported) fpga_roi_multi_ports::write_roi(roi, camera);
    } else {
        if (roi.supported) fpga_roi_multi_ports::write_roi(roi, camera);
        fpga_roi_multi_ports::reset_roi(roi, camera);
        fpga_roi_multi_ports::apply_to_stations(roi, camera);
    }
}

void logSelectionRefused(std::int32_t mode, std::int32_t value) {
    switch (mode) {
    case LedSelection::kSeparateTimedFlashing:
        QOR_OP_ERROR("set LED_SeparateTimedFlashingBrightness led to {:b} error.", value);
        break;
    case LedSelection::kTripleIndependent:
        QOR_OP_ERROR("set LED_TripleIndependentBrightness led to {:b} error.", value);
        break;
    default:
        QOR_OP_ERROR("set LED_BacklightOnly led to {:b} error.", value);
        break;
    }
}

std::int32_t ledModeOf(std::int32_t id) {
    switch (id) {
    case kLedMode3Mask:
        return LedSelection::kSeparateTimedFlashing;
    case kLedMode7Mask:
        return LedSelection::kTripleIndependent;
    default:
        return LedSelection::kBacklightOnly;
    }
}

}  // namespace

QOR_Result setMultiTrigger(QorZELTCamera_p& camera, std::int32_t value) {
    const Operator& first = *camera.stations.front();
    if (acquiring(first)) return QOR_ACQUISITION_RUNNING;
    if (camera.fusionEnabled == 1) return QOR_FUSION_CONFLICT;
    if (value == 1 && first.m_height % camera.getMultiTrigCount() != 0) {
        return QOR_SIZE_NOT_DIVISIBLE;
    }
    for (const auto& station : camera.stations) station->m_multiTrigger = value != 0;
    (void)keepFusionOnlyWhenInterleaved(camera);
    return QOR_SUCCESS;
}

QOR_Result setImageFlip(QorZELTCamera_p& camera, std::int32_t value) {
    const Operator& first = *camera.stations.front();
    if (acquiring(first)) return QOR_ACQUISITION_RUNNING;
    // Whole rows with their metadata are placed by station number, never flipped.
    if (first.m_param.m_metaDataState == 1) return QOR_META_CONFLICT;
    switch (value) {
    case 0:
        break;
    case 1:
        if (camera.flipWritable == 0) return QOR_FUNCTION_UNSUPPORTED;
        break;
    case 2:
    case 3:
        return QOR_NOT_SUPPORTED;
    default:
        return QOR_INVALID_ARGUMENT;
    }
    for (const auto& station : camera.stations) {
        // A station without its handle does no I/O; failures are not looked at.
        (void)station->WriteRegister(kFlipRegister, static_cast<std::uint32_t>(value),
                                     kInternalSerialTimeoutMs);
    }
    camera.flipEnabled = value;
    splitRoiAgain(camera);
    camera.distributeSegmentLayout();
    camera.distributeSegmentValues(-1);
    return QOR_SUCCESS;
}

QOR_Result setLedSelection(QorZELTCamera_p& camera, std::int32_t id, std::int32_t value) {
    // The mode setter refuses a running station; the windows must not follow a mask the
    // camera never got.
    if (acquiring(*camera.stations.front())) return QOR_ACQUISITION_RUNNING;
    const std::int32_t mode = ledModeOf(id);
    // Mode 4 lights one channel; masks 1 and 2 would pick channels the backlight is not on.
    const bool refusedAtOnce = id == kLedMode4Mask && (value == 1 || value == 2);
    if (refusedAtOnce || camera.ledSelection.select(mode, value) == LedSelection::kRefused) {
        logSelectionRefused(mode, value);
        return QOR_LED_SELECT_FAILED;
    }
    QOR_Result result = QOR_SUCCESS;
    for (const auto& station : camera.stations) {
        keepFirstFailure(result, station->Op_QorZELT_Set_LED_TriggerMode(
                                     station->m_param.m_ledTriggerMode, kLedModeTimeoutMs));
        keepFirstFailure(result, station->ProgramLedTiming());
    }
    return result;
}

QOR_Result restartAcquisition(QorZELTCamera_p& camera) {
    auto& stations = camera.stations;
    // Stops and grabber calls are not looked at: boards that were never stopped are simply
    // started again.
    for (std::size_t i = stations.size(); i-- > 0;) {
        (void)stations[i]->Op_Stop_DeviceAcquisition(kAcquisition2);
    }
    for (std::size_t i = stations.size(); i-- > 0;) {
        (void)stations[i]->Op_Stop_DeviceAcquisition(kAcquisition1);
    }
    for (const auto& station : stations) {
        for (const std::uint32_t address : kRestartRegisters) {
            (void)station->WriteRegister(address, 1, kInternalSerialTimeoutMs);
        }
        (void)FgClearGrab(station->m_hBoard);
        (void)FgStartGrab(station->m_hBoard, 0);
    }
    // A restart whose acquisitions did not start must not report success.
    QOR_Result result = QOR_SUCCESS;
    for (const auto& station : stations) {
        keepFirstFailure(result, station->Op_QorZELT_Start_DeviceAcquisition(kAcquisition1));
    }
    for (const auto& station : stations) {
        keepFirstFailure(result, station->Op_QorZELT_Start_DeviceAcquisition(kAcquisition2));
    }
    return result;
}

QOR_Result setSegmentRegister(QorZELTCamera_p& camera, std::int32_t id, std::int32_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    if (id == kSegmentDelayInvert) {
        Operator& first = *camera.stations.front();
        {
            std::lock_guard lock(first.m_mutex);
            first.m_segDelayInvert = value;
        }
        (void)first.WriteRegister(kSegmentDelayInvertRegister, word, kSegmentTimeoutMs);
        camera.distributeSegmentValues(-1);
        return QOR_SUCCESS;
    }

    // The current station is checked when set, but a reopened device may have fewer stations.
    const std::int32_t current = camera.currentStation;
    if (current < 0 || static_cast<std::size_t>(current) >= camera.stations.size()) {
        return QOR_INVALID_ARGUMENT;
    }
    Operator& station = *camera.stations[static_cast<std::size_t>(current)];
    std::vector<std::int32_t> numbers = segmentNumbers(word);
    std::vector<std::int32_t> flags;
    if (id == kSegmentOverlap) flags = segmentFlags(word);
    {
        std::lock_guard lock(station.m_mutex);
        if (id == kSegmentOverlap) {
            station.m_segOverlap.swap(numbers);
            station.m_segOverlapSide.swap(flags);
        } else {
            station.m_segDelayRaw.swap(numbers);
        }
    }
    // The register exchange holds the link lock, a leaf like the station mutex: not both.
    if (id == kSegmentOverlap) {
        (void)station.WriteRegister(kSegmentOverlapRegister, word, kSegmentTimeoutMs);
        camera.distributeSegmentLayout();
    } else {
        (void)station.WriteRegister(kSegmentDelayRegister, word, kSegmentTimeoutMs);
        camera.distributeSegmentValues(current);
    }
    return QOR_SUCCESS;
}

}  // namespace qorzelt::devprm
