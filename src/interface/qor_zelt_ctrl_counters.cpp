// Counters, temperatures, the clock and the test register of the camera: getters of the named
// or the first station, and the clear of the image counters on every station. None looks at the
// acquisition state; each writes its output only on success.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/qor_zelt_api_guard.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_register_keys.h"

namespace {

// Image counters: one word, or four consecutive words from the base.
constexpr std::uint32_t kTriggerCount = 0x010F0100;
constexpr std::uint32_t kTriggerLimit = 0x010F0104;
constexpr std::uint32_t kSensorData = 0x010F0200;
constexpr std::uint32_t kSensorFrame = 0x010F0210;
constexpr std::uint32_t kDataCap = 0x010F0220;
constexpr std::uint32_t kInsert = 0x010F0230;
constexpr std::uint32_t kCache = 0x010F0240;
constexpr std::uint32_t kBrFrame = 0x010F0250;
constexpr std::uint32_t kIpFrame = 0x010F0260;
constexpr std::uint32_t k8pFrame = 0x010F0300;
constexpr std::uint32_t kIrFrame = 0x010F0400;
constexpr std::uint32_t kFakeFrame = 0x010F0500;
constexpr std::uint32_t kIportFrame = 0x010F0504;
// The words of a block lie 4 bytes apart, so a block fills 0x10 bytes: kSensorData covers
// 0x010F0200 to 0x010F020C, and kSensorFrame begins right behind it at 0x010F0210.
constexpr std::uint32_t kFourWordCounterWords = 4;

// Camera counters 0 to 17 from 0x10F0010 on; counter 18 is the trigger limit. Their ids carry
// the number in bits 16-31 and 4 in bits 0-15.
constexpr std::uint32_t kCameraCounterBase = 0x010F0010;
// Highest number accepted in an id, so the valid ids run from 0x00000004 (counter 0) to 0x00120004
// (counter 18).
constexpr std::uint32_t kLastCameraCounter = 18;
constexpr std::uint32_t kCameraCounterIdTag = 4;
// The only devices that have them: single-station types of these codes, register-map variant 0.
constexpr qorzelt::DeviceTypeCode kCounterDeviceTypes[] = {0x11111, 0x11121};

constexpr std::uint32_t kFpgaTemperature = 0x01000030;
// A larger raw value is refused by the getter and never converted. The limit itself would convert
// to about 230.70 degrees.
constexpr std::uint32_t kFpgaTemperatureMaxRaw = 4095;  // a 12-bit converter
constexpr std::uint32_t kDeviceTemperature = 0x01060000;

// The station a 1-based number names, with the common checks (26 without stations, 10 for a
// number outside 1 .. station count).
template <typename Work>
QOR_Result onStation(QorZELTCamera_p* impl, std::uint64_t number, Work&& work) {
    // Has to come first: the next statement already reads the station list and the count through
    // impl.
    if (impl == nullptr) return QOR_NOT_OPEN;
    // The cast turns a number of 2^63 or more into a negative one, which is then outside the range
    // like 0 is.
    return qorzelt::shapes::onNumberedStation(impl->stations, impl->stationCount,
                                              static_cast<std::int64_t>(number), work);
}

// Leaves the open check to ReadRegisterIfOpen; readFourWords tests m_isOpen itself because it must
// know the answer before it empties the vector.
QOR_Result readOneWord(QorZELTCamera_p* impl, std::uint64_t number, std::uint32_t address,
                       std::uint32_t& value, std::uint32_t timeoutMs) {
    return onStation(impl, number, [&](Operator& station) {
        return station.ReadRegisterIfOpen(address, value, timeoutMs);
    });
}

// A station that is not open leaves the vector as it was; from then on the vector grows one
// word per read and is emptied by a failed one.
QOR_Result readFourWords(QorZELTCamera_p* impl, std::uint64_t number, std::uint32_t base,
                         std::vector<std::uint32_t>& values, std::uint32_t timeoutMs) {
    return onStation(impl, number, [&](Operator& station) {
        if (!station.m_isOpen) return QOR_NOT_OPEN;
        values.clear();
        for (std::uint32_t i = 0; i < kFourWordCounterWords; ++i) {
            values.push_back(0);
            // For kCache and i = 3 this reads 0x010F024C. The reference from back() holds for the
            // whole call, since the next push_back, which may move the elements, comes only after
            // it. The time-out is handed to each read separately, so it does not bound the four
            // together.
            const QOR_Result r = station.ReadRegister(base + 4 * i, values.back(), timeoutMs);
            if (r != QOR_SUCCESS) {
                // Drops the words read so far, so the caller gets four words or none; the earlier
                // contents are already gone by then.
                values.clear();
                return r;
            }
        }
        return QOR_SUCCESS;
    });
}

// The converter's 12-bit value in degrees Celsius.
float fpgaCelsius(std::uint32_t raw) {
    // ldexp gives exactly 1/4096, and the sum stays in double until the last cast. Raw 2423
    // becomes 298.128 kelvin, that is about 24.98 degrees; raw 0 gives -273.15.
    return static_cast<float>(static_cast<double>(raw) * 503.975 * std::ldexp(1.0, -12) - 273.15);
}

// Sixteenths of a degree in bits 0-15; with bit 15 set the value counts down from 4096. Whole
// degrees only, cut toward zero.
float deviceCelsius(std::uint32_t raw) {
    // Discards bits 16-31, so they can hold anything without changing the result.
    const auto word = static_cast<std::uint16_t>(raw);
    // The subtraction is unsigned and may wrap; the two narrowing casts bring it back as a signed
    // number. Word 0x9190 has 4496 in its low 15 bits, 4096 - 4496 wraps to 0xFE70 in 16 bits, and
    // that reads as -400.
    const std::int32_t sixteenths =
        (word & 0x8000U) != 0
            ? static_cast<std::int16_t>(static_cast<std::uint16_t>(4096U - (word & 0x7FFFU)))
            : static_cast<std::int32_t>(word);
    // Integer division drops the fraction before the conversion to float: 410 sixteenths (25.625
    // degrees) give 25, and -410 would give -25.
    return static_cast<float>(sixteenths / 16);
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Set_Dev_TestReg(std::uint32_t value, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        Operator& station = *impl->stations.front();
        // The manager is tested here because the address lookup below dereferences it.
        if (!station.m_isOpen || !station.m_registerManager) return QOR_NOT_OPEN;
        // Unlike the counters, this register has no fixed address here; it is looked up by key in
        // the station's own register map.
        const std::uint32_t address = station.m_registerManager->getAddress(qorzelt::kKeyTestRegRw);
        return station.WriteRegisterIfOpen(address, value, timeoutMs);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Dev_TestReg(std::uint32_t* value, std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::readFirstStation(
            impl->stations,
            [&](Operator& station) { return station.Op_QorZELT_Get_Dev_TestReg(*value, timeoutMs); },
            value);
    });
}

// The destination must have room for 4 bytes; its size is not passed. Id 0x00050004 selects
// counter 5, read at 0x010F0010 + 20 = 0x010F0024.
QOR_Result QorZELTCamera::QorZELT_Get_Camera_Counter(std::uint32_t id, void* destination) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        // An id carries no station number, so a camera with several stations is refused instead of
        // answering for the first one.
        if (impl->stationCount != 1) return QOR_INVALID_ARGUMENT;
        const std::uint32_t counter = id >> 16;
        // Both halves must fit: 0x00050000 fails on the tag, 0x00130004 on the number 19.
        if ((id & 0xFFFFU) != kCameraCounterIdTag || counter > kLastCameraCounter) {
            return QOR_INVALID_ARGUMENT;
        }
        Operator& station = *impl->stations.front();
        if (!station.m_registerManager) return QOR_NOT_OPEN;
        const qorzelt::RegisterManager& map = *station.m_registerManager;
        // Decided before the read, so a device of another type or variant is never asked for these
        // addresses.
        const bool hasCounters =
            map.variant == 0 && (map.type == kCounterDeviceTypes[0] || map.type == kCounterDeviceTypes[1]);
        if (!hasCounters || destination == nullptr) return QOR_INVALID_ARGUMENT;
        // Counter 17 is the last in the row, at 0x010F0054. The formula would put 18 at
        // 0x010F0058, so it is directed to the trigger limit instead.
        const std::uint32_t address =
            counter == kLastCameraCounter ? kTriggerLimit : kCameraCounterBase + 4 * counter;
        std::uint32_t value = 0;
        const QOR_Result r = station.Op_Read_AnyRegister(address, value);
        // Copied as bytes because the caller's pointer may have any alignment; after a failed read
        // the destination stays untouched.
        if (r == QOR_SUCCESS) std::memcpy(destination, &value, sizeof value);
        return r;
    });
}

