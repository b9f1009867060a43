// The station's light timing: single window writes, the LED trigger mode with its light mask,
// the program that lays out every light and trigger window of a line, the longest exposure that
// fits a light phase, and the exposures read back from the windows.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>
#include <span>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_keys.h"
#include "driver/qor_zelt_camera_registers.h"

namespace {

using qorzelt::kInternalSerialTimeoutMs;

using qorzelt::reg::kLinePeriodRegister;
constexpr std::uint32_t kTimingCycleRegister = 0x01020100;
using qorzelt::reg::kStrobeRegister;

// Light block k: start at +4, end at +8 of its 16-byte block; trigger output n: start, end.
constexpr std::int32_t kLightBlocks = 12;
constexpr std::int32_t kTriggerOutputs = 6;
constexpr std::uint32_t lightStartRegister(std::uint32_t k) { return 0x01020104 + 0x10 * k; }
constexpr std::uint32_t lightEndRegister(std::uint32_t k) { return 0x01020108 + 0x10 * k; }
constexpr std::uint32_t triggerStartRegister(std::uint32_t n) { return 0x01020200 + 8 * n; }
constexpr std::uint32_t triggerEndRegister(std::uint32_t n) { return 0x01020204 + 8 * n; }

// The program drives light channels and trigger outputs 0 to 3, pairing channel n with output n.
constexpr std::size_t kProgrammedChannels = 4;

constexpr std::uint32_t kTicksPerMillisecond = 200'000;
// Segmented devices: trigger outputs end this far before their phase end, and begin at least
// kSegmentTriggerLead before it (or two ticks into a long enough exposure).
constexpr std::uint32_t kSegmentTriggerTail = 301;
constexpr std::uint32_t kSegmentTriggerLead = 601;
constexpr std::uint32_t kSegmentLongExposure = 603;
constexpr float kExposureMarginUs = 0.1f;
constexpr float kSegmentExposureMarginUs = 6.0f;

struct Window {
    std::uint32_t start = 1;
    std::uint32_t end = 1;
};

// What one lit channel gets: the trigger window of its output and its light window.
struct ChannelWindows {
    Window trigger;
    Window light;
};

// The windows of the channels a mode lights, in ascending channel order, and the number the
// timing cycle must be a multiple of (its phase count).
struct LineLayout {
    std::array<ChannelWindows, 3> rows{};
    std::size_t rowCount = 0;
    std::uint32_t cycleMultiple = 1;
};

// Everything the layout is computed from, all unsigned 32-bit (arithmetic wraps as the FPGA's).
struct LayoutInputs {
    std::int32_t mode = 0;
    std::uint32_t period = 0;           // usable line period P
    std::uint32_t minLineWindow = 0;    // M: the minimum line width + 1
    std::uint32_t triggerWidth = 0;
    std::array<std::uint32_t, 3> exposures{};
    bool segmented = false;
};

// A cached exposure cut to the phase (one tick short of it at most) and to the cap.
std::uint32_t fitExposure(std::uint32_t exposure, std::uint32_t phase, std::uint32_t cap) {
    return std::min(exposure < phase ? exposure : phase - 1, cap);
}

// The windows of a channel lit in the phase that ends at phaseEnd.
ChannelWindows phaseWindows(const LayoutInputs& in, std::uint32_t phaseEnd,
                            std::uint32_t exposure) {
    ChannelWindows w{{phaseEnd - in.triggerWidth, phaseEnd}, {phaseEnd - exposure, phaseEnd}};
    if (in.segmented) {
        w.trigger.start = exposure >= kSegmentLongExposure ? phaseEnd - exposure + 2
                                                           : phaseEnd - kSegmentTriggerLead;
        w.trigger.end = phaseEnd - kSegmentTriggerTail;
    }
    return w;
}

// Modes 3 and 7: `phases` equal phases, the k-th channel lit at the end of phase k.
LineLayout phasedLayout(const LayoutInputs& in, std::uint32_t phases) {
    LineLayout layout;
    const std::uint32_t phase = std::max(in.period / phases, in.minLineWindow / phases);
    for (std::uint32_t k = 0; k < phases; ++k) {
        const std::uint32_t exposure = fitExposure(in.exposures[k], phase, in.period / phases);
        layout.rows[k] = phaseWindows(in, (k + 1) * phase, exposure);
    }
    layout.rowCount = phases;
    layout.cycleMultiple = phases;
    return layout;
}

LineLayout lineLayout(const LayoutInputs& in) {
    // Modes 1 and 4 light in one phase as long as the line, kept even.
    const std::uint32_t line = std::max(in.period, in.minLineWindow) & ~std::uint32_t{1};
    LineLayout layout;
    switch (in.mode) {
        case LedSelection::kSingleBrightness: {
            // Both channels share the one phase; only the first drives its trigger output.
            layout.rows[0] = phaseWindows(in, line, fitExposure(in.exposures[0], line, in.period));
            const std::uint32_t second = fitExposure(in.exposures[1], line, in.period);
            layout.rows[1] = {Window{}, {line - second, line}};
            layout.rowCount = 2;
            break;
        }
        case LedSelection::kBacklightOnly:
            layout.rows[0] = phaseWindows(in, line, fitExposure(in.exposures[2], line, in.period));
            layout.rowCount = 1;
            break;
        case LedSelection::kSeparateTimedFlashing:
            return phasedLayout(in, 2);
        case LedSelection::kTripleIndependent:
            return phasedLayout(in, 3);
        default:
            break;  // no channel lit
    }
    return layout;
}

std::uint32_t mapValue(const Operator& station, std::string_view key) {
    return station.m_registerManager ? station.m_registerManager->getAddress(key) : 0;
}

std::uint32_t minLineWidth(const Operator& station) {
    return mapValue(station, qorzelt::dpiKey(qorzelt::DpiField::LineMinWidth,
                                             station.m_param.m_dpiIndex));
}

const LedSelection& ledSelectionOf(const Operator& station) {
    return station.m_camera->ledSelection;
}

// Line rate in lines per millisecond of a period count; a zero period counts as infinitely fast.
float lineRateKhz(std::uint32_t periodTicks) {
    return periodTicks == 0 ? std::numeric_limits<float>::infinity()
                            : static_cast<float>(kTicksPerMillisecond) /
                                  static_cast<float>(periodTicks);
}

// Reads light window `channel` and gives its length counted inclusively.
QOR_Result readExposure(Operator& station, std::int32_t channel, std::uint32_t& count,
                        std::uint32_t timeoutMs) {
    const auto block = static_cast<std::uint32_t>(channel);
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    QOR_Result result = station.ReadRegisterIfOpen(lightStartRegister(block), start, timeoutMs);
    if (result == QOR_SUCCESS) {
        result = station.ReadRegisterIfOpen(lightEndRegister(block), end, timeoutMs);
    }
    if (result == QOR_SUCCESS) count = end - start + 1;
    return result;
}

// Reads back the exposures of the channels, one count each, stopping at the first failure.
QOR_Result readExposures(Operator& station, std::span<const std::int32_t> channels,
                         std::span<std::uint32_t* const> counts, std::uint32_t timeoutMs) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const QOR_Result result = readExposure(station, channels[i], *counts[i], timeoutMs);
        if (result != QOR_SUCCESS) return result;
    }
    return QOR_SUCCESS;
}

