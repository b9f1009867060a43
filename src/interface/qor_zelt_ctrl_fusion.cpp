// The photometric-stereo commands of the camera: the fusion switch, which checks that the first
// station's frames can be fused (no metadata rows, an interleaving LED trigger mode, a height
// the light count divides, rows dealt into separate light images) and sets the fusion geometry,
// and the fusion parameters, which the fusion object guards with its own lock. Application
// thread; the switch refuses while acquiring, the parameters work at any time.
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_led_selection.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

bool opened(const QorZELTCamera_p* impl) {
    return impl != nullptr && !impl->stations.empty() && impl->fusion != nullptr;
}

QOR_Result setFusionEnable(QorZELTCamera_p& camera, QorZELT_FuncEnable value) {
    if (camera.stations.empty() || !camera.fusion) return QOR_NOT_OPEN;
    const Operator& first = *camera.stations.front();
    if (first.m_stateWord.load() == qorzelt::kStationAcquiring) return QOR_ACQUISITION_RUNNING;
    const auto flag = static_cast<std::int32_t>(value);
    if (flag == 0) {
        camera.fusionEnabled = 0;
        return QOR_SUCCESS;
    }
    if (first.m_param.m_metaDataState == 1) return QOR_META_CONFLICT;
    const std::int32_t mode = first.m_param.m_ledTriggerMode;
    if (mode != LedSelection::kSeparateTimedFlashing && mode != LedSelection::kTripleIndependent) {
        return QOR_LED_MODE_CONFLICT;
    }
    const auto lights = static_cast<std::uint32_t>(camera.getMultiTrigCount());
    if (static_cast<std::uint32_t>(first.m_height) % lights != 0) return QOR_SIZE_NOT_DIVISIBLE;
    if (!first.m_multiTrigger) return QOR_FUSION_UNAVAILABLE;
    // The writer acts only while the switch is on; nothing can fail between the two, and no
    // frame flows, so setting the switch first changes nothing anyone sees.
    camera.fusionEnabled = flag;
    camera.refreshFusionGeometry(camera.fusionGeometryWidth());
    return QOR_SUCCESS;
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Set_PMSFusion_Enable(QorZELT_FuncEnable value,
                                                       std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return setFusionEnable(*impl, value);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_PMSFusion_Enable(QorZELT_FuncEnable* value,
                                                       std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (value == nullptr) return QOR_INVALID_ARGUMENT;
        *value = static_cast<QorZELT_FuncEnable>(impl->fusionEnabled);
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_PMSFusion_Param(QorZELT_PMSFusionParam* record,
                                                      std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (!opened(impl)) return QOR_NOT_OPEN;
        if (record == nullptr) return QOR_INVALID_ARGUMENT;
        if (impl->fusion->setParam(*record) == 0) return QOR_FUSION_PARAM_INVALID;
        (void)impl->fusion->updateParam();
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_PMSFusion_Param(QorZELT_PMSFusionParam* record,
                                                      std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (!opened(impl)) return QOR_NOT_OPEN;
        if (record == nullptr) return QOR_INVALID_ARGUMENT;
        impl->fusion->getParam(*record);
        return QOR_SUCCESS;
    });
}