// The generated methods differ only in name and address; number check, read and result are those
// of readOneWord.
#define QORZELT_ONE_WORD_COUNTER(method, address)                                                \
    QOR_Result QorZELTCamera::method(std::uint64_t station, std::uint32_t& value,                \
                                     std::uint32_t timeoutMs) {                                  \
        return qorzelt::apiBoundary(                                                             \
            QOR_FAILED, [&] { return readOneWord(impl, station, address, value, timeoutMs); }); \
    }
// The vector may arrive with any size; after success it holds exactly four words, in address
// order.
#define QORZELT_FOUR_WORD_COUNTER(method, base)                                                  \
    QOR_Result QorZELTCamera::method(std::uint64_t station, std::vector<std::uint32_t>& values,  \
                                     std::uint32_t timeoutMs) {                                  \
        return qorzelt::apiBoundary(                                                             \
            QOR_FAILED, [&] { return readFourWords(impl, station, base, values, timeoutMs); }); \
    }

// The macro must match the register's width: kFakeFrame and kIportFrame are neighbouring single
// words, so a four-word read from 0x010F0500 would run into 0x010F0504 and beyond.
QORZELT_ONE_WORD_COUNTER(QorZELT_Get_ImgCntr_Trigger, kTriggerCount)
QORZELT_ONE_WORD_COUNTER(QorZELT_Get_ImgCntr_Trigger_Limit, kTriggerLimit)
QORZELT_FOUR_WORD_COUNTER(QorZELT_Get_ImgCntr_Sensor_Data, kSensorData)
QORZELT_FOUR_WORD_COUNTER(QorZELT_Get_ImgCntr_Sensor_Frame, kSensorFrame)
QORZELT_FOUR_WORD_COUNTER(QorZELT_Get_ImgCntr_Data_Cap, kDataCap)
QORZELT_FOUR_WORD_COUNTER(QorZELT_Get_ImgCntr_Insert, kInsert)
QORZELT_FOUR_WORD_COUNTER(QorZELT_Get_ImgCntr_Cache, kCache)
QORZELT_FOUR_WORD_COUNTER(QorZELT_Get_ImgCntr_Br_Frame, kBrFrame)
QORZELT_FOUR_WORD_COUNTER(QorZELT_Get_ImgCntr_Ip_Frame, kIpFrame)
QORZELT_ONE_WORD_COUNTER(QorZELT_Get_ImgCntr_8p_Frame, k8pFrame)
QORZELT_ONE_WORD_COUNTER(QorZELT_Get_ImgCntr_Ir_Frame, kIrFrame)
QORZELT_ONE_WORD_COUNTER(QorZELT_Get_ImgCntr_Fake_Frame, kFakeFrame)
QORZELT_ONE_WORD_COUNTER(QorZELT_Get_ImgCntr_Iport_Frame, kIportFrame)

