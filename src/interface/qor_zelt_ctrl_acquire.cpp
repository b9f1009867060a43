// Starting and stopping a camera's acquisition: the composite ring and every station's frame
// members are prepared, the grabber handlers registered, the grabbers and then the camera's two
// line acquisitions started, and the callback thread started; stopping reverses it, wakes every
// waiting acquisition and joins the callback thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "camcore/camcore.h"
#include "driver/qor_board.h"
#include "driver/qor_zelt_hw_driver.h"
#include "fgboard/fgboard.h"
#include "base/qor_zelt_api_guard.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_device_sets.h"

namespace {

using qorzelt::kInternalSerialTimeoutMs;

// Blend-trigger acquisitions whose manual end is released at every start.
constexpr std::int32_t kBlendAcquisitions[] = {0, 1};

// Prepares one station for frames: its frame members, its image counters and its grabber
// handlers. 0 or the code of the step that failed (logged).
QOR_Result prepareStation(QorZELTCamera_p& camera, Operator& op) {
    QOR_Result members = QOR_SUCCESS;
    {
        // The ready flags and indices are read by waiting acquisitions under this mutex.
        std::lock_guard lock(camera.frameMutex);
        members = op.InitializeMembers();
    }
    if (const QOR_Result r = members; r != QOR_SUCCESS) {
        QOR_OP_ERROR("Initialize {} members failed:{}", op.m_station, static_cast<int>(r));
        return r;
    }
    if (const QOR_Result r = op.Op_QorZELT_Cmd_Clear_ImageCounters(kInternalSerialTimeoutMs);
        r != QOR_SUCCESS) {
        QOR_OP_ERROR("Clear {} counter failed:{}", op.m_station, static_cast<int>(r));
        return r;
    }
    if (const QOR_Result r = op.CallBackRegister(); r != QOR_SUCCESS) {
        QOR_OP_ERROR("Callback register {} failed:{}", op.m_station, static_cast<int>(r));
        return r;
    }
    return QOR_SUCCESS;
}

// The last step of a stop on one station: its line output and grabber. Under the frame mutex
// the station turns idle and raises its stop flag, and every waiting acquisition is woken
// before the grabber is stopped (which must not happen under a lock: it waits for the
// station's handlers). 7 without the handles, 1 when the camera or the grabber refused, else 0.
QOR_Result stopStation(QorZELTCamera_p& camera, Operator& op) {
    op.m_lineRate = 0.0;
    const bool gige = op.mTransLayerType == qorzelt::kTransLayerGigE;
    if (op.m_hBoard == FG_INVALID_HANDLE || (gige && op.m_hCamera == nullptr)) {
        return QOR_RESOURCE_MISSING;
    }
    {
        std::lock_guard lock(camera.frameMutex);
        op.m_stateWord = qorzelt::kStationIdle;
        op.m_stopFlag = true;
    }
    camera.frameReady.notify_all();

    CamStatus command = CAM_OK;
    if (gige) {
        command = CamDevExecuteCommand(op.m_hCamera, "AcquisitionStop");
        qorzelt::Error_Outstream(0, command, "DevExecuteCommand AcquisitionStop Error");
    }
    const FgStatus grab = FgStopGrab(op.m_hBoard);
    qorzelt::Error_Outstream(1, grab, "StopGrab Error");
    return (command != CAM_OK || grab != FG_OK) ? QOR_FAILED : QOR_SUCCESS;
}

}  // namespace

std::size_t QorZELTCamera_p::stationsInUse() const noexcept {
    return std::min(stations.size(), static_cast<std::size_t>(std::max(stationCount, 0)));
}