void pulseStrobe(Operator& station) {
    // The strobe's own results are not looked at: the windows are written either way.
    (void)station.WriteRegister(kStrobeRegister, 1, kInternalSerialTimeoutMs);
    (void)station.WriteRegister(kStrobeRegister, 0, kInternalSerialTimeoutMs);
}

QOR_Result writeWindowRegister(Operator& station, std::int32_t n, std::int32_t count,
                               std::uint32_t (*address)(std::uint32_t), std::uint32_t value) {
    if (n < 0 || n >= count) return QOR_INVALID_ARGUMENT;
    return station.WriteRegisterIfOpen(address(static_cast<std::uint32_t>(n)), value,
                                       kInternalSerialTimeoutMs);
}

}  // namespace

QOR_Result Operator::Op_Set_LED_START(std::int32_t n, std::uint32_t value) noexcept {
    return writeWindowRegister(*this, n, kLightBlocks, lightStartRegister, value);
}

QOR_Result Operator::Op_Set_LED_END(std::int32_t n, std::uint32_t value) noexcept {
    return writeWindowRegister(*this, n, kLightBlocks, lightEndRegister, value);
}

QOR_Result Operator::Op_Set_TRIG_START(std::int32_t n, std::uint32_t value) noexcept {
    return writeWindowRegister(*this, n, kTriggerOutputs, triggerStartRegister, value);
}

