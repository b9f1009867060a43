// Acquisition and trigger commands of the camera. Every setter converts the application's unit
// into the camera's register count once and hands it to every station's trigger accessor in the
// common setter shape (no station 26; info line; the first failing station ends the loop with its
// code and an error line naming it with the caller's value). Getters read the first station,
// through its accessor or by reading the register themselves, and convert back. All of them are
// generated from the tables below: method, log name, conversion, station operation or register.
#include <cstdint>
#include <type_traits>

#include "base/qor_zelt_api_guard.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_trigger_units.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

namespace shapes = qorzelt::shapes;
namespace units = qorzelt::units;

// The test-pattern format register: two 16-bit halves, written by the API method alone.
constexpr std::uint32_t kFakeFpgaFormatRegister = 0x0103000C;

// ---- Conversions before the station loop ------------------------------------------------------

// Codes, counts and switches reach the register as the caller gave them, as a 32-bit word.
constexpr auto asCode = [](auto value) {
    if constexpr (std::is_enum_v<decltype(value)>) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    } else {
        return static_cast<std::uint32_t>(value);
    }
};
std::uint32_t rateToCount(float kHz) { return units::linePeriodCount(kHz); }
std::uint32_t signedRateToCount(float kHz) { return units::signedLinePeriodCount(kHz); }
std::uint32_t microsecondsToCount(float us) { return units::microsecondCount(us); }

// ---- Conversions of what a getter read --------------------------------------------------------

float countToRate(std::uint32_t count) { return units::rateOfCount(count); }
float countToMicroseconds(std::uint32_t count) { return units::microsecondsOfCount(count); }
std::uint32_t asRead(std::uint32_t word) { return word; }
// The input multiple is kept as the multiplier less one (0xFFFFFFFF reads back as 0).
std::uint32_t plusOne(std::uint32_t word) { return word + 1; }

// A register word or accessor value as the getter's output type.
template <typename Out, typename V>
Out as(V value) {
    if constexpr (std::is_enum_v<Out>) {
        return static_cast<Out>(static_cast<std::int32_t>(value));
    } else {
        return static_cast<Out>(value);
    }
}

// ---- The shapes on the camera's stations --------------------------------------------------------

// Every station's accessor with the converted value; a station accessor takes the signed word
// except the input multiple, whose limit compares unsigned.
template <typename Value, typename Convert, typename Operation>
QOR_Result setTrigger(QorZELTCamera_p* impl, shapes::InfoLiteral<Value> info,
                      shapes::StationErrorLiteral<Value> error, Convert convert,
                      Operation operation, Value value) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    return shapes::setEveryStation(impl->stations, info, error, convert, operation, value);
}

// The first station's accessor; the output is written only when it succeeded.
template <typename Out, typename Read>
QOR_Result getThroughAccessor(QorZELTCamera_p* impl, Out* out, Read read) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    return shapes::readFirstStation(
        impl->stations,
        [&](Operator& station) {
            std::int32_t value = 0;
            const QOR_Result result = read(station, value);
            if (result == QOR_SUCCESS) *out = as<Out>(value);
            return result;
        },
        out);
}

// The first station's register, read by the method itself.
template <typename Out, typename Decode>
QOR_Result getRegister(QorZELTCamera_p* impl, Out* out, std::uint32_t address,
                       std::uint32_t timeoutMs, Decode decode) {
    if (impl == nullptr) return QOR_NOT_OPEN;
    return shapes::readRegisterOfFirstStation(
        impl->stations, address, timeoutMs,
        [&](std::uint32_t word) { *out = as<Out>(decode(word)); }, out);
}

}  // namespace

// ---- The tables -----------------------------------------------------------------------------------
// Setters: method, argument type, log name (the info line is name:{}, the error line
// "Station:{}, name({}) error, ret:{}"), conversion, station accessor. The odd log names are the
// camera's own and are kept. Acquisition 2 shares the input-multiple accessors of acquisition 1.
// Getters through an accessor: method, output type, accessor. Getters that read a register:
// method, output type, register, conversion.

