// The register dispatch of a station: GigE through the camera library, CameraLink through one
// serial exchange, each under the station's link lock; and the forms of it that the sequences
// use (with a check of the station first, or with a value standing in for a failed read).
#include <mutex>

#include "driver/qor_board_serial.h"
#include "driver/qor_zelt_hw_driver.h"

template <typename GigE, typename Serial>
QOR_Result Operator::onLink(QOR_Result failure, GigE&& gige, Serial&& serial) noexcept {
    switch (mTransLayerType) {
    case qorzelt::kTransLayerGigE: {
        if (m_hCamera == nullptr) return QOR_NOT_OPEN;
        const std::lock_guard link(m_linkMutex);
        return gige(m_hCamera) ? QOR_SUCCESS : failure;
    }
    case qorzelt::kTransLayerCameraLink: {
        // A port handle that is null or invalid is refused by the exchange itself (failure).
        const std::lock_guard link(m_linkMutex);
        return serial(m_hSerial) ? QOR_SUCCESS : failure;
    }
    default:
        return QOR_NOT_OPEN;
    }
}

QOR_Result Operator::ReadRegister(std::uint32_t address, std::uint32_t& value,
                                  std::uint32_t timeoutMs) noexcept {
    std::uint32_t word = 0;
    const QOR_Result result = onLink(
        QOR_READ_FAILED,
        [&](CamHandle camera) {
            return CamDevPortRead(camera, &word, address, sizeof word) == CAM_OK;
        },
        [&](SerialHandle port) {
            return qorzelt::SerialReadRegister(port, address, word, timeoutMs);
        });
    if (result == QOR_SUCCESS) value = word;
    return result;
}

QOR_Result Operator::WriteRegister(std::uint32_t address, std::uint32_t value,
                                   std::uint32_t timeoutMs) noexcept {
    return onLink(
        QOR_WRITE_FAILED,
        [&](CamHandle camera) {
            return CamDevPortWrite(camera, &value, address, sizeof value) == CAM_OK;
        },
        [&](SerialHandle port) {
            return qorzelt::SerialWriteRegister(port, address, value, timeoutMs);
        });
}

QOR_Result Operator::ReadRegisterIfOpen(std::uint32_t address, std::uint32_t& value,
                                        std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen || !linkHandlePresent(*this)) return QOR_NOT_OPEN;
    return ReadRegister(address, value, timeoutMs);
}

QOR_Result Operator::WriteRegisterIfOpen(std::uint32_t address, std::uint32_t value,
                                         std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen || !linkHandlePresent(*this)) return QOR_NOT_OPEN;
    return WriteRegister(address, value, timeoutMs);
}

std::uint32_t Operator::ReadRegisterOr(std::uint32_t address, std::uint32_t fallback,
                                       std::uint32_t timeoutMs) noexcept {
    std::uint32_t value = fallback;
    ReadRegister(address, value, timeoutMs);  // a failed read leaves the fallback in place
    return value;
}

QOR_Result Operator::Op_Read_AnyRegister(std::uint32_t address, std::uint32_t& value) noexcept {
    return ReadRegisterIfOpen(address, value, qorzelt::kInternalSerialTimeoutMs);
}

bool linkHandlePresent(const Operator& station) noexcept {
    switch (station.mTransLayerType) {
    case qorzelt::kTransLayerGigE:
        return station.m_hCamera != nullptr;
    case qorzelt::kTransLayerCameraLink:
        return station.m_hSerial != nullptr && station.m_hSerial != SERIAL_INVALID_HANDLE;
    default:
        return false;
    }
}