QOR_Result Operator::Op_Set_TRIG_END(std::int32_t n, std::uint32_t value) noexcept {
    return writeWindowRegister(*this, n, kTriggerOutputs, triggerEndRegister, value);
}

QOR_Result Operator::Op_QorZELT_Set_LED_TriggerMode(std::int32_t mode,
                                                    std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    if (m_stateWord == qorzelt::kStationAcquiring) return QOR_ACQUISITION_RUNNING;
    m_param.m_ledTriggerMode = mode & 0x3F;

    // Mode 1 flashes one phase, whichever two channels are selected for it.
    const std::int32_t cached = m_param.m_ledTriggerMode;
    const std::int32_t mask =
        cached == LedSelection::kSingleBrightness ? 1 : ledSelectionOf(*this).maskOf(cached);
    const QOR_Result result =
        WriteRegister(LedSelection::kMaskRegister, static_cast<std::uint32_t>(mask), timeoutMs);
    pulseStrobe(*this);
    return result;
}

QOR_Result Operator::Op_QorZELT_GetEnable_Multi_Trig(std::int32_t& mode,
                                                     std::uint32_t timeoutMs) noexcept {
    std::uint32_t mask = 0;
    const QOR_Result result = ReadRegisterIfOpen(LedSelection::kMaskRegister, mask, timeoutMs);
    if (result != QOR_SUCCESS) return result;

    switch (std::popcount(mask)) {
        case 1:
            mode = mask == 1 ? LedSelection::kSingleBrightness : LedSelection::kBacklightOnly;
            break;
        case 2:
            mode = LedSelection::kSeparateTimedFlashing;
            break;
        case 3:
            mode = LedSelection::kTripleIndependent;
            break;
        default:
            QOR_OP_ERROR("LED MODE ERROR:{}", mask);
            mode = static_cast<std::int32_t>(mask);
            break;
    }
    return QOR_SUCCESS;
}

QOR_Result Operator::ProgramLedTiming() noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;

    LayoutInputs in;
    const std::uint32_t minWidth = minLineWidth(*this);
    in.minLineWindow = minWidth + 1;
    if (m_param.m_acqTrigSource == 0) {
        // Under the internal trigger the line is as long as the camera's period register says,
        // less 20 ticks for each further network port.
        std::uint32_t period = 0;
        const QOR_Result read =
            ReadRegisterIfOpen(kLinePeriodRegister, period, kInternalSerialTimeoutMs);
        if (read != QOR_SUCCESS) return read;
        const std::uint32_t ports = mapValue(*this, qorzelt::kKeyNetworkPorts);
        in.period = period - 20 * (ports - 1);
    } else {
        in.period = minWidth + 2;
    }
    in.mode = m_param.m_ledTriggerMode;
    in.triggerWidth = mapValue(*this, qorzelt::kKeyTriggerWidth);
    in.exposures = {static_cast<std::uint32_t>(m_param.m_exposure1),
                    static_cast<std::uint32_t>(m_param.m_exposure2),
                    static_cast<std::uint32_t>(m_param.m_exposure3)};
    in.segmented = qorzelt::isSegmentedDeviceType(m_deviceType);
    const LineLayout layout = lineLayout(in);

    const std::uint32_t cycle =
        std::max(in.period / layout.cycleMultiple * layout.cycleMultiple, in.minLineWindow);
    QOR_Result result = WriteRegisterIfOpen(kTimingCycleRegister, cycle, kInternalSerialTimeoutMs);
    if (result != QOR_SUCCESS) return result;

    // The lit channels take the layout's rows in ascending channel order; the others get 1s.
    std::array<bool, kProgrammedChannels> lit{};
    for (const std::int32_t channel : ledSelectionOf(*this).lightsOf(in.mode)) {
        if (channel >= 0 && static_cast<std::size_t>(channel) < kProgrammedChannels) {
            lit[static_cast<std::size_t>(channel)] = true;
        }
    }
    std::size_t nextRow = 0;
    for (std::uint32_t n = 0; n < kProgrammedChannels; ++n) {
        ChannelWindows w;
        if (lit[n] && nextRow < layout.rowCount) w = layout.rows[nextRow++];
        const std::array<std::pair<std::uint32_t, std::uint32_t>, 4> writes = {{
            {triggerStartRegister(n), w.trigger.start},
            {triggerEndRegister(n), w.trigger.end},
            {lightStartRegister(n), w.light.start},
            {lightEndRegister(n), w.light.end},
        }};
        for (const auto& [address, value] : writes) {
            result = WriteRegisterIfOpen(address, value, kInternalSerialTimeoutMs);
            if (result != QOR_SUCCESS) return result;
        }
    }
    pulseStrobe(*this);
    return QOR_SUCCESS;
}

