// The station's correction registers: gamma and pixel-correction enables, the global digital
// gain, the per-sensor offsets and gains of its analogue front ends (AFEs), and the camera flash
// commands that save or delete groups of settings in the camera's non-volatile memory.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_clock.h"
#include "base/qor_zelt_numeric.h"
#include "registers/qor_zelt_register_type.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kGammaEnableRegister = 0x01040028;
constexpr std::uint32_t kGlobalDigitalGainRegister = 0x01040040;
constexpr std::uint32_t kPixelCorrectEnableRegister = 0x01040060;

// Front end a has its registers from kAfeBase + kAfeStride * a.
constexpr std::uint32_t kAfeBase = 0x02000000;
constexpr std::uint32_t kAfeStride = 0x1000;
// Whole-step AFEs (device type digit 0 = 2): one offset and one gain register per channel.
constexpr std::uint32_t kWholeStepOffset = 0x4;
constexpr std::uint32_t kWholeStepGain = 0xD;
// Quarter-step AFEs: sign and magnitude registers interleaved per channel, then the gains.
constexpr std::uint32_t kOffsetSign = 0x7;
constexpr std::uint32_t kOffsetMagnitude = 0x8;
constexpr std::uint32_t kQuarterStepGain = 0x19;

constexpr std::uint32_t kPerSensorTimeoutMs = 1000;

constexpr std::uint32_t kSaveDarkRegister = 0x03000024;
constexpr std::uint32_t kDeleteDarkRegister = 0x03000028;
constexpr std::uint32_t kSaveWhiteRegister = 0x0300002C;
constexpr std::uint32_t kDeleteWhiteRegister = 0x03000030;
constexpr std::uint32_t kSavePixelRegister = 0x03000034;  // also triggers the flat-field save
constexpr std::uint32_t kDeletePixelRegister = 0x03000038;
constexpr std::uint32_t kSaveDeviceControlRegister = 0x0300003C;
constexpr std::uint32_t kDeleteDeviceControlRegister = 0x03000040;
constexpr std::uint32_t kSegmentSaveStageRegister = 0x03000044;
constexpr std::uint32_t kFlatFieldStatusRegister = 0x03000400;

constexpr std::uint32_t kFlashStart = 1;
constexpr std::uint32_t kFlashDone = 0;
constexpr std::uint32_t kFlashFailed = 2;
constexpr std::uint32_t kFlatFieldDone = 1;
constexpr std::uint32_t kFlatFieldFailed = 2;

// The camera needs this long after a command before its status means anything; the time-out
// counts from after it.
constexpr std::int64_t kCommandSettleMs = 200;
constexpr auto kCommandSettle = std::chrono::milliseconds(kCommandSettleMs);
constexpr auto kSavePollPause = 10ms;
constexpr auto kNoPause = 0ms;
constexpr auto kFlatFieldSettle = 2s;
constexpr auto kFlatFieldPollPause = 100ms;

// ---- Register encodings ------------------------------------------------------------------------

using qorzelt::lowWord;
using qorzelt::truncToInt64;
using qorzelt::wholePart;

// Unsigned fixed point with 4 fraction bits.
std::uint32_t globalGainWord(double gain) noexcept {
    return lowWord(truncToInt64(gain * 16.0));
}

struct QuarterStepOffset {
    std::uint32_t sign;       // 1 for a negative offset
    std::uint32_t magnitude;  // quarter steps
};

// d = trunc(offset x 4) as a signed 32-bit value; a negative d is sent as sign 1 and its
// magnitude 256 - (d & 0xFF), which is |d| for d down to -255.
QuarterStepOffset quarterStepOffset(float offset) noexcept {
    const auto d = static_cast<std::int32_t>(lowWord(truncToInt64(double{offset} * 4.0)));
    const std::uint32_t low = static_cast<std::uint32_t>(d) & 0xFFu;
    if (d >= 0) return {0, low};
    return {1, 256u - low};
}

