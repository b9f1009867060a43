// LED and trigger timing commands of the camera: raw access to every light and trigger window
// register, the LED trigger mode, the timing cycle, the longest exposure that fits a light
// phase, and the exposure times. The 72 window methods are generated from one table of blocks;
// they write and read one register on each station's link with the caller's time-out and look
// at no acquisition state. The mode and exposure commands go through the stations' LED timing
// program, which lays out every window itself.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_exposure_cache.h"
#include "interface/qor_zelt_led_selection.h"
#include "interface/qor_zelt_trigger_units.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

namespace shapes = qorzelt::shapes;
namespace units = qorzelt::units;

// The timing cycle in ticks: the +0 word of light block 0.
constexpr std::uint32_t kTimingCycleRegister = 0x01020100;

// Which error line a window setter logs.
enum class WindowKind { Light, Trigger };
constexpr WindowKind kLedWindow = WindowKind::Light;
constexpr WindowKind kTrigWindow = WindowKind::Trigger;

// One window register on every station, without an info line; the first failure is logged as
// the light or trigger window setter's error.
QOR_Result setWindow(QorZELTCamera_p* impl, WindowKind kind, std::uint32_t address,
                     std::uint32_t value, std::uint32_t timeoutMs) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    const auto write = [address, timeoutMs](Operator& station, std::uint32_t word) {
        return station.WriteRegisterIfOpen(address, word, timeoutMs);
    };
    if (kind == WindowKind::Light) {
        return shapes::setEveryStationSilently(
            impl->stations, "Station:{}, Set_LED({}) error, ret:{}", shapes::asGiven, write, value);
    }
    return shapes::setEveryStationSilently(
        impl->stations, "Station:{}, Set_Trig({}) error, ret:{}", shapes::asGiven, write, value);
}

// One register of the first station; the output is written only when the read succeeded.
template <typename Out, typename Decode>
QOR_Result getWord(QorZELTCamera_p* impl, Out* out, std::uint32_t address, std::uint32_t timeoutMs,
                   Decode decode) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    return shapes::readRegisterOfFirstStation(
        impl->stations, address, timeoutMs, [&](std::uint32_t word) { *out = decode(word); }, out);
}

std::uint32_t asRead(std::uint32_t word) { return word; }

// Caches the exposure counts one of the exposure setters was given on a station, by the
// station's LED trigger mode, and lays out its light timing again: one count serves mode 1 (both
// of its channels) or mode 4, two counts mode 3, three counts mode 7. Any other pairing gives 10
// with nothing cached or written.
template <std::size_t N>
QOR_Result programExposures(Operator& station, const std::array<std::uint32_t, N>& counts) {
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    OperatorParamCache& cache = station.m_param;
    const std::int32_t mode = cache.m_ledTriggerMode;
    const auto tick = [&](std::size_t i) { return static_cast<std::int32_t>(counts[i]); };
    if constexpr (N == 1) {
        if (!qorzelt::cacheSingleExposure(cache, tick(0))) return QOR_INVALID_ARGUMENT;
    } else if constexpr (N == 2) {
        if (mode != LedSelection::kSeparateTimedFlashing) return QOR_INVALID_ARGUMENT;
        cache.m_exposure1 = tick(0);
        cache.m_exposure2 = tick(1);
    } else {
        static_assert(N == 3);
        if (mode != LedSelection::kTripleIndependent) return QOR_INVALID_ARGUMENT;
        cache.m_exposure1 = tick(0);
        cache.m_exposure2 = tick(1);
        cache.m_exposure3 = tick(2);
    }
    return station.ProgramLedTiming();
}

// The microseconds of an exposure setter as tick counts, in argument order.
constexpr auto exposureCounts = [](auto... microseconds) {
    return std::array<std::uint32_t, sizeof...(microseconds)>{
        units::exposureCount(microseconds)...};
};
constexpr auto cacheAndProgram = [](Operator& station, const auto& counts) {
    return programExposures(station, counts);
};

