// Acquisition and trigger commands of the camera: each converts the application's unit into the
// camera's register count once and hands it to every station's trigger accessor, in the common
// setter shape (no station 26; info line; first failing station ends the loop with its code).
#include <cmath>
#include <cstdint>

#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_api_guard.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

// Line periods are counted in ticks of 5 ns: 200000 ticks per line at 1 kHz.
constexpr float kTicksPerLineAtOneKilohertz = 200000.0F;
// 2^63: the first magnitude a signed 64-bit integer cannot hold.
constexpr float kInt64Limit = 9223372036854775808.0F;

// A line rate in kHz as a line period count: 200000 / |rate| in single precision, truncated
// toward zero to 64 bits, of which the low 32 bits are passed on. A quotient that is not finite
// (rate 0, NaN) or does not fit 64 bits gives 0, so the conversion itself can never overflow.
std::int32_t linePeriodCount(float kHz) noexcept {
    const float quotient = kTicksPerLineAtOneKilohertz / std::fabs(kHz);
    if (!std::isfinite(quotient) || std::fabs(quotient) >= kInt64Limit) return 0;
    const auto count = static_cast<std::int64_t>(quotient);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Set_Acq_Intern_TrigPeriod(float kHz, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Acq_Intern_TrigPeriod:{}",
            "Station:{}, Set_Acq_Intern_TrigPeriod({}) error, ret:{}", linePeriodCount,
            [timeoutMs](Operator& station, std::int32_t count) {
                return station.Op_QorZELT_Set_Acq_Intern_TrigPeriod(count, timeoutMs);
            },
            kHz);
    });
}