// u2.6 in 8 bits: gain x 64 in single precision, rounded up when its fraction is above one half
// (exactly one half rounds down), low 8 bits (gains of 4.0 and more wrap).
std::uint32_t quarterStepGainWord(float gain) noexcept {
    const float steps = gain * 64.0f;
    const std::optional<std::int64_t> whole = wholePart(steps);
    if (!whole) return 0;
    const bool roundUp = double{steps} - static_cast<double>(*whole) > 0.5;
    return lowWord(*whole + (roundUp ? 1 : 0)) & 0xFFu;
}

// ---- Per-sensor layout ---------------------------------------------------------------------

struct SensorLayout {
    std::int32_t entries = 0;   // sensors of the station, at most the array's 36
    std::int32_t afes = 0;      // front ends of the device type
    std::int32_t channels = 0;  // per front end
    // With a HOST_INIT mask, the front ends below this one are in use; without, every entry is
    // (and one past the front ends fails their range check).
    std::optional<std::int32_t> afesInUse;
    bool wholeStep = false;  // device type digit 0 = 2
};

std::optional<std::int32_t> afesInUseOf(qorzelt::DeviceTypeCode type,
                                        std::int32_t station) noexcept {
    std::int32_t mask = 0;
    if (!qorzelt::manager_get_host_init_value(type, station, mask)) return std::nullopt;
    // The mask marks the front ends without sensors; those below its lowest set bit are in use.
    return mask <= 0 ? 0 : std::countr_zero(static_cast<std::uint32_t>(mask));
}

SensorLayout sensorLayoutOf(qorzelt::DeviceTypeCode type, std::int32_t station) noexcept {
    SensorLayout layout;
    qorzelt::manager_get_sensor_num(type, layout.entries);
    qorzelt::manager_get_afe_num(type, layout.afes);
    qorzelt::manager_get_channel_num(type, layout.channels);
    layout.entries = std::clamp<std::int32_t>(layout.entries, 0,
                                              static_cast<std::int32_t>(Operator::kSensorEntryCount));
    layout.afesInUse = afesInUseOf(type, station);
    layout.wholeStep = qorzelt::hasSubType2(type);
    return layout;
}

bool addressable(const SensorLayout& layout, std::int32_t afe, std::uint32_t channel) noexcept {
    return afe >= 0 && afe < layout.afes && channel < static_cast<std::uint32_t>(layout.channels);
}

// visit(entry, afe, channel) for every entry whose front end is in use, in entry order, until
// visit returns false; whether every visit returned true.
template <typename Visit>
bool forEachSensorInUse(const SensorLayout& layout, Visit&& visit) {
    if (layout.channels <= 0) return true;
    for (std::int32_t j = 0; j < layout.entries; ++j) {
        const std::int32_t afe = j / layout.channels;
        if (layout.afesInUse && afe >= *layout.afesInUse) continue;
        if (!visit(static_cast<std::size_t>(j), afe,
                   static_cast<std::uint32_t>(j % layout.channels))) {
            return false;
        }
    }
    return true;
}

std::uint32_t afeRegister(std::int32_t afe, std::uint32_t first, std::uint32_t channel,
                          std::uint32_t step = 1) noexcept {
    return kAfeBase + kAfeStride * static_cast<std::uint32_t>(afe) + first + step * channel;
}

std::uint32_t gainRegister(const SensorLayout& layout, std::int32_t afe,
                           std::uint32_t channel) noexcept {
    return afeRegister(afe, layout.wholeStep ? kWholeStepGain : kQuarterStepGain, channel);
}

// ---- Fixed registers -----------------------------------------------------------------------

QOR_Result writeEnable(Operator& station, std::uint32_t address, std::int32_t enable,
                       std::int32_t& cacheSlot, std::uint32_t timeoutMs) noexcept {
    const QOR_Result r = station.WriteRegisterIfOpen(
        address, static_cast<std::uint32_t>(enable) & 1u, timeoutMs);
    if (r == QOR_SUCCESS) cacheSlot = enable;
    return r;
}

