#pragma once

// What the geometry tests share: the registers they watch, a station's geometry fields as one
// comparable value, the journal reduced to register accesses, and the check of a refusal.

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_hw_driver.h"
#include "driver/station/station_rig.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"

namespace qorzelt::test {

inline constexpr std::uint32_t kCameraWidthRegister = 0x00020064;
inline constexpr std::uint32_t kSensorHeightRegister = 0x00020068;
inline constexpr std::uint32_t kFpgaHeightRegister = 0x01030010;
inline constexpr std::uint32_t kCombineTimeoutRegister = 0x01030014;
inline constexpr std::uint32_t kPixelFormatRegister = 0x01030020;
inline constexpr std::uint32_t kDpiLimitRegister = 0x01020404;

// The fields the DPI switch and the height setter write.
struct GeometryFields {
    std::int32_t rowPitch = 0;
    std::int32_t width = 0;
    std::int32_t imageStart = 0;
    std::int32_t cropWidth = 0;
    std::int32_t height = 0;
    std::int32_t boardFrameCount = 0;
    std::int32_t dpiIndex = 0;
    std::int32_t lineIdOffset = 0;
    std::int32_t rtcOffset = 0;

    static GeometryFields of(const Operator& op) {
        return {op.m_rowPitch,        op.m_width,           op.m_imageStart,
                op.m_cropWidth,       op.m_height,          op.m_boardFrameCount,
                op.m_param.m_dpiIndex, op.m_lineIdOffset,   op.m_rtcOffset};
    }
    bool operator==(const GeometryFields&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const GeometryFields& g) {
    return os << "{pitch " << g.rowPitch << ", width " << g.width << ", start " << g.imageStart
              << ", crop " << g.cropWidth << ", height " << g.height << ", frames "
              << g.boardFrameCount << ", dpi " << g.dpiIndex << ", line id " << g.lineIdOffset
              << ", rtc " << g.rtcOffset << "}";
}

// One register access as the journal records it.
struct Access {
    qorzelt_sim::Operation operation = qorzelt_sim::Operation::Read;
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    bool failed = false;

    bool operator==(const Access&) const = default;
};

inline Access write(std::uint32_t address, std::uint32_t value) {
    return {qorzelt_sim::Operation::Write, address, value, false};
}
inline Access read(std::uint32_t address, std::uint32_t value) {
    return {qorzelt_sim::Operation::Read, address, value, false};
}

inline std::ostream& operator<<(std::ostream& os, const Access& a) {
    os << (a.operation == qorzelt_sim::Operation::Write ? "W " : "R ") << std::hex << "0x"
       << a.address << " = 0x" << a.value << std::dec;
    return a.failed ? os << " (failed)" : os;
}

inline std::vector<Access> accessesOf(const std::vector<qorzelt_sim::JournalEntry>& journal) {
    std::vector<Access> out;
    for (const qorzelt_sim::JournalEntry& e : journal) {
        if (e.operation == qorzelt_sim::Operation::Command) continue;
        out.push_back({e.operation, e.address, e.value, e.failed});
    }
    return out;
}

// Reads of one address in the journal.
inline int readsOf(const std::vector<qorzelt_sim::JournalEntry>& journal, std::uint32_t address) {
    int n = 0;
    for (const qorzelt_sim::JournalEntry& e : journal) {
        if (e.operation == qorzelt_sim::Operation::Read && e.address == address) ++n;
    }
    return n;
}

// Prepares station 1 of the rig, then expects the call to give `want` with nothing sent to the
// camera or the board and the geometry fields unchanged; `logged`, when given, is logged once.
inline void expectRefusedWithoutIo(StationRig& rig, const std::function<void(Operator&)>& prepare,
                                   const std::function<QOR_Result(Operator&)>& call,
                                   QOR_Result want, const char* logged) {
    Operator& op = rig.op();
    prepare(op);
    const GeometryFields before = GeometryFields::of(op);
    const std::uint64_t boardCalls = qorzelt_sim::network().callFaults().calls("FgSetInfo");
    LogCapture capture;

    EXPECT_EQ(call(op), want);
    EXPECT_TRUE(rig.journal().empty());
    EXPECT_EQ(qorzelt_sim::network().callFaults().calls("FgSetInfo"), boardCalls);
    EXPECT_EQ(GeometryFields::of(op), before);
    if (logged != nullptr) {
        EXPECT_EQ(capture.newLinesContaining(logged).size(), 1u) << logged;
    }
}

}  // namespace qorzelt::test
