// The registration of a station's grabber handlers and the small handlers: grab start/stop,
// frame lost, time-out and device removed. The frame-ready handler is in
// qor_zelt_hw_driver_frame_ready.cpp.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

#include "driver/qor_board.h"
#include "driver/qor_zelt_frame_callbacks.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt_image.h"
#include "registers/qor_zelt_device_sets.h"

namespace {

struct HandlerStep {
    std::int32_t event;
    FgEventHandler handler;
    const char* stepText;  // what Error_Outstream reports for a refusal
};

// The first step's handler is the segment handler on the segmented device types.
constexpr HandlerStep kHandlerSteps[] = {
    {FG_EVENT_FRAME_READY, &OnFrameReadyInit, "RegisterCallback(m_hBoard, FrameReady = "},
    {FG_EVENT_GRAB_START, &OnGrabEvent, "RegisterCallback GrabStart = "},
    {FG_EVENT_GRAB_STOP, &OnGrabEvent, "RegisterCallback GrabStop ="},
    {FG_EVENT_FRAME_LOST, &OnFrameLost, "RegisterCallback FrameLost = "},
    {FG_EVENT_TIMEOUT, &OnTimeOut, "RegisterCallback TimeOut = "},
};

// A text field of a station record, up to its first NUL and never past the field.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// Notes the station's current frame count in one of the camera's frame-count lists, once per
// frame, while a user callback of `kind` is registered.
void noteFrameFor(Operator& op, qorzelt::FrameCountList QorZELTCamera_p::*list,
                  std::uint32_t kind) {
    QorZELTCamera_p& camera = *op.m_camera;
    if (!camera.isCallbackRegistered(kind)) return;
    const auto frame = static_cast<std::int64_t>(op.m_frameCount.load());
    std::lock_guard lock(camera.frameCountMutex);
    (camera.*list).appendIfNew(frame);
}

}  // namespace

QOR_Result Operator::CallBackRegister() noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    try {
        QOR_OP_INFO("register callback {} begin", m_station);
        const bool segmented = qorzelt::isSegmentedDeviceType(m_deviceType);
        for (const HandlerStep& step : kHandlerSteps) {
            const FgEventHandler handler = segmented && step.event == FG_EVENT_FRAME_READY
                                               ? &OnFrameReadyInit_Test_1800
                                               : step.handler;
            const FgStatus result = FgRegisterCallback(m_hBoard, step.event, handler, this);
            qorzelt::Error_Outstream(FG_OK, result, step.stepText);
            if (result != FG_OK) return QOR_BOARD_CALLBACK_FAILED;
        }
        QOR_OP_INFO("register callback {} end", m_station);
        return QOR_SUCCESS;
    } catch (...) {
        // Only a log line can throw here; the registrations made so far stand.
        return QOR_BOARD_CALLBACK_FAILED;
    }
}

void OnGrabEvent(FgHandle, void*) noexcept {}

void OnFrameLost(FgHandle, void* station) noexcept {
    if (station == nullptr) return;
    try {
        Operator& op = *static_cast<Operator*>(station);
        const std::int32_t total = op.m_lostCount.fetch_add(op.m_height) + op.m_height;
        QOR_IMG_WARN("OnFrameLost CallBack sensor:{} image_counts: {} total loss: {} ",
                     op.m_station, op.m_frameCount.load(), total);
        noteFrameFor(op, &QorZELTCamera_p::lostFrameCounts, QOR_CALLBACK_FRAME_LOST);
    } catch (...) {
        // Nothing may leave a grabber handler.
    }
}

void OnTimeOut(FgHandle, void* station) noexcept {
    if (station == nullptr) return;
    try {
        Operator& op = *static_cast<Operator*>(station);
        op.m_timeoutCount.fetch_add(1);
        noteFrameFor(op, &QorZELTCamera_p::timeoutFrameCounts, QOR_CALLBACK_TIMEOUT);
    } catch (...) {
    }
}

void removalCallbackFunction(void* station) noexcept {
    if (station == nullptr) return;
    try {
        Operator& op = *static_cast<Operator*>(station);
        if (op.mTransLayerType == qorzelt::kTransLayerGigE) {
            QOR_OP_INFO("device [station {}:{}:{}] removed.", op.m_station,
                        fieldText(op.m_devInfo.gige.DevSN), fieldText(op.m_devInfo.gige.DevTypeStr));
        }
        op.m_isOpen = false;
        {
            // Waiting acquisitions run again and find the station closed (26); under the
            // mutex, so none misses it between its check and its wait.
            std::lock_guard lock(*op.m_frameMutex);
            op.m_frameReady->notify_all();
        }
        OperatorRemoveCallback callback = nullptr;
        void* user = nullptr;
        {
            std::lock_guard lock(op.m_removeMutex);
            callback = op.m_removeCallback;
            user = op.m_removeUser;
        }
        // No lock is held: the application may stop or close the camera from here.
        if (callback != nullptr) callback(user);
    } catch (...) {
    }
}