QOR_Result readEnable(Operator& station, std::uint32_t address, std::int32_t& enable,
                      std::uint32_t timeoutMs) noexcept {
    std::uint32_t word = 0;
    const QOR_Result r = station.ReadRegisterIfOpen(address, word, timeoutMs);
    if (r == QOR_SUCCESS) enable = static_cast<std::int32_t>(word & 1u);
    return r;
}

// ---- Flash commands ------------------------------------------------------------------------

// Reads the status register until finished(status) holds for a successful read, pausing between
// reads, or until (timeout - 200) whole milliseconds have passed since the start (a signed
// limit: a time-out below 200 ms ends after the first read). Only a successful read gives a
// status, so a camera that never answers runs into the time-out. The status it finished on, or
// nothing at the time-out.
template <typename Finished>
std::optional<std::uint32_t> pollStatus(Operator& station, std::uint32_t address,
                                        std::chrono::milliseconds pause, std::uint32_t timeoutMs,
                                        Finished&& finished) {
    const std::int64_t startNs = qorzelt::nowNs();
    const std::int64_t limitMs = static_cast<std::int64_t>(timeoutMs) - kCommandSettleMs;
    for (;;) {
        std::uint32_t status = 0;
        if (station.ReadRegister(address, status, timeoutMs) == QOR_SUCCESS && finished(status)) {
            return status;
        }
        if ((qorzelt::nowNs() - startNs) / 1'000'000 >= limitMs) return std::nullopt;
        if (pause > kNoPause) qorzelt::sleepFor(pause);
    }
}

// One command on its register: 1 written (its result does not matter: a camera that did not get
// it never reports done), the settling pause, then the status until done or failed.
std::optional<std::uint32_t> runCommand(Operator& station, std::uint32_t address,
                                        std::chrono::milliseconds pause,
                                        std::uint32_t timeoutMs) {
    static_cast<void>(station.WriteRegister(address, kFlashStart, timeoutMs));
    qorzelt::sleepFor(kCommandSettle);
    return pollStatus(station, address, pause, timeoutMs, [](std::uint32_t status) {
        return status == kFlashDone || status == kFlashFailed;
    });
}

QOR_Result flashCommand(Operator& station, std::uint32_t address,
                        std::chrono::milliseconds pause, std::uint32_t timeoutMs) noexcept {
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    const std::optional<std::uint32_t> status = runCommand(station, address, pause, timeoutMs);
    if (!status) return QOR_CORRECT_TIMEOUT;
    return *status == kFlashDone ? QOR_SUCCESS : QOR_FAILED;
}

}  // namespace

