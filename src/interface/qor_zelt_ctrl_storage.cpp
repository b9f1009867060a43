// Parameter storage in the camera's flash (save and delete of the dark, white and pixel
// correction data and of the device control parameters), and the two read-outs of the running
// acquisition: link bandwidth and measured line rate.
//
// A storage command asks every station in list order through its flash command, in the common
// setter shape without a caller value: info line of the bare name, the first failing station
// ends the loop with its code. They block for at least the flash command's first wait per
// station and do not stop acquisition.
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_link_rate.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_type.h"

namespace {

using FlashCommand = QOR_Result (Operator::*)(std::uint32_t timeoutMs) noexcept;

// On cameras with the flat-field function the pixel-correction registers hold the flat-field
// coefficients, so the pixel-correction data may not be saved or deleted there.
enum class OnFlatField { Allowed, Refused };

QOR_Result runOnEveryStation(QorZELTCamera_p* impl, qorzelt::shapes::InfoLiteral<> info,
                             qorzelt::shapes::StationErrorLiteral<> error, FlashCommand command,
                             std::uint32_t timeoutMs, OnFlatField flatField) {
    if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
    if (flatField == OnFlatField::Refused && qorzelt::flatFieldCamera(*impl)) {
        return QOR_FUNCTION_UNSUPPORTED;
    }
    return qorzelt::shapes::setEveryStation(
        impl->stations, info, error, qorzelt::shapes::asGiven,
        [&](Operator& station, const auto&) { return (station.*command)(timeoutMs); });
}

// The first station, when it is open; null otherwise.
const Operator* openFirstStation(const QorZELTCamera_p* impl) noexcept {
    if (impl == nullptr || impl->stations.empty()) return nullptr;
    const Operator& first = *impl->stations.front();
    return first.m_isOpen ? &first : nullptr;
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Save_DarkCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Save_DarkCorrect_Param",
                                 "Station:{}, Save_DarkCorrect_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Save_DarkCorrect_Param, timeoutMs,
                                 OnFlatField::Allowed);
    });
}

QOR_Result QorZELTCamera::QorZELT_Delete_DarkCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Delete_DarkCorrect_Param",
                                 "Station:{}, Delete_DarkCorrect_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Delete_DarkCorrect_Param, timeoutMs,
                                 OnFlatField::Allowed);
    });
}

QOR_Result QorZELTCamera::QorZELT_Save_WhiteCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Save_WhiteCorrect_Param",
                                 "Station:{}, Save_WhiteCorrect_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Save_WhiteCorrect_Param, timeoutMs,
                                 OnFlatField::Allowed);
    });
}

QOR_Result QorZELTCamera::QorZELT_Delete_WhiteCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Delete_WhiteCorrect_Param",
                                 "Station:{}, Delete_WhiteCorrect_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Delete_WhiteCorrect_Param, timeoutMs,
                                 OnFlatField::Allowed);
    });
}

QOR_Result QorZELTCamera::QorZELT_Save_PixelCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Save_PixelCorrect_Param",
                                 "Station:{}, Save_PixelCorrect_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Save_PixelCorrect_Param, timeoutMs,
                                 OnFlatField::Refused);
    });
}

QOR_Result QorZELTCamera::QorZELT_Delete_PixelCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Delete_PixelCorrect_Param",
                                 "Station:{}, Delete_PixelCorrect_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Delete_PixelCorrect_Param, timeoutMs,
                                 OnFlatField::Refused);
    });
}

QOR_Result QorZELTCamera::QorZELT_Save_DeviceControl_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Save_DeviceControl_Param",
                                 "Station:{}, Save_DeviceControl_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Save_DeviceControl_Param, timeoutMs,
                                 OnFlatField::Allowed);
    });
}

QOR_Result QorZELTCamera::QorZELT_Delete_DeviceControl_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return runOnEveryStation(impl, "Delete_DeviceControl_Param",
                                 "Station:{}, Delete_DeviceControl_Param() error, ret:{}",
                                 &Operator::Op_QorZELT_Delete_DeviceControl_Param, timeoutMs,
                                 OnFlatField::Allowed);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_BandWidth(double* megabits, std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        const Operator* first = openFirstStation(impl);
        if (first == nullptr) return QOR_NOT_OPEN;
        if (megabits == nullptr) return QOR_INVALID_ARGUMENT;
        const std::uint32_t ports =
            first->m_registerManager ? first->m_registerManager->getAddress(qorzelt::kKeyNetworkPorts)
                                     : 0;
        *megabits = qorzelt::linkDataRate(first->m_rowPitch, first->m_lineRate.load(),
                                          static_cast<std::int32_t>(ports));
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_AcquisitionRate(double* linesPerSecond,
                                                      std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        const Operator* first = openFirstStation(impl);
        if (first == nullptr) return QOR_NOT_OPEN;
        if (linesPerSecond == nullptr) return QOR_INVALID_ARGUMENT;
        *linesPerSecond = first->m_lineRate.load();
        return QOR_SUCCESS;
    });
}
