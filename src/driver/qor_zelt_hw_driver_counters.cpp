// The station's image-counter clear and its free-running clock, as a tick count and as text.
#include <fmt/format.h>

#include "driver/qor_zelt_hw_driver.h"

namespace qorzelt {

std::string deviceClockText(std::uint64_t ticks) {
    constexpr std::uint64_t kTicksPerMicrosecond = 200;
    constexpr std::uint64_t kTicksPerHour = 720'000'000'000;
    constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;
    constexpr std::uint64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
    constexpr std::uint64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;

    const std::uint64_t us = ticks / kTicksPerMicrosecond;
    return fmt::format("{}:{}:{}.{:06}", ticks / kTicksPerHour,
                       (us % kMicrosecondsPerHour) / kMicrosecondsPerMinute,
                       (us % kMicrosecondsPerMinute) / kMicrosecondsPerSecond,
                       us % kMicrosecondsPerSecond);
}

}  // namespace qorzelt

QOR_Result Operator::Op_QorZELT_Cmd_Clear_ImageCounters(std::uint32_t timeoutMs) {
    return WriteRegisterIfOpen(qorzelt::kImageCounterClearRegister, 1, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Device_RTC(std::uint64_t& clock, std::uint32_t timeoutMs) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // Two transactions without a lock between them, as the camera offers no latch: a carry
    // between the two reads is not guarded against.
    if (const QOR_Result r = ReadRegisterIfOpen(qorzelt::kClockLowRegister, low, timeoutMs);
        r != QOR_SUCCESS) {
        return r;
    }
    if (const QOR_Result r = ReadRegisterIfOpen(qorzelt::kClockHighRegister, high, timeoutMs);
        r != QOR_SUCCESS) {
        return r;
    }
    clock = std::uint64_t{high} << 32 | low;
    return QOR_SUCCESS;
}

QOR_Result Operator::Op_QorZELT_Get_Device_RTC_Str(std::string& text, std::uint32_t timeoutMs) {
    std::uint64_t ticks = 0;
    if (const QOR_Result r = Op_QorZELT_Get_Device_RTC(ticks, timeoutMs); r != QOR_SUCCESS) {
        return r;
    }
    text = qorzelt::deviceClockText(ticks);
    return QOR_SUCCESS;
}
