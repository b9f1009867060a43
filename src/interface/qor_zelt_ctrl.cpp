// The camera class: construction and destruction, and the static functions that work without a
// camera (library initialisation and termination, version text).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "camcore/camcore.h"
#include "driver/qor_board.h"
#include "base/qor_zelt_api_guard.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

constexpr char kVersionText[] = "v1.1.46.1_B";

// Cameras constructed in this process; never decremented. Atomic, so cameras constructed on
// several threads at once still get distinct instance names.
std::atomic<std::int32_t> g_instanceCount{0};

}  // namespace

QorZELTCamera::QorZELTCamera() : impl(nullptr) {
    try {
        // Owned here until construction has finished, so nothing leaks if a later step throws.
        auto privateObject = std::make_unique<QorZELTCamera_p>(this);
        const std::int32_t instance = g_instanceCount.fetch_add(1, std::memory_order_relaxed) + 1;
        QorZELT_SDK::QorZELTLogger::init("HANDLE" + std::to_string(instance));
        QOR_OP_INFO("load SDK {}", kVersionText);
        impl = privateObject.release();
    } catch (...) {
        // A constructor has no result to report through; the camera stays without its private
        // object and behaves as one that was never opened.
        std::fputs("QorZELT SDK: camera construction failed: out of memory\n", stderr);
    }
}

QorZELTCamera::~QorZELTCamera() {
    if (impl != nullptr) {
        // A started camera's grabbers and callback thread use the stations and the ring: stop
        // them first, and let no callback thread outlive the object it reads.
        if (impl->acquisitionStarted) (void)QorZELT_Cmd_Stop();
        impl->joinCallbackThread();
    }
    // A camera destroyed while open would free its stations under their grabbers and the
    // camera library's event thread: close it first.
    if (impl != nullptr && !impl->stations.empty()) (void)QorZELT_Cmd_Close();
    delete impl;
    impl = nullptr;
}

QOR_Result QorZELTCamera::QorZELT_Initialize() {
    return qorzelt::apiBoundary(QOR_LIBRARY_INIT_FAILED, [] {
        QorZELT_SDK::QorZELTLogger::initLoadLogger();
        QOR_LOAD_INFO("Initialize");
        return CamManInitialize() == CAM_OK ? QOR_SUCCESS : QOR_LIBRARY_INIT_FAILED;
    });
}

QOR_Result QorZELTCamera::QorZELT_Terminate() {
    return qorzelt::apiBoundary(QOR_LIBRARY_INIT_FAILED, [] {
        QorZELT_SDK::QorZELTLogger::initLoadLogger();
        QOR_LOAD_INFO("Terminate");
        return CamManTerminate() == CAM_OK ? QOR_SUCCESS : QOR_LIBRARY_INIT_FAILED;
    });
}

QOR_Result QorZELTCamera::QorZELT_FindDevice(QorZELT_DeviceInfoList* list) {
    return qorzelt::FindDevice(list);
}

QOR_Result QorZELTCamera::QorZELT_SoftWare_Version(char* buffer, std::uint64_t size) {
    if (size < sizeof kVersionText) return QOR_BUFFER_TOO_SMALL;
    // A size that claims room but no buffer to write into.
    if (buffer == nullptr) return QOR_INVALID_ARGUMENT;
    std::memcpy(buffer, kVersionText, sizeof kVersionText);
    return QOR_SUCCESS;
}
