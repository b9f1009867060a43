// The application's callbacks: the image-callback slots and their registration, and the
// device-removed registration, which hands every GigE station's removal event of the camera
// library to the station's removal handler.
#include <cstdint>
#include <mutex>

#include "camcore/camcore.h"
#include "driver/qor_zelt_frame_callbacks.h"
#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_api_guard.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt_image.h"

namespace {

constexpr const char* kDeviceRemoveEvent = "DeviceRemove";

// Kinds an application may register (the slots above them stay unused).
constexpr bool isImageCallbackKind(std::uint32_t kind) noexcept {
    return kind <= QOR_CALLBACK_TIMEOUT;
}

// The camera library offers no removal event over a CameraLink link.
QOR_Result refuseCameraLink() {
    QOR_OP_ERROR("CameraLink is not supported DeviceRemove function");
    return QOR_CAMERALINK_UNSUPPORTED;
}

QOR_Result registerRemoval(Operator& station, QorZELTDeviceRemoveCallback callback, void* user) {
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    if (station.mTransLayerType == qorzelt::kTransLayerCameraLink) return refuseCameraLink();
    {
        // A removal being reported for an earlier registration sees the old pair or the new.
        std::lock_guard lock(station.m_removeMutex);
        station.m_removeCallback = callback;
        station.m_removeUser = user;
    }
    const CamStatus status = CamDevRegisterCallback(station.m_hCamera, kDeviceRemoveEvent,
                                                    &removalCallbackFunction, &station);
    return status == CAM_OK ? QOR_SUCCESS : QOR_CALLBACK_REGISTER_FAILED;
}

QOR_Result unregisterRemoval(Operator& station) {
    if (station.mTransLayerType == qorzelt::kTransLayerCameraLink) return refuseCameraLink();
    if (CamDevUnregisterCallback(station.m_hCamera, kDeviceRemoveEvent) != CAM_OK) {
        // The library still holds the registration and its event thread may run the handler,
        // which reads these fields: they stay as they are.
        return QOR_CALLBACK_REGISTER_FAILED;
    }
    // No handler runs or will run for this station once the unregistration returned.
    std::lock_guard lock(station.m_removeMutex);
    station.m_removeCallback = nullptr;
    station.m_removeUser = nullptr;
    return QOR_SUCCESS;
}

}  // namespace

bool QorZELTCamera_p::isCallbackRegistered(std::uint32_t kind) const noexcept {
    const CallbackSlot slot = callbackSlot(kind);
    return slot.registered && slot.callback != nullptr;
}

CallbackSlot QorZELTCamera_p::callbackSlot(std::uint32_t kind) const noexcept {
    if (kind >= callbacks.size()) return CallbackSlot{};
    std::lock_guard lock(callbackSlotMutex);
    return callbacks[kind];
}

void QorZELTCamera_p::setCallbackSlot(std::uint32_t kind, const CallbackSlot& slot) noexcept {
    if (kind >= callbacks.size()) return;
    std::lock_guard lock(callbackSlotMutex);
    callbacks[kind] = slot;
}

QOR_Result QorZELTCamera::QorZELT_RegisterCallback(std::uint32_t kind,
                                                   QorZELTImageCallback callback, void* user) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (!isImageCallbackKind(kind)) return QOR_INVALID_ARGUMENT;
        impl->setCallbackSlot(kind, CallbackSlot{true, callback, user});
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_UnRegisterCallback(std::uint32_t kind) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (!isImageCallbackKind(kind)) return QOR_INVALID_ARGUMENT;
        // The function and user pointer stay stored; only the mark goes.
        CallbackSlot slot = impl->callbackSlot(kind);
        slot.registered = false;
        impl->setCallbackSlot(kind, slot);
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_RegisterCallback_DeviceRemove(
    QorZELTDeviceRemoveCallback callback, void* user) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        // Stations before a failing one keep their registration.
        for (const auto& station : impl->stations) {
            const QOR_Result r = registerRemoval(*station, callback, user);
            if (r != QOR_SUCCESS) {
                QOR_OP_ERROR("Station:{}, RegisterCallback_DeviceRemove() error, ret:{}",
                             station->m_station, static_cast<int>(r));
                return r;
            }
        }
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_UnRegisterCallback_DeviceRemove() {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        for (const auto& station : impl->stations) {
            const QOR_Result r = unregisterRemoval(*station);
            if (r != QOR_SUCCESS) {
                QOR_OP_ERROR("Station:{}, UnRegisterCallback_DeviceRemove() error, ret:{}",
                             station->m_station, static_cast<int>(r));
                return r;
            }
        }
        return QOR_SUCCESS;
    });
}