// The first station's exposures read back as microseconds; outputs untouched on failure.
template <typename Read, typename... Outputs>
QOR_Result getExposures(QorZELTCamera_p* impl, Read read, Outputs*... outputs) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    return shapes::readFirstStation(
        impl->stations,
        [&](Operator& station) {
            std::array<std::uint32_t, sizeof...(Outputs)> counts{};
            const QOR_Result result = read(station, counts);
            if (result == QOR_SUCCESS) {
                std::size_t i = 0;
                ((*outputs = units::exposureMicroseconds(counts[i++])), ...);
            }
            return result;
        },
        outputs...);
}

}  // namespace

// ---- Window registers ---------------------------------------------------------------------------
// Each block: start infix, end infix, start register, end register, kind. Light blocks 0 to 3
// and trigger windows 0 to 3 are rewritten by the next run of the timing program.

#define QORZELT_TIMING_WINDOWS(X) \
    X(LED_START_0_R, LED_END_0_R, 0x01020104, 0x01020108, kLedWindow) \
    X(LED_START_0_G, LED_END_0_G, 0x01020114, 0x01020118, kLedWindow) \
    X(LED_START_0_B, LED_END_0_B, 0x01020124, 0x01020128, kLedWindow) \
    X(LED_START_0_RSV, LED_END_0_RSV, 0x01020134, 0x01020138, kLedWindow) \
    X(LED_START_1_R, LED_END_1_R, 0x01020144, 0x01020148, kLedWindow) \
    X(LED_START_1_G, LED_END_1_G, 0x01020154, 0x01020158, kLedWindow) \
    X(LED_START_1_B, LED_END_1_B, 0x01020164, 0x01020168, kLedWindow) \
    X(LED_START_1_RSV, LED_END_1_RSV, 0x01020174, 0x01020178, kLedWindow) \
    X(LED_START_OUT_0, LED_END_OUT_0, 0x01020184, 0x01020188, kLedWindow) \
    X(LED_START_OUT_1, LED_END_OUT_1, 0x01020194, 0x01020198, kLedWindow) \
    X(LED_START_OUT_2, LED_END_OUT_2, 0x010201A4, 0x010201A8, kLedWindow) \
    X(LED_START_OUT_3, LED_END_OUT_3, 0x010201B4, 0x010201B8, kLedWindow) \
    X(TRIG_START_0, TRIG_END_0, 0x01020200, 0x01020204, kTrigWindow) \
    X(TRIG_START_1, TRIG_END_1, 0x01020208, 0x0102020C, kTrigWindow) \
    X(TRIG_START_2, TRIG_END_2, 0x01020210, 0x01020214, kTrigWindow) \
    X(TRIG_START_3, TRIG_END_3, 0x01020218, 0x0102021C, kTrigWindow) \
    X(TRIG_START_4, TRIG_END_4, 0x01020220, 0x01020224, kTrigWindow) \
    X(TRIG_START_5, TRIG_END_5, 0x01020228, 0x0102022C, kTrigWindow)

#define QORZELT_DEFINE_WINDOW(infix, address, kind)                                           \
    QOR_Result QorZELTCamera::QorZELT_Set_##infix(std::uint32_t value,                         \
                                                  std::uint32_t timeoutMs) {                   \
        return qorzelt::apiBoundary(                                                           \
            QOR_FAILED, [&] { return setWindow(impl, kind, address, value, timeoutMs); });     \
    }                                                                                          \
    QOR_Result QorZELTCamera::QorZELT_Get_##infix(std::uint32_t* value,                        \
                                                  std::uint32_t timeoutMs) {                   \
        return qorzelt::apiBoundary(                                                           \
            QOR_FAILED, [&] { return getWord(impl, value, address, timeoutMs, asRead); });     \
    }

#define QORZELT_DEFINE_WINDOW_BLOCK(startInfix, endInfix, startAddress, endAddress, kind)     \
    QORZELT_DEFINE_WINDOW(startInfix, startAddress, kind)                                      \
    QORZELT_DEFINE_WINDOW(endInfix, endAddress, kind)

QORZELT_TIMING_WINDOWS(QORZELT_DEFINE_WINDOW_BLOCK)

// ---- LED trigger mode ---------------------------------------------------------------------------

