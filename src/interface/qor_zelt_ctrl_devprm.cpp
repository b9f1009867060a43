// The numbered device parameters: QorZELT_Get_DevPrm reads one of the camera's and stations'
// fields, model constants, the LED selection or a segment's settings; QorZELT_Set_DevPrm sets
// one or runs its command (qor_zelt_ctrl_devprm_commands.cpp). Both run on the caller's thread
// without a lock of their own, except the station mutex of a segment read, the flat-field
// progress mutex and the pixel-step mutex.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "fgboard/fgboard.h"
#include "interface/qor_zelt_ctrl_devprm.h"
#include "interface/qor_zelt_ctrl_image.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_devprm_ids.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_type.h"

namespace {

namespace ids = qorzelt::devprm;

// Device parameter 0x4 sets the height with this serial time-out.
constexpr std::uint32_t kHeightTimeoutMs = qorzelt::kInternalSerialTimeoutMs;

// The caller's location may be of any alignment: it is read and written as bytes.
std::int32_t loadValue(const void* location) {
    std::int32_t value = 0;
    std::memcpy(&value, location, sizeof value);
    return value;
}
void storeValue(void* location, std::int32_t value) {
    std::memcpy(location, &value, sizeof value);
}

std::int32_t networkPorts(const Operator& station) {
    if (!station.m_registerManager) return 0;
    return static_cast<std::int32_t>(station.m_registerManager->getAddress(qorzelt::kKeyNetworkPorts));
}

std::int32_t sensorsPerStation(const Operator& station) {
    std::int32_t sensors = 0;
    qorzelt::manager_get_sensor_num(station.m_deviceType, sensors);
    return sensors;
}

QOR_Result portInvalid() {
    QOR_LOG_AT(::QorZELT_SDK::kOperationLog, ::spdlog::level::critical, "ERROR: PORT INVALID");
    return QOR_PARAM_ID_INVALID;
}

// 0x10a0004 and 0x10b0004: the segment of index *location (station i / s, entry i % s) into
// *location; 31 with the critical line, the location untouched, for an index outside the
// stations or their lists.
QOR_Result readSegment(const QorZELTCamera_p& camera, std::int32_t id, void* location) {
    const std::int32_t index = loadValue(location);
    const std::int32_t sensors = sensorsPerStation(*camera.stations.front());
    // A negative index would pass the "not below" checks as a negative station or entry.
    if (index < 0 || sensors <= 0) return portInvalid();
    const auto k = static_cast<std::size_t>(index / sensors);
    const auto j = static_cast<std::size_t>(index % sensors);
    if (k >= camera.stations.size()) return portInvalid();
    Operator& station = *camera.stations[k];

    std::int32_t value = 0;
    {
        std::lock_guard lock(station.m_mutex);
        if (id == ids::kSegmentOverlap) {
            if (j >= station.m_segOverlap.size() || j >= station.m_segOverlapSide.size()) {
                return portInvalid();
            }
            // The side flags keep their bit positions, so the higher ones shift out of 32 bits.
            const auto side = static_cast<std::uint32_t>(station.m_segOverlapSide[j]);
            const auto overlap = static_cast<std::uint32_t>(station.m_segOverlap[j]);
            value = static_cast<std::int32_t>((side << 16) + overlap);
        } else {
            if (j >= station.m_segDelayRaw.size()) return portInvalid();
            value = station.m_segDelayRaw[j];
        }
    }
    storeValue(location, value);
    return QOR_SUCCESS;
}

QOR_Result getParameter(QorZELTCamera_p& camera, std::int32_t id, void* location) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    if (location == nullptr) return QOR_INVALID_ARGUMENT;
    Operator& first = *camera.stations.front();
    if (!first.m_isOpen) return QOR_NOT_OPEN;

