// Block access to a station's registers over its GigE link, for the advanced register access.
#include <mutex>

#include "driver/qor_zelt_hw_driver.h"

namespace {

// The checks both directions share: what the station and the arguments allow, or 0 to go on.
QOR_Result blockAllowed(const Operator& station, const void* buffer, std::uint32_t length) {
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    if (station.mTransLayerType == qorzelt::kTransLayerCameraLink) {
        return QOR_CAMERALINK_UNSUPPORTED;
    }
    if (station.mTransLayerType != qorzelt::kTransLayerGigE || station.m_hCamera == nullptr) {
        return QOR_NOT_OPEN;
    }
    if (buffer == nullptr && length != 0) return QOR_INVALID_ARGUMENT;
    return QOR_SUCCESS;
}

}  // namespace

QOR_Result Operator::BlockRead(std::uint32_t address, void* buffer, std::uint32_t length) noexcept {
    if (const QOR_Result r = blockAllowed(*this, buffer, length); r != QOR_SUCCESS) return r;
    const std::lock_guard link(m_linkMutex);
    return CamDevPortRead(m_hCamera, buffer, address, length) == CAM_OK ? QOR_SUCCESS
                                                                        : QOR_READ_FAILED;
}

QOR_Result Operator::BlockWrite(std::uint32_t address, const void* buffer,
                                std::uint32_t length) noexcept {
    if (const QOR_Result r = blockAllowed(*this, buffer, length); r != QOR_SUCCESS) return r;
    const std::lock_guard link(m_linkMutex);
    return CamDevPortWrite(m_hCamera, buffer, address, length) == CAM_OK ? QOR_SUCCESS
                                                                         : QOR_WRITE_FAILED;
}