#define QORZELT_TRIGGER_SETTERS(X) \
    X(Set_Acq_TrigSource, QorZELT_LineTriggerSource, "Set_Acq_TrigSource", asCode, Op_QorZELT_Set_Acq_TrigSource) \
    X(Set_Acq_Intern_TrigPeriod, float, "Set_Acq_Intern_TrigPeriod", rateToCount, Op_QorZELT_Set_Acq_Intern_TrigPeriod) \
    X(Set_Acq_Intern_TrigNums, std::uint32_t, "Set_Acq_Intern_TrigNums", asCode, Op_QorZELT_Set_Acq_Intern_TrigNums) \
    X(Set_Acq_IO_TrigPeriod, float, "Set_Acq_IO_TrigPeriod", rateToCount, Op_QorZELT_Set_Acq_IO_TrigPeriod) \
    X(Set_Acq_IO_Mode, QorZELT_IO_TriggerMode, "Set_Acq_IO_Mode", asCode, Op_QorZELT_Set_Acq_IO_Mode) \
    X(Set_Acq_IO_TrigNums, std::uint32_t, "Set_Acq_IO_TrigNums", asCode, Op_QorZELT_Set_Acq_IO_TrigNums) \
    X(Set_Acq_IO_OutputDelay, float, "Set_Acq_IO_OutputDelay", microsecondsToCount, Op_QorZELT_Set_Acq_IO_OutputDelay) \
    X(Set_Acq_IO_FilterWidth, float, "Set_Acq_IO_FilterWidth", microsecondsToCount, Op_QorZELT_Set_Acq_IO_FilterWidth) \
    X(Set_Acq_IO_InputDiv, std::uint32_t, "Set_Acq_IO_InputDiv", asCode, Op_QorZELT_Set_Acq_IO_InputDiv) \
    X(Set_Acq_Encoder_CountMode, QorZELT_Enocder_CountMode, "Acq_Encoder_CountMode", asCode, Op_QorZELT_Set_Acq_Encoder_CountMode) \
    X(Set_Acq_Encoder_TriggerMode, QorZELT_Encoder_TriggerMode, "Set_Acq_Encoder_TriggerMode", asCode, Op_QorZELT_Set_Acq_Encoder_TriggerMode) \
    X(Set_Acq_Encoder_Ignore, std::uint32_t, "Set_Acq_Encoder_Ignore", asCode, Op_QorZELT_Set_Acq_Encoder_Ignore) \
    X(Set_Acq_Encoder_FilterWidth, float, "Set_Acq_Encoder_FilterWidth", microsecondsToCount, Op_QorZELT_Set_Acq_Encoder_FilterWidth) \
    X(Set_Acq_Encoder_InputDiv, std::uint32_t, "Set_Acq_Encoder_InputDiv", asCode, Op_QorZELT_Set_Acq_Encoder_InputDiv) \
    X(Set_Acq_Encoder_Enable_InputMultiple, QorZELT_FuncEnable, "Set_Acq_Encoder_Enable_InputMultiple", asCode, Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple) \
    X(Set_Acq_Encoder_InputMultiple, std::uint32_t, "Set_Acq_Encoder_InputMultiple", asCode, Op_QorZELT_Set_Acq_Encoder_InputMultiple) \
    X(Set_Acq_Fake_FPGA_Mode, QorZELT_FakePatternMode, "Set_AcqFake_FPGA_Mode", asCode, Op_QorZELT_Set_Acq_Fake_FPGA_Mode) \
    X(Set_Acq_Fake_FPGA_Period, float, "Set_AcqFake_FPGA_Period", signedRateToCount, Op_QorZELT_Set_Acq_Fake_FPGA_Period) \
    X(Set_Acq2_Enable, QorZELT_FuncEnable, "SetEnable_Acq2", asCode, Op_QorZELT_Set_Acq2_Enable) \
    X(Set_Acq2_TrigSource, QorZELT_LineTriggerSource, "Set_Acq2_TrigSource", asCode, Op_QorZELT_Set_Acq2_TrigSource) \
    X(Set_Acq2_Intern_TrigPeriod, float, "Set_Acq2_Intern_TrigPeriod", rateToCount, Op_QorZELT_Set_Acq2_Intern_TrigPeriod) \
    X(Set_Acq2_Intern_TrigNums, std::uint32_t, "Set_Acq2_Intern_TrigNums", asCode, Op_QorZELT_Set_Acq2_Intern_TrigNums) \
    X(Set_Acq2_IO_TrigPeriod, float, "Set_Acq2_IO_TrigPeriod", rateToCount, Op_QorZELT_Set_Acq2_IO_TrigPeriod) \
    X(Set_Acq2_IO_Mode, QorZELT_IO_TriggerMode, "Set_Acq2_IO_Mode", asCode, Op_QorZELT_Set_Acq2_IO_Mode) \
    X(Set_Acq2_IO_TrigNums, std::uint32_t, "Set_Acq2_IO_TrigNums", asCode, Op_QorZELT_Set_Acq2_IO_TrigNums) \
    X(Set_Acq2_IO_OutputDelay, float, "Set_Acq2_IO_OutputDelay", microsecondsToCount, Op_QorZELT_Set_Acq2_IO_OutputDelay) \
    X(Set_Acq2_IO_FilterWidth, float, "Set_Acq2_IO_FilterWidth", microsecondsToCount, Op_QorZELT_Set_Acq2_IO_FilterWidth) \
    X(Set_Acq2_IO_InputDiv, std::uint32_t, "Set_Acq2_IO_InputDiv", asCode, Op_QorZELT_Set_Acq2_IO_InputDiv) \
    X(Set_Acq2_Encoder_CountMode, QorZELT_Enocder_CountMode, "Set_Acq2_Encoder_CountMode", asCode, Op_QorZELT_Set_Acq2_Encoder_CountMode) \
    X(Set_Acq2_Encoder_TriggerMode, QorZELT_Encoder_TriggerMode, "Set_Acq2_Encoder_TriggerMod", asCode, Op_QorZELT_Set_Acq2_Encoder_TriggerMode) \
    X(Set_Acq2_Encoder_Ignore, std::uint32_t, "Set_Acq2_Encoder_Ignore", asCode, Op_QorZELT_Set_Acq2_Encoder_Ignore) \
    X(Set_Acq2_Encoder_FilterWidth, float, "Set_Acq2_Encoder_FilterWidth", microsecondsToCount, Op_QorZELT_Set_Acq2_Encoder_FilterWidth) \
    X(Set_Acq2_Encoder_InputDiv, std::uint32_t, "Set_Acq2_Encoder_InputDiv", asCode, Op_QorZELT_Set_Acq2_Encoder_InputDiv) \
    X(Set_Acq2_Encoder_Enable_InputMultiple, QorZELT_FuncEnable, "Set_Acq2_Encoder_Enable_InputMultiple", asCode, Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple) \
    X(Set_Acq2_Encoder_InputMultiple, std::uint32_t, "Set_Acq2_Encoder_InputMultiple", asCode, Op_QorZELT_Set_Acq_Encoder_InputMultiple)

