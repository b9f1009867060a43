// The configuration-file commands of the camera: the ".qcf" file of one station's settings is
// saved from the first station (its blend-trigger sections from the last, which alone keeps the
// blend trigger) and loaded into every station; after a load the settings that span the
// stations (ROI windows, LED selection, blend trigger) are brought back into line. Application
// thread; no lock.
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/fpga_roi_multi_ports.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

constexpr std::uint32_t kRoiEnableTimeoutMs = 1000;

bool isEmptyWindow(const RoiWindow& window) { return window.start == 0 && window.end == 0; }

// An empty window after one that ends on its station's last column is either a station outside
// the ROI or a range that ends on this station's column 0, where the merge comes out one column
// short. Only the stored end tells: 1 when the merge disagrees with it, else 0.
std::int32_t boundaryCorrection(QorZELTCamera_p& camera) {
    RoiSettings& roi = camera.roi;
    for (std::size_t i = 1; i < roi.windows.size() && i < camera.stations.size(); ++i) {
        if (!isEmptyWindow(roi.windows[i])) continue;
        const std::int32_t lastColumn =
            camera.stations[i - 1]->GetDpiParam(Operator::kDpiStationWidth, -1) - 1;
        if (roi.windows[i - 1].end != lastColumn) continue;
        const std::int32_t storedStart = roi.start;
        const std::int32_t storedEnd = roi.end;
        fpga_roi_multi_ports::merge_station_windows(roi, camera);
        const std::int32_t merged = roi.end;
        roi.start = storedStart;
        roi.end = storedEnd;
        if (merged != storedEnd) return 1;
    }
    return 0;
}

// The station windows from the range the file restored.
void rebuildRoi(QorZELTCamera_p& camera) {
    RoiSettings& roi = camera.roi;
    fpga_roi_multi_ports::split_roi(roi, camera);
    if (!fpga_roi_multi_ports::check_windows(roi, camera)) {
        fpga_roi_multi_ports::reset_roi(roi, camera);
    }
    const std::int32_t correction = boundaryCorrection(camera);
    fpga_roi_multi_ports::merge_station_windows(roi, camera);
    roi.end += correction;
    fpga_roi_multi_ports::write_roi(roi, camera);
}

QOR_Result loadConfigFile(QorZELTCamera& owner, QorZELTCamera_p& camera, const char* path,
                          std::uint32_t timeoutMs) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    // The load rewrites height, widths and image start, which running frame callbacks read:
    // refuse before the file is opened, not after the first station took it.
    for (const auto& station : camera.stations) {
        if (station->m_stateWord.load() == qorzelt::kStationAcquiring) {
            return QOR_ACQUISITION_RUNNING;
        }
    }
    for (const auto& station : camera.stations) {
        const QOR_Result loaded = station->Op_Load_QorZELT_ConfigFile(path, timeoutMs);
        if (loaded != QOR_SUCCESS) {
            QOR_OP_ERROR("station:{} Load ConfigFile Error:{}", station->m_station,
                         static_cast<int>(loaded));
            return loaded;
        }
    }
    rebuildRoi(camera);
    const QOR_Result roiEnabled = owner.QorZELT_Set_ROI_Enable(
        camera.roi.enable ? QorZELT_Func_Enable : QorZELT_Func_Disable, kRoiEnableTimeoutMs);
    camera.ledSelection.applyFromDevice(camera);
    camera.mixTrigger->sync_stations();
    // A ROI the file switches on that cannot be applied (whole rows with metadata, a station
    // refusing the enable) must not be reported as loaded.
    return roiEnabled;
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Save_ConfigFile(const char* path, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        return impl->stations.front()->Op_Save_QorZELT_ConfigFile(path, timeoutMs,
                                                                  impl->stations.back().get());
    });
}

QOR_Result QorZELTCamera::QorZELT_Load_ConfigFile(const char* path, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return loadConfigFile(*this, *impl, path, timeoutMs);
    });
}
