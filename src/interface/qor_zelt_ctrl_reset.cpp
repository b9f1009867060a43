// Reset commands of the camera. The camera offers no sensor reset; the FPGA reset goes to every
// station and reports success whatever they answered, since a resetting FPGA may drop its link
// before it acknowledges: each failing station is logged instead.
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

constexpr std::uint32_t kFpgaResetRegister = 0x01000050;
constexpr std::uint32_t kFpgaResetCommand = 1;

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Cmd_SensorReset(std::uint32_t /*timeoutMs: nothing is sent*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        const Operator& first = *impl->stations.front();
        const QOR_Result result = first.m_isOpen ? QOR_NOT_SUPPORTED : QOR_NOT_OPEN;
        QOR_OP_ERROR("Station:{}, ret:{}", first.m_station, static_cast<int>(result));
        return result;
    });
}

QOR_Result QorZELTCamera::QorZELT_Cmd_FPGAReset(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        for (const auto& station : impl->stations) {
            const QOR_Result r =
                station->WriteRegisterIfOpen(kFpgaResetRegister, kFpgaResetCommand, timeoutMs);
            if (r != QOR_SUCCESS) {
                QOR_OP_ERROR("Station:{}, ret:{}", station->m_station, static_cast<int>(r));
            }
        }
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Cmd_DeviceReset(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        QorZELT_Cmd_SensorReset(timeoutMs);  // always refused; it logs its own line
        return QorZELT_Cmd_FPGAReset(timeoutMs);
    });
}