#define QORZELT_TRIGGER_ACCESSOR_GETTERS(X) \
    X(Get_Acq_TrigSource, QorZELT_LineTriggerSource, Op_QorZELT_Get_Acq_TrigSource) \
    X(Get_Acq_Intern_TrigNums, std::uint32_t, Op_QorZELT_Get_Acq_Intern_TrigNums) \
    X(Get_Acq_IO_Mode, QorZELT_IO_TriggerMode, Op_QorZELT_Get_Acq_IO_Mode) \
    X(Get_Acq_IO_TrigNums, std::uint32_t, Op_QorZELT_Get_Acq_IO_TrigNums) \
    X(Get_Acq_IO_InputDiv, std::uint32_t, Op_QorZELT_Get_Acq_IO_InputDiv) \
    X(Get_Acq_Encoder_CountMode, QorZELT_Enocder_CountMode, Op_QorZELT_Get_Acq_Encoder_CountMode) \
    X(Get_Acq_Encoder_TriggerMode, QorZELT_Encoder_TriggerMode, Op_QorZELT_Get_Acq_Encoder_TriggerMode) \
    X(Get_Acq_Encoder_Ignore, std::uint32_t, Op_QorZELT_Get_Acq_Encoder_Ignore) \
    X(Get_Acq_Encoder_InputDiv, std::uint32_t, Op_QorZELT_Get_Acq_Encoder_InputDiv) \
    X(Get_Acq_Fake_FPGA_Mode, QorZELT_FakePatternMode, Op_QorZELT_Get_Acq_Fake_FPGA_Mode) \
    X(Get_Acq2_Enable, QorZELT_FuncEnable, Op_QorZELT_Get_Acq2_Enable) \
    X(Get_Acq2_TrigSource, QorZELT_LineTriggerSource, Op_QorZELT_Get_Acq2_TrigSource) \
    X(Get_Acq2_Intern_TrigNums, std::uint32_t, Op_QorZELT_Get_Acq2_Intern_TrigNums) \
    X(Get_Acq2_IO_Mode, QorZELT_IO_TriggerMode, Op_QorZELT_Get_Acq2_IO_Mode) \
    X(Get_Acq2_IO_TrigNums, std::uint32_t, Op_QorZELT_Get_Acq2_IO_TrigNums) \
    X(Get_Acq2_IO_InputDiv, std::uint32_t, Op_QorZELT_Get_Acq2_IO_InputDiv) \
    X(Get_Acq2_Encoder_CountMode, QorZELT_Enocder_CountMode, Op_QorZELT_Get_Acq2_Encoder_CountMode) \
    X(Get_Acq2_Encoder_TriggerMode, QorZELT_Encoder_TriggerMode, Op_QorZELT_Get_Acq2_Encoder_TriggerMode) \
    X(Get_Acq2_Encoder_Ignore, std::uint32_t, Op_QorZELT_Get_Acq2_Encoder_Ignore) \
    X(Get_Acq2_Encoder_InputDiv, std::uint32_t, Op_QorZELT_Get_Acq2_Encoder_InputDiv) \
    X(Get_Acq2_Encoder_Enable_InputMultiple, QorZELT_FuncEnable, Op_QorZELT_Get_Acq2_Encoder_Enable_InputMultiple) \
    X(Get_Acq2_Encoder_InputMultiple, std::uint32_t, Op_QorZELT_Get_Acq2_Encoder_InputMultiple)

