// The plain C functions of the library, opening and closing, acquisition and callbacks: each
// reaches its method through the forwarding of qor_zelt_ctrl_c_forward.h.
#include <new>

#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using qorzelt::c_layer::onCamera;
using qorzelt::c_layer::Site;
using qorzelt::c_layer::statically;
using qorzelt::c_layer::textBufferFault;
using qorzelt::c_layer::widen;

extern "C" {

// Needs no handle: Site{} is built inside this function, so its default argument records this
// place and the boundary's error line names this C function. The buffer and size go on exactly as
// given; the size is already unsigned 64-bit, so there is no sign to check or extend.
QOR_Result QorZELT_SoftWare_Version(char* buffer, std::uint64_t size) {
    return statically(Site{}, [&] { return QorZELTCamera::QorZELT_SoftWare_Version(buffer, size); });
}

QOR_Result QorZELT_Initialize(void) {
    return statically(Site{}, [] { return QorZELTCamera::QorZELT_Initialize(); });
}

QOR_Result QorZELT_Terminate(void) {
    return statically(Site{}, [] { return QorZELTCamera::QorZELT_Terminate(); });
}

QOR_Result QorZELT_FindDevice(QorZELT_DeviceInfoList* list) {
    return statically(Site{}, [&] { return QorZELTCamera::QorZELT_FindDevice(list); });
}

// The result and the handle tell different things. If the allocation throws, the boundary returns
// 38 and *handle is null; if only the opening fails, its error is returned while *handle is not
// null. A caller must therefore not take a non-null handle as proof of an open camera.
QOR_Result QorZELT_Cmd_Open(QorZELTCamera** handle, std::int32_t index) {
    // This must come before the lambda, whose first step writes through handle.
    if (handle == nullptr) return QOR_INVALID_ARGUMENT;
    return statically(Site{}, [&] {
        // Stored before opening: the caller holds the camera also when opening fails.
        *handle = nullptr;
        *handle = new QorZELTCamera();
        return (*handle)->QorZELT_Cmd_Open(index);
    });
}

// The pointer is passed by value, so the caller's own variable keeps its old value after the call.
QOR_Result QorZELT_Cmd_Close(QorZELTCamera* camera) {
    return forward(camera, &QorZELTCamera::QorZELT_Cmd_Close);
}

QOR_Result QorZELT_Get_DevInfo(QorZELTCamera* camera, QorZELT_DeviceInfo* info) {
    return forward(camera, &QorZELTCamera::QorZELT_Get_DevInfo, info);
}

QOR_Result QorZELT_Cmd_Start(QorZELTCamera* camera) {
    return forward(camera, &QorZELTCamera::QorZELT_Cmd_Start);
}

QOR_Result QorZELT_Cmd_Stop(QorZELTCamera* camera) {
    return forward(camera, &QorZELTCamera::QorZELT_Cmd_Stop);
}

QOR_Result QorZELT_AcquireImage(QorZELTCamera* camera, QorZELT_Buffer* buffer) {
    return forward(camera, &QorZELTCamera::QorZELT_AcquireImage, buffer);
}

// The text size is an int32 here but a uint64 in the method, so it is checked before it is
// widened. A size of -1 would otherwise arrive as 18446744073709551615.
QOR_Result QorZELT_AcquireError(QorZELTCamera* camera, std::uint32_t* total, char* text,
                                std::int32_t size) {
    // forward makes the same check, but too late for the order of errors: with a null camera and a
    // size of -1 the caller gets 26, not 46.
    if (camera == nullptr) return QOR_NOT_OPEN;
    // A null text with size 0 passes this check and goes on to the method.
    if (const QOR_Result fault = textBufferFault(text, size); fault != QOR_SUCCESS) return fault;
    return forward(camera, &QorZELTCamera::QorZELT_AcquireError, total, text, widen(size));
}

// user is handed on without being read, so it may hold whatever the callback's owner wants.
QOR_Result QorZELT_RegisterCallback(QorZELTCamera* camera, std::uint32_t kind,
                                    QorZELTImageCallback callback, void* user) {
    return forward(camera, &QorZELTCamera::QorZELT_RegisterCallback, kind, callback, user);
}

QOR_Result QorZELT_UnRegisterCallback(QorZELTCamera* camera, std::uint32_t kind) {
    return forward(camera, &QorZELTCamera::QorZELT_UnRegisterCallback, kind);
}

QOR_Result QorZELT_RegisterCallback_DeviceRemove(QorZELTCamera* camera,
                                                 QorZELTDeviceRemoveCallback callback,
                                                 void* user) {
    return forward(camera, &QorZELTCamera::QorZELT_RegisterCallback_DeviceRemove, callback, user);
}

QOR_Result QorZELT_UnRegisterCallback_DeviceRemove(QorZELTCamera* camera) {
    return forward(camera, &QorZELTCamera::QorZELT_UnRegisterCallback_DeviceRemove);
}

}  // extern "C"
