// Pause and resume of the line triggers of every station while the frame grabbers keep running:
// acquisition 2 is switched off before acquisition 1 and on after it, and after acquisition 2 the
// camera is given 70 line periods to finish the lines already under way.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_camera_registers.h"

namespace {

using qorzelt::reg::kAcq2EnableRegister;
constexpr std::int32_t kAcquisition1 = 1;
constexpr std::int32_t kAcquisition2 = 2;

// 70 periods of a line of periodTicks 5 ns ticks, in whole milliseconds and at least 1. Computed
// in single precision, so a period of 340000 gives 118 ms.
std::chrono::milliseconds settlingTime(std::uint32_t periodTicks) {
    const float linesPerMs = 200000.0f / static_cast<float>(periodTicks);  // inf for 0
    const float ms = (1.0f / linesPerMs) * 70.0f;
    return std::chrono::milliseconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(ms)));
}

// Stops one acquisition on every station, last to first; the code of the last failure, or 0.
QOR_Result stopOnAll(QorZELTCamera_p& camera, std::size_t count, std::int32_t acquisition) {
    QOR_Result result = QOR_SUCCESS;
    for (std::size_t i = count; i-- > 0;) {
        Operator& op = *camera.stations[i];
        const QOR_Result r = op.Op_Stop_DeviceAcquisition(acquisition);
        if (r != QOR_SUCCESS) {
            QOR_OP_ERROR("stop acquisition{} station:{} fail:{}.", acquisition, op.m_station,
                         static_cast<int>(r));
            result = r;
        } else {
            QOR_OP_INFO("stop acquisition{} station:{} successfully.", acquisition, op.m_station);
        }
    }
    return result;
}

// Starts one acquisition on every station in list order. A station that fails has its line
// output and grab stopped, so it delivers nothing half-started; its code is returned at once.
QOR_Result startOnAll(QorZELTCamera_p& camera, std::size_t count, std::int32_t acquisition) {
    for (std::size_t i = 0; i < count; ++i) {
        Operator& op = *camera.stations[i];
        const QOR_Result r = op.Op_QorZELT_Start_DeviceAcquisition(acquisition);
        if (r == QOR_SUCCESS) continue;
        if (op.mTransLayerType == qorzelt::kTransLayerGigE) {
            CamDevExecuteCommand(op.m_hCamera, "AcquisitionStop");
        }
        FgStopGrab(op.m_hBoard);
        QOR_OP_ERROR("Device acquisition{} {} failed:{}", acquisition, op.m_station,
                     static_cast<int>(r));
        return r;
    }
    return QOR_SUCCESS;
}

}  // namespace

QOR_Result QorZELTCamera_p::pauseStream() {
    const std::size_t count = stationsInUse();
    if (count == 0) return QOR_NOT_OPEN;  // no first station to time the wait by

    QOR_Result result = QOR_SUCCESS;
    if (const QOR_Result r = stopOnAll(*this, count, kAcquisition2); r != QOR_SUCCESS) result = r;

    // Lines of acquisition 2 may still be under way unless the first station shows it off.
    Operator& first = *stations.front();
    std::uint32_t acq2Enable = 0;
    const bool readOk = first.ReadRegister(kAcq2EnableRegister, acq2Enable,
                                           qorzelt::kInternalSerialTimeoutMs) == QOR_SUCCESS;
    const bool acq2Off = first.m_isOpen && readOk && acq2Enable != 1;
    if (!acq2Off) qorzelt::sleepFor(settlingTime(first.m_param.m_acqInternTrigPeriod));

    if (const QOR_Result r = stopOnAll(*this, count, kAcquisition1); r != QOR_SUCCESS) result = r;
    return result;
}

QOR_Result QorZELTCamera_p::continueStream() {
    const std::size_t count = stationsInUse();
    if (count == 0) return QOR_NOT_OPEN;
    if (const QOR_Result r = startOnAll(*this, count, kAcquisition1); r != QOR_SUCCESS) return r;
    return startOnAll(*this, count, kAcquisition2);
}