#define QORZELT_TRIGGER_REGISTER_GETTERS(X) \
    X(Get_Acq_Intern_TrigPeriod, float, 0x01020014, countToRate) \
    X(Get_Acq_IO_TrigPeriod, float, 0x01020020, countToRate) \
    X(Get_Acq_IO_OutputDelay, float, 0x01020030, countToMicroseconds) \
    X(Get_Acq_IO_FilterWidth, float, 0x01020034, countToMicroseconds) \
    X(Get_Acq_Encoder_FilterWidth, float, 0x01020258, countToMicroseconds) \
    X(Get_Acq_Encoder_Enable_InputMultiple, QorZELT_FuncEnable, 0x01020240, asRead) \
    X(Get_Acq_Encoder_InputMultiple, std::uint32_t, 0x01020244, plusOne) \
    X(Get_Acq_Fake_FPGA_Period, float, 0x01030008, countToRate) \
    X(Get_Acq2_Intern_TrigPeriod, float, 0x01020054, countToRate) \
    X(Get_Acq2_IO_TrigPeriod, float, 0x01020060, countToRate) \
    X(Get_Acq2_IO_OutputDelay, float, 0x01020070, countToMicroseconds) \
    X(Get_Acq2_IO_FilterWidth, float, 0x01020074, countToMicroseconds) \
    X(Get_Acq2_Encoder_FilterWidth, float, 0x01020258, countToMicroseconds)


#define QORZELT_DEFINE_SETTER(method, Type, name, convert, operation)                          \
    QOR_Result QorZELTCamera::QorZELT_##method(Type value, std::uint32_t timeoutMs) {          \
        return qorzelt::apiBoundary(QOR_FAILED, [&] {                                           \
            return setTrigger<Type>(                                                            \
                impl, name ":{}", "Station:{}, " name "({}) error, ret:{}", convert,            \
                [timeoutMs](Operator& station, std::uint32_t count) {                           \
                    return station.operation(count, timeoutMs);                                 \
                },                                                                              \
                value);                                                                         \
        });                                                                                     \
    }

#define QORZELT_DEFINE_ACCESSOR_GETTER(method, Type, operation)                                \
    QOR_Result QorZELTCamera::QorZELT_##method(Type* value, std::uint32_t timeoutMs) {         \
        return qorzelt::apiBoundary(QOR_FAILED, [&] {                                           \
            return getThroughAccessor(impl, value,                                              \
                                      [timeoutMs](Operator& station, std::int32_t& out) {       \
                                          return station.operation(out, timeoutMs);             \
                                      });                                                       \
        });                                                                                     \
    }

#define QORZELT_DEFINE_REGISTER_GETTER(method, Type, address, decode)                          \
    QOR_Result QorZELTCamera::QorZELT_##method(Type* value, std::uint32_t timeoutMs) {         \
        return qorzelt::apiBoundary(QOR_FAILED, [&] {                                           \
            return getRegister(impl, value, address, timeoutMs, decode);                        \
        });                                                                                     \
    }

QORZELT_TRIGGER_SETTERS(QORZELT_DEFINE_SETTER)
QORZELT_TRIGGER_ACCESSOR_GETTERS(QORZELT_DEFINE_ACCESSOR_GETTER)
QORZELT_TRIGGER_REGISTER_GETTERS(QORZELT_DEFINE_REGISTER_GETTER)

// The test-pattern format has no accessor and no cache entry: the method makes a plain setter's
// station checks itself and writes the word, first value in bits 16-31, second in bits 0-15.
QOR_Result QorZELTCamera::QorZELT_Set_Acq_Fake_FPGA_Format(std::uint16_t first,
                                                           std::uint16_t second,
                                                           std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return shapes::setEveryStation(
            impl->stations, "Set_AcqFake_FPGA_Format:{},{}",
            "Station:{}, Set_AcqFake_FPGA_Format({},{}) error, ret:{}",
            [](std::uint16_t high, std::uint16_t low) {
                return (std::uint32_t{high} << 16) | std::uint32_t{low};
            },
            [timeoutMs](Operator& station, std::uint32_t word) {
                if (!station.m_isOpen) return QOR_NOT_OPEN;
                if (station.m_stateWord == qorzelt::kStationAcquiring) {
                    return QOR_ACQUISITION_RUNNING;
                }
                return station.WriteRegisterIfOpen(kFakeFpgaFormatRegister, word, timeoutMs);
            },
            first, second);
    });
}