QOR_Result QorZELTCamera_p::startAcquisition() {
    if (stations.empty()) return QOR_NOT_OPEN;
    // Starting again under running grabbers would reallocate the ring they write into.
    if (acquisitionStarted) {
        QOR_OP_ERROR("start command refused: acquisition already started");
        return QOR_ACQUISITION_RUNNING;
    }
    // A thread of the last run may still be in its callbacks (it stopped the camera from
    // there) and read the ring that is about to be replaced: it ends first.
    joinCallbackThread();
    {
        std::lock_guard lock(frameMutex);
        acquireCount = 0;
        deliveredFrame = 0;
    }
    {
        // Entries of an earlier run would fire at the wrong frames of this one.
        std::lock_guard lock(frameCountMutex);
        lostFrameCounts.reset();
        timeoutFrameCounts.reset();
    }
    QOR_OP_INFO("start command");

    for (const std::int32_t acquisition : kBlendAcquisitions) {
        (void)mixTrigger->blend_end_manual_end(acquisition);
    }
    if (qorzelt::isSegmentedDeviceType(stations.front()->m_deviceType)) {
        if (const QOR_Result r = prepareSegmentedStart(); r != QOR_SUCCESS) return r;
    }

    QOR_Result memory = QOR_SUCCESS;
    {
        // An application thread may still wait in an acquisition from before the last stop;
        // it reads the ring only under this mutex.
        std::lock_guard lock(frameMutex);
        memory = InitializeMemory();
        // A new ring holds no frame, and none comes until the grabbers run.
        acquisitionStopped = true;
    }
    if (memory != QOR_SUCCESS) {
        QOR_OP_INFO("Initialize memory failed");
        return memory;
    }
    const std::size_t count = stationsInUse();
    for (std::size_t i = 0; i < count; ++i) {
        if (const QOR_Result r = prepareStation(*this, *stations[i]); r != QOR_SUCCESS) return r;
    }

    // From the first grabber start on the ring is in use until Stop, and acquisitions wait.
    {
        std::lock_guard lock(frameMutex);
        acquisitionStopped = false;
    }
    acquisitionStarted = true;
    for (std::size_t i = 0; i < count; ++i) {
        Operator& op = *stations[i];
        if (const std::int32_t r = op.Op_Device_Start(); r != QOR_SUCCESS) {
            QOR_OP_ERROR("Start command {} failed:{}", op.m_station, r);
            return static_cast<QOR_Result>(r);
        }
    }
    // Acquisition 1, then 2, on every station: the same sequence that resumes a paused stream,
    // which stops a failing station's line output and grabber and returns its code.
    if (const QOR_Result r = continueStream(); r != QOR_SUCCESS) return r;

    if (const QOR_Result r = startCallbackThread(); r != QOR_SUCCESS) return r;

    for (std::size_t i = 0; i < count; ++i) {
        QOR_OP_INFO("start device station:{} successfully.", stations[i]->m_station);
    }
    QOR_OP_INFO("START");
    return QOR_SUCCESS;
}

QOR_Result QorZELTCamera_p::stopAcquisition() {
    if (stations.empty()) return QOR_NOT_OPEN;
    QOR_OP_INFO("stop command");

    // The callback thread ends after its current round; its acquisition returns 1 from now on.
    // Every acquisition waiting now returns 1, and until the next start an acquisition takes
    // only a slot already complete, else returns 1 at once.
    requestCallbackThreadStop();
    {
        std::lock_guard lock(frameMutex);
        acquisitionStopped = true;
        ++stopGeneration;
    }
    frameReady.notify_all();

    // Acquisition 2, the settling wait, acquisition 1, last station to first: the sequence
    // that pauses the stream. Its code is the last failure so far.
    QOR_Result result = pauseStream();

    const std::size_t count = stationsInUse();
    for (std::size_t i = count; i-- > 0;) {
        Operator& op = *stations[i];
        const QOR_Result r = stopStation(*this, op);
        if (r != QOR_SUCCESS) {
            QOR_OP_ERROR("stop device station:{} fail:{}.", op.m_station, static_cast<int>(r));
            result = r;
        } else {
            QOR_OP_INFO("stop device station:{} successfully.", op.m_station);
        }
    }

    // No lock is held here: the thread may be inside a user callback that needs one.
    joinCallbackThread();
    acquisitionStarted = false;
    QOR_OP_INFO("STOP");
    return result;
}

QOR_Result QorZELTCamera::QorZELT_Cmd_Start() {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return impl->startAcquisition();
    });
}

QOR_Result QorZELTCamera::QorZELT_Cmd_Stop() {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return impl->stopAcquisition();
    });
}