#undef QORZELT_ONE_WORD_COUNTER
#undef QORZELT_FOUR_WORD_COUNTER

QOR_Result QorZELTCamera::QorZELT_Cmd_Clear_ImageCounters(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Cmd_Clear_ImageCounters",
            "Station:{}, Cmd_Clear_ImageCounters() error, ret:{}", qorzelt::shapes::asGiven,
            [timeoutMs](Operator& station, const auto&) {
                // The second argument is ignored, as a clear carries no value; the station needs
                // only the time-out.
                return station.Op_QorZELT_Cmd_Clear_ImageCounters(timeoutMs);
            });
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_FPGA_Temperature(std::uint64_t station, float& celsius,
                                                       std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onStation(impl, station, [&](Operator& op) {
            std::uint32_t raw = 0;
            if (const QOR_Result r = op.ReadRegisterIfOpen(kFpgaTemperature, raw, timeoutMs);
                r != QOR_SUCCESS) {
                return r;
            }
            // Only now is raw known to be a 12-bit value; 4096 or more fails and leaves celsius
            // unchanged.
            if (raw > kFpgaTemperatureMaxRaw) return QOR_FAILED;
            celsius = fpgaCelsius(raw);
            return QOR_SUCCESS;
        });
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Device_Temperature(std::uint64_t station, float& celsius,
                                                         std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onStation(impl, station, [&](Operator& op) {
            std::uint32_t raw = 0;
            const QOR_Result r = op.ReadRegisterIfOpen(kDeviceTemperature, raw, timeoutMs);
            // There is no range check as for the FPGA: every word read is converted, from its low
            // 16 bits.
            if (r == QOR_SUCCESS) celsius = deviceCelsius(raw);
            return r;
        });
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Device_RTC(std::uint64_t station, std::uint64_t& ticks,
                                                 std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onStation(impl, station, [&](Operator& op) {
            // The caller's variable goes straight to the station's call without a local copy, so
            // that call alone decides what it holds after a failure.
            return op.Op_QorZELT_Get_Device_RTC(ticks, timeoutMs);
        });
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Device_RTC_Str(std::uint64_t station, char* buffer,
                                                     std::uint64_t size,
                                                     std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        return onStation(impl, station, [&](Operator& op) {
            // Refused before the clock is read, but after the station check, so a wrong station
            // number is reported first.
            if (buffer == nullptr) return QOR_INVALID_ARGUMENT;
            std::string text;
            if (const QOR_Result r = op.Op_QorZELT_Get_Device_RTC_Str(text, timeoutMs);
                r != QOR_SUCCESS) {
                return r;
            }
            // The terminating null counts: a text of 19 characters needs a size of 20. A smaller
            // buffer is left untouched, and the size needed is not reported.
            if (size < text.size() + 1) return QOR_BUFFER_TOO_SMALL;
            // The extra byte copies the null that c_str() guarantees.
            std::memcpy(buffer, text.c_str(), text.size() + 1);
            return QOR_SUCCESS;
        });
    });
}