    std::int32_t value = 0;
    switch (id) {
    case ids::kImageHeight:
        value = first.m_height;
        break;
    case ids::kCompositeRowBytes:
        value = networkPorts(first) * first.GetDpiParam(Operator::kDpiRowPitch, -1);
        break;
    case ids::kImageWidthAll:
        value = first.GetDpiParam(Operator::kDpiWidthAll, -1);
        break;
    case ids::kLineRateLimit:
        value = first.GetDpiParam(Operator::kDpiMaxPeriod, -1);
        break;
    case ids::kNetworkPorts:
        value = networkPorts(first);
        break;
    case ids::kSensorsPerStation:
        value = sensorsPerStation(first);
        break;
    case ids::kMultiTrigger:
        value = first.m_multiTrigger ? 1 : 0;
        break;
    case ids::kBoardFrameCount: {
        std::int64_t count = 0;
        if (FgGetInfo(first.m_hBoard, FG_INFO_BUFFER_COUNT, &count) != FG_OK) {
            return QOR_BOARD_PARAM_FAILED;
        }
        value = static_cast<std::int32_t>(count);
        break;
    }
    case ids::kRingSize:
        value = camera.ringSize;
        break;
    case ids::kImageFlip:
        value = camera.flipEnabled;
        break;
    case ids::kLedMode1Mask:
        value = camera.ledSelection.mode1Mask;
        break;
    case ids::kLedMode3Mask:
        value = camera.ledSelection.mode3Mask;
        break;
    case ids::kLedMode7Mask:
        value = camera.ledSelection.mode7Mask;
        break;
    case ids::kLedMode4Mask:
        value = camera.ledSelection.mode4Mask;
        break;
    case ids::kSaveLostImages:
        value = camera.saveLostImages;
        break;
    case ids::kAfesPerStation:
        qorzelt::manager_get_afe_num(first.m_deviceType, value);
        break;
    case ids::kChannelsPerAfe:
        qorzelt::manager_get_channel_num(first.m_deviceType, value);
        break;
    case ids::kSubType2:
        value = qorzelt::hasSubType2(first.m_deviceType) ? 1 : 0;
        break;
    case ids::kFlatfieldSupported:
        value = camera.flatfield->supported ? 1 : 0;
        break;
    case ids::kFlatfieldProgress:
        value = static_cast<std::int32_t>(std::floor(camera.flatfield->readProgress()));
        break;
    case ids::kPixelStepWait:
        value = camera.pixelStepWait ? 1 : 0;
        break;
    case ids::kPixelStep: {
        std::lock_guard lock(camera.pixelStepMutex);
        value = camera.pixelStep;
        break;
    }
    case ids::kSegmentOverlap:
    case ids::kSegmentDelay:
        return readSegment(camera, id, location);
    case ids::kSegmentDelayInvert: {
        std::lock_guard lock(first.m_mutex);
        value = first.m_segDelayInvert;
        break;
    }
    case ids::kFlipWritable:
        value = camera.flipWritable;
        break;
    default:
        return QOR_PARAM_ID_INVALID;
    }
    storeValue(location, value);
    return QOR_SUCCESS;
}

// 0x1080004: under the pixel-step mutex, so that a waiting correction cannot miss the release.
void setPixelStep(QorZELTCamera_p& camera, std::int32_t value) {
    std::lock_guard lock(camera.pixelStepMutex);
    camera.pixelStep = value;
    if (value == 0) camera.pixelStepChanged.notify_all();
}

// 0x70004: every board's frame count, from the board's next start; 40 at the first refusal.
QOR_Result setBoardFrameCount(const QorZELTCamera_p& camera, std::int32_t value) {
    for (const auto& station : camera.stations) {
        if (FgSetInfo(station->m_hBoard, FG_INFO_BUFFER_COUNT, value) != FG_OK) {
            return QOR_BOARD_PARAM_FAILED;
        }
    }
    return QOR_SUCCESS;
}

QOR_Result setParameter(QorZELTCamera_p& camera, std::int32_t id, std::int32_t value) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    // A pixel correction waiting for its confirmation must be releasable also once a station
    // went away, so the step needs only the station list.
    if (id == ids::kPixelStep) {
        setPixelStep(camera, value);
        return QOR_SUCCESS;
    }
    if (!camera.stations.front()->m_isOpen) return QOR_NOT_OPEN;

    switch (id) {
    case ids::kImageHeight:
        return qorzelt::setImageHeight(camera, static_cast<std::uint32_t>(value), kHeightTimeoutMs);
    case ids::kMultiTrigger:
        return ids::setMultiTrigger(camera, value);
    case ids::kBoardFrameCount:
        return setBoardFrameCount(camera, value);
    case ids::kRingSize:
        // A ring without slots can neither be allocated nor indexed.
        if (value < 1) return QOR_INVALID_ARGUMENT;
        camera.ringSize = value;
        return QOR_SUCCESS;
    case ids::kImageFlip:
        return ids::setImageFlip(camera, value);
    case ids::kLedMode1Mask:
        return QOR_LED_SELECT_FAILED;  // mode 1 always lights channels 0 and 1
    case ids::kLedMode3Mask:
    case ids::kLedMode7Mask:
    case ids::kLedMode4Mask:
        return ids::setLedSelection(camera, id, value);
    case ids::kRestartAcquisition:
        return ids::restartAcquisition(camera);
    case ids::kSaveLostImages:
        camera.saveLostImages = value;
        return QOR_SUCCESS;
    case ids::kPixelStepWait:
        camera.pixelStepWait = value != 0;
        return QOR_SUCCESS;
    case ids::kFlatfieldColourFit:
        camera.flatfieldColourFit = value != 0;
        return QOR_SUCCESS;
    case ids::kSegmentOverlap:
    case ids::kSegmentDelay:
    case ids::kSegmentDelayInvert:
        return ids::setSegmentRegister(camera, id, value);
    case ids::kCurrentStation:
        if (value < 0 || static_cast<std::size_t>(value) >= camera.stations.size()) {
            return QOR_INVALID_ARGUMENT;
        }
        camera.currentStation = value;
        return QOR_SUCCESS;
    case ids::kStitchOff:
        if (camera.sensorStitch) camera.sensorStitch->stitchEnabled = false;
        return QOR_SUCCESS;
    default:
        return QOR_PARAM_ID_INVALID;
    }
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Get_DevPrm(std::int32_t id, void* value) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return getParameter(*impl, id, value);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_DevPrm(std::int32_t id, std::int32_t value) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return setParameter(*impl, id, value);
    });
}