QOR_Result Operator::Op_QorZELT_Get_TimeLine_Max(float& microseconds) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    std::uint32_t period = 0;
    switch (m_param.m_acqTrigSource) {
        case 0: period = m_param.m_acqInternTrigPeriod; break;
        case 1: period = m_param.m_acqIoTrigPeriod; break;
        case 3: period = m_param.m_fakeFpgaPeriod; break;
        default: return QOR_FAILED;  // the encoder's line rate is not known here
    }
    float rate = lineRateKhz(period);
    // Acquisition 2 beside it on its own timer or IO input: the faster line rules.
    if (m_param.m_acq2Enable == 1 &&
        (m_param.m_acq2TrigSource == 0 || m_param.m_acq2TrigSource == 1)) {
        rate = std::max(rate, lineRateKhz(m_param.m_acq2TrigSource == 0
                                              ? m_param.m_acq2InternTrigPeriod
                                              : m_param.m_acq2IoTrigPeriod));
    }

    float phase = 1000.0f / rate;  // microseconds per line
    if (m_param.m_ledTriggerMode == LedSelection::kSeparateTimedFlashing) {
        phase *= 0.5f;
    } else if (m_param.m_ledTriggerMode == LedSelection::kTripleIndependent) {
        phase /= 3.0f;
    }
    // Any other mode lights one phase per line, as modes 1 and 4 do.
    phase -= kExposureMarginUs;
    if (qorzelt::isSegmentedDeviceType(m_deviceType)) phase -= kSegmentExposureMarginUs;
    microseconds = phase;
    return QOR_SUCCESS;
}

QOR_Result Operator::Op_QorZELT_Get_LED_ExposureTime1(std::uint32_t& count,
                                                      std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    std::int32_t mode = 0;
    const QOR_Result result = Op_QorZELT_GetEnable_Multi_Trig(mode, kInternalSerialTimeoutMs);
    if (result != QOR_SUCCESS) return result;
    if (mode != LedSelection::kSingleBrightness && mode != LedSelection::kBacklightOnly) {
        count = 1;
        return QOR_SUCCESS;
    }
    return readExposure(*this, ledSelectionOf(*this).lightsOf(mode).front(), count, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_LED_ExposureTime2(std::uint32_t& count1,
                                                      std::uint32_t& count2,
                                                      std::uint32_t timeoutMs) noexcept {
    std::uint32_t* const counts[] = {&count1, &count2};
    return readExposures(*this, ledSelectionOf(*this).mode3Lights, counts, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_LED_ExposureTime3(std::uint32_t& count1,
                                                      std::uint32_t& count2,
                                                      std::uint32_t& count3,
                                                      std::uint32_t timeoutMs) noexcept {
    std::uint32_t* const counts[] = {&count1, &count2, &count3};
    return readExposures(*this, ledSelectionOf(*this).mode7Lights, counts, timeoutMs);
}
