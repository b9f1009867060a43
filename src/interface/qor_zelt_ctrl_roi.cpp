// The ROI commands of the camera: the switch and the range of columns that the multi-port ROI
// object splits into one window per station. Both setters change the stations' image start and
// width, which the frame callbacks read, so they refuse while the first station acquires; with
// fusion on they hand the fusion its new width. Application thread; no lock of their own.
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/fpga_roi_multi_ports.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

// The smallest range spans this many columns more than one.
constexpr std::int64_t kMinRoiSpan = 256;

bool firstAcquiring(const QorZELTCamera_p& camera) {
    return camera.stations.front()->m_stateWord.load() == qorzelt::kStationAcquiring;
}

// Writes the switch to the enable register of every station in list order. A station that is
// not open, lacks its link or refuses the write ends the loop with its code and the message;
// the stations before it keep the write.
QOR_Result writeRoiEnable(QorZELTCamera_p& camera, std::int32_t value) {
    for (const auto& element : camera.stations) {
        Operator& station = *element;
        QOR_Result result = QOR_NOT_OPEN;
        if (station.m_isOpen) {
            result = station.WriteRegister(qorzelt::kRoiEnableRegister,
                                           static_cast<std::uint32_t>(value),
                                           qorzelt::kRoiSerialTimeoutMs);
        }
        if (result != QOR_SUCCESS) {
            QOR_OP_ERROR("station:{} set roi enable:{} failed.", station.m_station, value);
            return result;
        }
    }
    return QOR_SUCCESS;
}

QOR_Result setRoiEnable(QorZELTCamera_p& camera, QorZELT_FuncEnable value) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    if (firstAcquiring(camera)) return QOR_ACQUISITION_RUNNING;
    const auto flag = static_cast<std::int32_t>(value);
    QOR_OP_INFO("Set_ROI_Enable:{}", flag);
    RoiSettings& roi = camera.roi;
    Operator& first = *camera.stations.front();

    if (flag == 1) {
        if (first.m_param.m_metaDataState == 1) return QOR_META_CONFLICT;
        roi.enable = true;
        fpga_roi_multi_ports::split_roi(roi, camera);
        fpga_roi_multi_ports::apply_to_stations(roi, camera);
        if (roi.supported) {
            const QOR_Result written = writeRoiEnable(camera, 1);
            if (written != QOR_SUCCESS) return written;
            fpga_roi_multi_ports::write_roi(roi, camera);
        }
        camera.refreshFusionGeometry(camera.fusionGeometryWidth());
        return QOR_SUCCESS;
    }
    if (flag == 0) {
        roi.enable = false;
        fpga_roi_multi_ports::reset_roi(roi, camera);
        fpga_roi_multi_ports::apply_to_stations(roi, camera);
        if (roi.supported) {
            const QOR_Result written = writeRoiEnable(camera, 0);
            if (written != QOR_SUCCESS) return written;
        }
        camera.refreshFusionGeometry(camera.fusionGeometryWidth());
        return QOR_SUCCESS;
    }
    return QOR_SUCCESS;  // any other value changes nothing
}

QOR_Result setRoiRange(QorZELTCamera_p& camera, std::int32_t start, std::int32_t end) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    if (firstAcquiring(camera)) return QOR_ACQUISITION_RUNNING;
    QOR_OP_INFO("Set_ROI_Rangle:{},{}", start, end);
    // The image width of all stations, as device parameter 0x20004 gives it: station 1 must be
    // open for it, else there is no width to check against and nothing changes.
    const Operator& first = *camera.stations.front();
    if (!first.m_isOpen) return QOR_NOT_OPEN;
    const std::int32_t width = first.GetDpiParam(Operator::kDpiWidthAll, -1);
    if (start < 0 || end >= width || std::int64_t{end} - std::int64_t{start} < kMinRoiSpan) {
        return QOR_INVALID_ARGUMENT;
    }
    RoiSettings& roi = camera.roi;
    roi.start = start;
    roi.end = end;
    fpga_roi_multi_ports::split_roi(roi, camera);
    if (roi.enable) fpga_roi_multi_ports::apply_to_stations(roi, camera);
    // Also while the ROI is off, so the stations hold the windows before it is switched on.
    if (roi.supported) fpga_roi_multi_ports::write_roi(roi, camera);
    if (roi.enable) camera.refreshFusionGeometry(camera.fusionGeometryWidth());
    return QOR_SUCCESS;
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Set_ROI_Enable(QorZELT_FuncEnable value,
                                                 std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return setRoiEnable(*impl, value);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_ROI_Enable(QorZELT_FuncEnable* value,
                                                 std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (value == nullptr) return QOR_INVALID_ARGUMENT;
        *value = impl->roi.enable ? QorZELT_Func_Enable : QorZELT_Func_Disable;
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_ROI_Rangle(std::int32_t start, std::int32_t end,
                                                 std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return setRoiRange(*impl, start, end);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_ROI_Rangle(std::int32_t& start, std::int32_t& end,
                                                 std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        start = impl->roi.start;
        end = impl->roi.end;
        return QOR_SUCCESS;
    });
}
