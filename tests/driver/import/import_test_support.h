#pragma once

// What the import and copy tests share: a rig of stations as opening leaves them before their
// import (on the fake clock), the camera registers the import reads, and a way to give a station
// a consistent set of distinct parameter values.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_hw_driver.h"
#include "driver/station/station_rig.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/station.h"
#include "support/fake_clock.h"

namespace qorzelt::test {

inline constexpr std::uint32_t kImportTimeoutMs = 2000;

// Camera registers of the import, by what they hold.
namespace reg {
inline constexpr std::uint32_t kTrigSource = 0x03000100;
inline constexpr std::uint32_t kLinePeriod = 0x01020014;
inline constexpr std::uint32_t kInternNums = 0x01020018;
inline constexpr std::uint32_t kIoPeriod = 0x01020020;
inline constexpr std::uint32_t kIoMode = 0x01020028;
inline constexpr std::uint32_t kIoNums = 0x0102002C;
inline constexpr std::uint32_t kIoDelay = 0x01020030;
inline constexpr std::uint32_t kIoFilter = 0x01020034;
inline constexpr std::uint32_t kIoDiv = 0x01020038;
inline constexpr std::uint32_t kEncoderControl = 0x01020040;  // trigger bits 0-3, count 4-7
inline constexpr std::uint32_t kEncoderIgnore = 0x01020044;
inline constexpr std::uint32_t kEncoderDiv = 0x01020048;
inline constexpr std::uint32_t kEncoderFilter = 0x01020258;
inline constexpr std::uint32_t kMultipleEnable = 0x01020240;
inline constexpr std::uint32_t kInputMultiple = 0x01020244;  // multiple - 1
inline constexpr std::uint32_t kFakeMode = 0x01030004;
inline constexpr std::uint32_t kFakePeriod = 0x01030008;
inline constexpr std::uint32_t kAcq2Enable = 0x01020050;
inline constexpr std::uint32_t kAcq2TrigSource = 0x03000104;
inline constexpr std::uint32_t kAcq2LinePeriod = 0x01020054;
inline constexpr std::uint32_t kAcq2InternNums = 0x01020058;
inline constexpr std::uint32_t kAcq2IoPeriod = 0x01020060;
inline constexpr std::uint32_t kAcq2IoMode = 0x01020068;
inline constexpr std::uint32_t kAcq2IoNums = 0x0102006C;
inline constexpr std::uint32_t kAcq2IoDelay = 0x01020070;
inline constexpr std::uint32_t kAcq2IoFilter = 0x01020074;
inline constexpr std::uint32_t kAcq2IoDiv = 0x01020078;
inline constexpr std::uint32_t kAcq2EncoderControl = 0x01020080;
inline constexpr std::uint32_t kAcq2EncoderIgnore = 0x01020084;
inline constexpr std::uint32_t kAcq2EncoderDiv = 0x01020088;
inline constexpr std::uint32_t kLedMask = 0x01020230;
inline constexpr std::uint32_t kPixelFormat = 0x01030020;
inline constexpr std::uint32_t kUserGain = 0x01040040;  // 1/16 steps
inline constexpr std::uint32_t kGamma = 0x01040028;
inline constexpr std::uint32_t kPixelCorrect = 0x01040060;
inline constexpr std::uint32_t kFpgaHeight = 0x01030010;  // height - 1
inline constexpr std::uint32_t kTimingCycle = 0x01020100;
inline constexpr std::uint32_t kSegmentOverlap = 0x01011004;
inline constexpr std::uint32_t kSegmentDelay = 0x01011008;
inline constexpr std::uint32_t kSegmentInvert = 0x0101100C;
// Light window of channel k.
constexpr std::uint32_t lightStart(std::uint32_t k) { return 0x01020104 + 0x10 * k; }
constexpr std::uint32_t lightEnd(std::uint32_t k) { return 0x01020108 + 0x10 * k; }
}  // namespace reg

struct RegisterValue {
    std::uint32_t address;
    std::uint32_t value;
};

// Distinct values in every register the import reads, none of which it corrects: periods within
// 200000 ticks, dividers and multiple not 0, both encoders counting with a trigger mode, LED mode
// 7 on channels 0, 1 and 2 (the default selection) with three exposures, 600 lines.
inline std::vector<RegisterValue> distinctParameters(std::uint32_t salt) {
    return {
        {reg::kTrigSource, 2},
        {reg::kLinePeriod, 150000 + salt},
        {reg::kInternNums, 11 + salt},
        {reg::kIoPeriod, 12345 + salt},
        {reg::kIoMode, 3},
        {reg::kIoNums, 13 + salt},
        {reg::kIoDelay, 14 + salt},
        {reg::kIoFilter, 15 + salt},
        {reg::kIoDiv, 16 + salt},
        {reg::kEncoderControl, 0x21},  // count mode 2, trigger mode 1
        {reg::kEncoderIgnore, 17 + salt},
        {reg::kEncoderDiv, 18 + salt},
        {reg::kEncoderFilter, 19 + salt},
        {reg::kMultipleEnable, 1},
        {reg::kInputMultiple, 4 + salt},  // multiple 5 + salt
        {reg::kFakeMode, 2},
        {reg::kFakePeriod, 20 + salt},
        {reg::kAcq2Enable, 1},
        {reg::kAcq2TrigSource, 1},
        {reg::kAcq2LinePeriod, 160000 + salt},
        {reg::kAcq2InternNums, 21 + salt},
        {reg::kAcq2IoPeriod, 22 + salt},
        {reg::kAcq2IoMode, 5},
        {reg::kAcq2IoNums, 23 + salt},
        {reg::kAcq2IoDelay, 24 + salt},
        {reg::kAcq2IoFilter, 25 + salt},
        {reg::kAcq2IoDiv, 26 + salt},
        {reg::kAcq2EncoderControl, 0x13},  // count mode 1, trigger mode 3
        {reg::kAcq2EncoderIgnore, 27 + salt},
        {reg::kAcq2EncoderDiv, 28 + salt},
        {reg::kLedMask, 0x7},
        {reg::lightStart(0), 100}, {reg::lightEnd(0), 199 + salt},
        {reg::lightStart(1), 300}, {reg::lightEnd(1), 449 + salt},
        {reg::lightStart(2), 500}, {reg::lightEnd(2), 699 + salt},
        {reg::kPixelFormat, 1},
        {reg::kUserGain, 40 + salt},  // 2.5 + salt / 16
        {reg::kGamma, 1},
        {reg::kPixelCorrect, 1},
        {reg::kFpgaHeight, 599},
    };
}

inline void poke(qorzelt_sim::Station& station, const std::vector<RegisterValue>& values) {
    for (const RegisterValue& v : values) station.registers().poke(v.address, v.value);
}

// The cache an import of distinctParameters(salt) gives.
inline OperatorParamCache expectedCache(std::uint32_t salt, std::int32_t dpiIndex) {
    const auto s = static_cast<std::int32_t>(salt);
    OperatorParamCache c;
    c.m_acqTrigSource = 2;
    c.m_acqInternTrigPeriod = 150000 + salt;
    c.m_acqInternTrigNums = 11 + s;
    c.m_acqIoTrigPeriod = 12345 + salt;
    c.m_acqIoMode = 3;
    c.m_acqIoTrigNums = 13 + s;
    c.m_acqIoOutputDelay = 14 + s;
    c.m_acqIoFilterWidth = 15 + s;
    c.m_acqIoInputDiv = 16 + s;
    c.m_acqEncoderTriggerMode = 1;
    c.m_acqEncoderCountMode = 2;
    c.m_acqEncoderIgnore = 17 + s;
    c.m_acqEncoderInputDiv = 18 + s;
    c.m_acqEncoderFilterWidth = 19 + s;
    c.m_fakeFpgaMode = 2;
    c.m_fakeFpgaPeriod = 20 + salt;
    c.m_acq2Enable = 1;
    c.m_acq2TrigSource = 1;
    c.m_acq2InternTrigPeriod = 160000 + salt;
    c.m_acq2InternTrigNums = 21 + s;
    c.m_acq2IoTrigPeriod = 22 + salt;
    c.m_acq2IoMode = 5;
    c.m_acq2IoTrigNums = 23 + s;
    c.m_acq2IoOutputDelay = 24 + s;
    c.m_acq2IoFilterWidth = 25 + s;
    c.m_acq2IoInputDiv = 26 + s;
    c.m_acq2EncoderTriggerMode = 3;
    c.m_acq2EncoderCountMode = 1;
    c.m_acq2EncoderFilterWidth = 19 + s;
    c.m_acq2EncoderIgnore = 27 + s;
    c.m_acq2EncoderInputDiv = 28 + s;
    c.m_acq2EncoderMultipleEnable = 1;
    c.m_acq2EncoderInputMultiple = 5 + salt;
    c.m_ledTriggerMode = 7;
    c.m_exposure1 = 100 + s;
    c.m_exposure2 = 150 + s;
    c.m_exposure3 = 200 + s;
    c.m_pixelFormat = 1;
    c.m_userDigitalGain = 2.5 + s / 16.0;
    c.m_gammaEnable = 1;
    c.m_pixelCorrectEnable = 1;
    c.m_dpiIndex = dpiIndex;
    return c;
}

// Writes to one address in the journal.
inline int writesTo(const std::vector<qorzelt_sim::JournalEntry>& journal, std::uint32_t address) {
    int n = 0;
    for (const auto& e : journal) {
        if (e.operation == qorzelt_sim::Operation::Write && e.address == address) ++n;
    }
    return n;
}

// Stations as opening leaves them before their import: map, DPI, board, not marked open.
class ImportRig : public StationRig {
public:
    explicit ImportRig(RigLink link, int stations = 1)
        : StationRig(link, RigOptions{.stations = stations, .dpiIndex = qorzelt_sim::kDpi300}) {
        for (int p = 1; p <= stations; ++p) op(p).m_isOpen = false;
    }

    std::uint32_t word(std::uint32_t address, int position = 1) {
        return station(position).registers().peek(address);
    }

private:
    ScopedFakeClock clock_;
};

}  // namespace qorzelt::test