QOR_Result QorZELTCamera::QorZELT_Set_LED_TriggerMode(QorZELT_LED_TriggerMode mode,
                                                      std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        const auto code = static_cast<std::int32_t>(mode);
        const QOR_Result result = shapes::setEveryStationUnless(
            impl->stations, "SetEnable_Multi_Trig:{}",
            "Station:{}, SetEnable_Multi_Trig({}) error, ret:{}",
            [&] {
                // The fusion needs interleaved light images: one-phase modes conflict with it.
                const bool onePhase = code == LedSelection::kSingleBrightness ||
                                      code == LedSelection::kBacklightOnly;
                return impl->fusionEnabled != 0 && onePhase ? QOR_FUSION_CONFLICT : QOR_SUCCESS;
            },
            shapes::asGiven,
            [timeoutMs](Operator& station, std::int32_t value) {
                return station.Op_QorZELT_Set_LED_TriggerMode(value, timeoutMs);
            },
            code);
        // The light images per line changed with the mode: the fusion works on the new height.
        if (result == QOR_SUCCESS) impl->refreshFusionGeometry(impl->fusionGeometryWidth());
        return result;
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_LED_TriggerMode(QorZELT_LED_TriggerMode* mode,
                                                      std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return shapes::readCodeOfFirstStation(
            impl->stations, mode, [timeoutMs](Operator& station, std::int32_t& decoded) {
                return station.Op_QorZELT_GetEnable_Multi_Trig(decoded, timeoutMs);
            });
    });
}

// ---- Cycle and longest exposure -----------------------------------------------------------------

QOR_Result QorZELTCamera::QorZELT_Get_Timing_Cycle(float* microseconds, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return getWord(impl, microseconds, kTimingCycleRegister, timeoutMs,
                       units::exposureMicroseconds);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_TimeLine_Max(float* microseconds, std::uint32_t) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return shapes::readFirstStation(
            impl->stations,
            [&](Operator& station) { return station.Op_QorZELT_Get_TimeLine_Max(*microseconds); },
            microseconds);
    });
}

// ---- Exposure times -----------------------------------------------------------------------------

QOR_Result QorZELTCamera::QorZELT_Set_LED_ExposureTime1(float microseconds, std::uint32_t) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return shapes::setEveryStation(impl->stations, "Set_LED_ExposureTime:{}",
                                       "Station:{}, Set_LED_ExposureTime({}) error, ret:{}",
                                       exposureCounts, cacheAndProgram, microseconds);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_LED_ExposureTime2(float first, float second,
                                                        std::uint32_t) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return shapes::setEveryStation(impl->stations, "Set_LED_ExposureTime:{},{}",
                                       "Station:{}, Set_LED_ExposureTime({},{}) error, ret:{}",
                                       exposureCounts, cacheAndProgram, first, second);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_LED_ExposureTime3(float first, float second, float third,
                                                        std::uint32_t) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return shapes::setEveryStation(
            impl->stations, "Set_LED_ExposureTime:{},{},{}",
            "Station:{}, Set_LED_ExposureTime({},{},{}) error, ret:{}", exposureCounts,
            cacheAndProgram, first, second, third);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_LED_ExposureTime1(float* microseconds,
                                                        std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return getExposures(
            impl,
            [timeoutMs](Operator& station, std::array<std::uint32_t, 1>& c) {
                return station.Op_QorZELT_Get_LED_ExposureTime1(c[0], timeoutMs);
            },
            microseconds);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_LED_ExposureTime2(float* first, float* second,
                                                        std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return getExposures(
            impl,
            [timeoutMs](Operator& station, std::array<std::uint32_t, 2>& c) {
                return station.Op_QorZELT_Get_LED_ExposureTime2(c[0], c[1], timeoutMs);
            },
            first, second);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_LED_ExposureTime3(float* first, float* second, float* third,
                                                        std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return getExposures(
            impl,
            [timeoutMs](Operator& station, std::array<std::uint32_t, 3>& c) {
                return station.Op_QorZELT_Get_LED_ExposureTime3(c[0], c[1], c[2], timeoutMs);
            },
            first, second, third);
    });
}
