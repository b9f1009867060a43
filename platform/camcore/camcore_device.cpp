// Camera access: open and close, register port access, commands and the removal event.
#include <cstring>

#include "camcore/camcore.h"
#include "camcore/camcore_call.h"
#include "camcore/camcore_registry.h"
#include "qorzelt_sim/station.h"

using qorzelt_camcore::CameraRegistry;
using qorzelt_camcore::guarded;
using qorzelt_camcore::injectedFailure;

namespace {

// The one event name that registering and unregistering accept; strcmp makes the match exact, so
// another case or a trailing space is rejected.
constexpr char kDeviceRemove[] = "DeviceRemove";

// Register port access: 4 bytes are one word, longer multiples of 4 consecutive words from the
// address on (each journalled on its own); other lengths fail. Words cross in host byte order.
template <class WordAccess>
CamStatus portAccess(CamHandle handle, const void* buffer, std::uint32_t address,
                     std::size_t length, WordAccess&& access) {
    // The address is widened to 64 bits so that the sum does not wrap at 32: 0xFFFFFFFC with
    // length 4 gives exactly 2^32 and passes, with length 8 it is rejected. The narrowing of the
    // offset in the loop relies on this bound.
    if (buffer == nullptr || length == 0 || length % 4 != 0 ||
        std::uint64_t{address} + length > (std::uint64_t{1} << 32)) {
        return CAM_ERR_INVALID_ARGUMENT;
    }
    qorzelt_sim::Station* station = CameraRegistry::instance().station(handle);
    if (station == nullptr) return CAM_ERR_INVALID_ARGUMENT;
    // The loop stops at the first word that fails and undoes nothing. With length 12 and a failure
    // at offset 8, the words at offsets 0 and 4 have already been transferred although the caller
    // gets CAM_ERR_IO.
    for (std::size_t offset = 0; offset < length; offset += 4) {
        if (!access(*station, address + static_cast<std::uint32_t>(offset), offset)) {
            return CAM_ERR_IO;
        }
    }
    return CAM_OK;
}

}  // namespace

extern "C" {

CamStatus CamDevOpen(std::uint32_t index, std::int32_t accessMode, CamHandle* handle) {
    // The return type is spelled out because the body returns both enumerators and CamStatus
    // values, from which a lambda cannot deduce one type.
    return guarded([=]() -> CamStatus {
        if (injectedFailure("CamDevOpen")) return CAM_ERR_INJECTED;
        // Up to here the caller's handle is untouched; once the arguments pass it is set to null,
        // so an open before initialization leaves null and no stale handle.
        if (handle == nullptr || accessMode != CAM_ACCESS_EXCLUSIVE) return CAM_ERR_INVALID_ARGUMENT;
        *handle = nullptr;
        if (!qorzelt_sim::network().cameraManager().initialized()) return CAM_ERR_NOT_INITIALIZED;
        return CameraRegistry::instance().open(index, handle);
    });
}

CamStatus CamDevClose(CamHandle handle) {
    return guarded([handle]() -> CamStatus {
        if (handle == nullptr) return CAM_OK;  // closing nothing is harmless
        // Asked after the null test, so closing null gives CAM_OK even when this call is set to
        // fail. An injected failure returns before the registry is reached, so the registry does
        // not process the close.
        if (injectedFailure("CamDevClose")) return CAM_ERR_INJECTED;
        return CameraRegistry::instance().close(handle);
    });
}

CamStatus CamDevPortRead(CamHandle handle, void* buffer, std::uint32_t address, std::size_t length) {
    return guarded([=]() -> CamStatus {
        if (injectedFailure("CamDevPortRead")) return CAM_ERR_INJECTED;
        // Casting a null buffer is harmless here: portAccess rejects null before it runs the
        // lambda that uses the pointer.
        auto* bytes = static_cast<unsigned char*>(buffer);
        return portAccess(handle, buffer, address, length,
                          [bytes](qorzelt_sim::Station& s, std::uint32_t a, std::size_t offset) {
                              std::uint32_t value = 0;
                              // On failure the copy is skipped, so this word's bytes in the
                              // caller's buffer keep their old content.
                              if (!s.readRegister(a, value)) return false;
                              std::memcpy(bytes + offset, &value, sizeof value);
                              return true;
                          });
    });
}

CamStatus CamDevPortWrite(CamHandle handle, const void* buffer, std::uint32_t address,
                          std::size_t length) {
    return guarded([=]() -> CamStatus {
        if (injectedFailure("CamDevPortWrite")) return CAM_ERR_INJECTED;
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        return portAccess(handle, buffer, address, length,
                          [bytes](qorzelt_sim::Station& s, std::uint32_t a, std::size_t offset) {
                              std::uint32_t value = 0;
                              // memcpy lets the caller's buffer have any alignment.
                              std::memcpy(&value, bytes + offset, sizeof value);
                              return s.writeRegister(a, value);
                          });
    });
}

CamStatus CamDevExecuteCommand(CamHandle handle, const char* command) {
    return guarded([=]() -> CamStatus {
        if (injectedFailure("CamDevExecuteCommand")) return CAM_ERR_INJECTED;
        if (command == nullptr) return CAM_ERR_INVALID_ARGUMENT;
        qorzelt_sim::Station* station = CameraRegistry::instance().station(handle);
        if (station == nullptr) return CAM_ERR_INVALID_ARGUMENT;
        // A command the station refuses is reported as CAM_ERR_IO, unlike a null command or an
        // unresolved handle, which are invalid arguments.
        return station->executeCommand(command) ? CAM_OK : CAM_ERR_IO;
    });
}

CamStatus CamDevRegisterCallback(CamHandle handle, const char* event, CamEventHandler handler,
                                 void* context) {
    return guarded([=]() -> CamStatus {
        if (injectedFailure("CamDevRegisterCallback")) return CAM_ERR_INJECTED;
        // Null is tested before strcmp, which must not receive it. A null handler is refused too,
        // so it cannot be used to remove a registration; that takes CamDevUnregisterCallback.
        if (event == nullptr || std::strcmp(event, kDeviceRemove) != 0 || handler == nullptr) {
            return CAM_ERR_INVALID_ARGUMENT;
        }
        return CameraRegistry::instance().setRemoveHandler(handle, handler, context);
    });
}

CamStatus CamDevUnregisterCallback(CamHandle handle, const char* event) {
    return guarded([=]() -> CamStatus {
        if (injectedFailure("CamDevUnregisterCallback")) return CAM_ERR_INJECTED;
        if (event == nullptr || std::strcmp(event, kDeviceRemove) != 0) {
            return CAM_ERR_INVALID_ARGUMENT;
        }
        return CameraRegistry::instance().clearRemoveHandler(handle);
    });
}

}  // extern "C"