// ---- Fixed registers -----------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Set_Gamma_Enable(std::int32_t enable,
                                                 std::uint32_t timeoutMs) noexcept {
    return writeEnable(*this, kGammaEnableRegister, enable, m_param.m_gammaEnable, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Gamma_Enable(std::int32_t& enable,
                                                 std::uint32_t timeoutMs) noexcept {
    return readEnable(*this, kGammaEnableRegister, enable, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Pix_Correct_Enable(std::int32_t enable,
                                                       std::uint32_t timeoutMs) noexcept {
    return writeEnable(*this, kPixelCorrectEnableRegister, enable, m_param.m_pixelCorrectEnable,
                       timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Pix_Correct_Enable(std::int32_t& enable,
                                                       std::uint32_t timeoutMs) noexcept {
    return readEnable(*this, kPixelCorrectEnableRegister, enable, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Global_User_DGain(double gain,
                                                      std::uint32_t timeoutMs) noexcept {
    const QOR_Result r =
        WriteRegisterIfOpen(kGlobalDigitalGainRegister, globalGainWord(gain), timeoutMs);
    if (r == QOR_SUCCESS) m_param.m_userDigitalGain = gain;
    return r;
}

QOR_Result Operator::Op_QorZELT_Get_Global_User_DGain(double& gain,
                                                      std::uint32_t timeoutMs) noexcept {
    std::uint32_t word = 0;
    const QOR_Result r = ReadRegisterIfOpen(kGlobalDigitalGainRegister, word, timeoutMs);
    if (r == QOR_SUCCESS) gain = word * 0.0625;
    return r;
}

// ---- Per-sensor offsets and gains ----------------------------------------------------------

std::int32_t Operator::SensorAfesInUse() const noexcept {
    const SensorLayout layout = sensorLayoutOf(m_deviceType, m_station);
    return layout.afesInUse.value_or(layout.afes);
}

QOR_Result Operator::Op_Set_AFE_Offset(std::int32_t afe, std::uint32_t channel,
                                       float offset) noexcept {
    const SensorLayout layout = sensorLayoutOf(m_deviceType, m_station);
    if (!addressable(layout, afe, channel)) return QOR_AFE_OUT_OF_RANGE;
    const auto write = [&](std::uint32_t address, std::uint32_t value) {
        return WriteRegister(address, value, kPerSensorTimeoutMs) == QOR_SUCCESS;
    };
    if (layout.wholeStep) {
        const std::uint32_t word = lowWord(truncToInt64(double{offset})) & 0x3Fu;
        return write(afeRegister(afe, kWholeStepOffset, channel), word) ? QOR_SUCCESS
                                                                         : QOR_FAILED;
    }
    const QuarterStepOffset encoded = quarterStepOffset(offset);
    if (!write(afeRegister(afe, kOffsetSign, channel, 2), encoded.sign) ||
        !write(afeRegister(afe, kOffsetMagnitude, channel, 2), encoded.magnitude)) {
        return QOR_FAILED;
    }
    return QOR_SUCCESS;
}

QOR_Result Operator::Op_QorZELT_Get_Sensor_Offset(std::int32_t afe, std::uint32_t channel,
                                                  float& offset) noexcept {
    const SensorLayout layout = sensorLayoutOf(m_deviceType, m_station);
    if (!addressable(layout, afe, channel)) return QOR_AFE_OUT_OF_RANGE;
    const auto read = [&](std::uint32_t address, std::uint32_t& word) {
        return ReadRegister(address, word, kPerSensorTimeoutMs) == QOR_SUCCESS;
    };
    if (layout.wholeStep) {
        std::uint32_t word = 0;
        if (!read(afeRegister(afe, kWholeStepOffset, channel), word)) return QOR_FAILED;
        offset = static_cast<float>(word & 0x3Fu);
        return QOR_SUCCESS;
    }
    std::uint32_t sign = 0;
    std::uint32_t magnitude = 0;
    if (!read(afeRegister(afe, kOffsetSign, channel, 2), sign) ||
        !read(afeRegister(afe, kOffsetMagnitude, channel, 2), magnitude)) {
        return QOR_FAILED;
    }
    if (sign > 1) return QOR_AFE_OUT_OF_RANGE;
    // A negative offset was sent as its magnitude, so it reads back as the same magnitude.
    const float quarterSteps = static_cast<float>(magnitude & 0xFFu) * 0.25f;
    offset = sign == 0 ? quarterSteps : -quarterSteps;
    return QOR_SUCCESS;
}

bool Operator::Op_QorZELT_Set_Sensor_Offset(const SensorValues& values) noexcept {
    const SensorLayout layout = sensorLayoutOf(m_deviceType, m_station);
    return forEachSensorInUse(layout, [&](std::size_t j, std::int32_t afe, std::uint32_t c) {
        return Op_Set_AFE_Offset(afe, c, values[j]) == QOR_SUCCESS;
    });
}

bool Operator::Op_QorZELT_Set_Sensor_Dgain(const SensorValues& values) noexcept {
    const SensorLayout layout = sensorLayoutOf(m_deviceType, m_station);
    return forEachSensorInUse(layout, [&](std::size_t j, std::int32_t afe, std::uint32_t c) {
        const float gain = values[j];
        if (!addressable(layout, afe, c) || gain < 0.0f) return false;
        const std::uint32_t word = layout.wholeStep ? lowWord(truncToInt64(double{gain}))
                                                    : quarterStepGainWord(gain);
        return WriteRegister(gainRegister(layout, afe, c), word, kPerSensorTimeoutMs) ==
               QOR_SUCCESS;
    });
}

bool Operator::Op_QorZELT_Get_Sensor_Dgain(SensorValues& values) noexcept {
    values.fill(0.0f);
    const SensorLayout layout = sensorLayoutOf(m_deviceType, m_station);
    return forEachSensorInUse(layout, [&](std::size_t j, std::int32_t afe, std::uint32_t c) {
        std::uint32_t word = 0;
        if (!addressable(layout, afe, c) ||
            ReadRegister(gainRegister(layout, afe, c), word, kPerSensorTimeoutMs) != QOR_SUCCESS) {
            return false;
        }
        values[j] = layout.wholeStep ? static_cast<float>(word & 0x7Fu)
                                     : static_cast<float>(word) / 64.0f;
        return true;
    });
}

// ---- Flash commands ------------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Save_DarkCorrect_Param(std::uint32_t timeoutMs) noexcept {
    return flashCommand(*this, kSaveDarkRegister, kSavePollPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Delete_DarkCorrect_Param(std::uint32_t timeoutMs) noexcept {
    return flashCommand(*this, kDeleteDarkRegister, kNoPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Save_WhiteCorrect_Param(std::uint32_t timeoutMs) noexcept {
    return flashCommand(*this, kSaveWhiteRegister, kSavePollPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Delete_WhiteCorrect_Param(std::uint32_t timeoutMs) noexcept {
    return flashCommand(*this, kDeleteWhiteRegister, kNoPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Save_PixelCorrect_Param(std::uint32_t timeoutMs) noexcept {
    return flashCommand(*this, kSavePixelRegister, kSavePollPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Delete_PixelCorrect_Param(std::uint32_t timeoutMs) noexcept {
    return flashCommand(*this, kDeletePixelRegister, kNoPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Save_DeviceControl_Param(std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    // Segmented devices first save their segment settings; a failure there is not reported, the
    // device-control save follows all the same.
    if (qorzelt::isSegmentedDeviceType(m_deviceType) &&
        !runCommand(*this, kSegmentSaveStageRegister, kSavePollPause, timeoutMs)) {
        return QOR_CORRECT_TIMEOUT;
    }
    return flashCommand(*this, kSaveDeviceControlRegister, kSavePollPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Delete_DeviceControl_Param(std::uint32_t timeoutMs) noexcept {
    return flashCommand(*this, kDeleteDeviceControlRegister, kNoPause, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Save_FlatfieldCorrect_Param(std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    static_cast<void>(WriteRegister(kFlatFieldStatusRegister, 0, timeoutMs));
    static_cast<void>(WriteRegister(kSavePixelRegister, kFlashStart, timeoutMs));
    qorzelt::sleepFor(kFlatFieldSettle);
    const std::optional<std::uint32_t> status =
        pollStatus(*this, kFlatFieldStatusRegister, kFlatFieldPollPause, timeoutMs,
                   [](std::uint32_t s) { return s == kFlatFieldDone || s == kFlatFieldFailed; });
    if (!status) return QOR_CORRECT_TIMEOUT;
    if (*status == kFlatFieldFailed) return QOR_FAILED;
    static_cast<void>(WriteRegister(kFlatFieldStatusRegister, 0, timeoutMs));
    return QOR_SUCCESS;
}
