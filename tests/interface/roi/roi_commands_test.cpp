// The ROI commands of the camera on a simulated two-station device: the range checks and what
// a range does while the ROI is off, the switch's station geometry, enable register and
// windows, and where the enable loop stops (metadata, unsupported firmware, a refused write, a
// station without its link).
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/blend_roi_registers.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;

constexpr char kTwoStations[] = "QOR-ZELT-960-10GM-AA";

class RoiCommands : public SimCameraTest {
protected:
    // Not done in SetUp, because a test picks the probe behaviour first. The callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, since a failed ASSERT in here returns only from this function.
    void open(sim::RoiProbeBehaviour probe = sim::RoiProbeBehaviour::Writable,
              std::uint32_t fixed = 0) {
        sim::DeviceConfig config;
        config.model = kTwoStations;
        config.stations = 2;
        device_ = &openDevice(config, [&](sim::Station& s) {
            // Passed as a set-up callback and not applied afterwards, because roi.supported is
            // already settled when the camera is open.
            sim::setRoiProbeBehaviour(s, probe, fixed);
        });
        stationWidth = cameraPrivate().stations[0]->GetDpiParam(Operator::kDpiStationWidth, -1);
        allWidth = cameraPrivate().stations[0]->GetDpiParam(Operator::kDpiWidthAll, -1);
        // The tests split ranges at stationWidth, which is right only if both stations have an
        // equal share of the image.
        ASSERT_EQ(allWidth, 2 * stationWidth);
    }
    std::uint32_t peek(int station, std::uint32_t address) {
        return device_->station(station).registers().peek(address);
    }
    // Positions count from 1 as in the simulation, while the vector counts from 0.
    Operator& station(int position) { return *cameraPrivate().stations[position - 1]; }

    sim::Device* device_ = nullptr;
    std::int32_t stationWidth = 0;
    std::int32_t allWidth = 0;
};

TEST_F(RoiCommands, RangeIsCheckedAgainstTheImageWidthOfAllStations) {
    ASSERT_NO_FATAL_FAILURE(open());
    struct Case {
        std::int32_t start, end;
        QOR_Result result;
    };
    // 0..256 is accepted and 0..255 is not, and the last valid end is allWidth - 1. The INT32_MIN
    // pairs guard the width calculation against overflow: INT32_MIN - 300 wraps in 32 bits to
    // 2147483348, which would look like a very wide range.
    const Case cases[] = {
        {0, 255, QOR_INVALID_ARGUMENT},          {0, 256, QOR_SUCCESS},
        {100, allWidth, QOR_INVALID_ARGUMENT},   {100, allWidth - 1, QOR_SUCCESS},
        {-1, 500, QOR_INVALID_ARGUMENT},         {500, 400, QOR_INVALID_ARGUMENT},
        {INT32_MIN, 300, QOR_INVALID_ARGUMENT},  {300, INT32_MIN, QOR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        // The range from the case before is the reference: after 0..256 was accepted, the refused
        // 100..allWidth must still leave 0 and 256 in place.
        std::int32_t before[2] = {};
        ASSERT_EQ(camera().QorZELT_Get_ROI_Rangle(before[0], before[1], 0), QOR_SUCCESS);
        EXPECT_EQ(camera().QorZELT_Set_ROI_Rangle(c.start, c.end, 0), c.result)
            << c.start << ".." << c.end;
        std::int32_t start = 0, end = 0;
        ASSERT_EQ(camera().QorZELT_Get_ROI_Rangle(start, end, 0), QOR_SUCCESS);
        if (c.result == QOR_SUCCESS) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        } else {
            EXPECT_EQ(start, before[0]);
            EXPECT_EQ(end, before[1]);
        }
    }
}

// The range is one station width long and lies across the seam. With a width of 1000, half is 500
// and the range 500..1499: station 1 gets the window 500..999 and station 2 gets 0..499, counted
// from its own first column.
TEST_F(RoiCommands, RangeWhileOffWritesTheWindowsButNotTheEnable) {
    ASSERT_NO_FATAL_FAILURE(open());
    const std::int32_t half = stationWidth / 2;
    LogCapture log;
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(half, stationWidth + half - 1, 0), QOR_SUCCESS);
    // at(0) throws when no such line was logged, which fails the test, whereas an index would read
    // past the end of an empty vector.
    EXPECT_EQ(log.newLinesContaining("Set_ROI_Rangle:").at(0).message,
              "Set_ROI_Rangle:" + std::to_string(half) + "," + std::to_string(stationWidth + half - 1));
    EXPECT_EQ(peek(1, sim::kRoiWindowStartRegister), static_cast<std::uint32_t>(half));
    EXPECT_EQ(peek(1, sim::kRoiWindowEndRegister), static_cast<std::uint32_t>(stationWidth - 1));
    EXPECT_EQ(peek(2, sim::kRoiWindowStartRegister), 0u);
    EXPECT_EQ(peek(2, sim::kRoiWindowEndRegister), static_cast<std::uint32_t>(half - 1));
    // The journal is checked as well as the register, because writing a 0 would leave the same
    // value behind.
    EXPECT_TRUE(writesTo(sim::kRoiEnableRegister).empty());
    EXPECT_EQ(peek(1, sim::kRoiEnableRegister), 0u);
    // The stations keep their full share while the ROI is off.
    EXPECT_EQ(station(1).m_imageStart, 0);
    EXPECT_EQ(station(1).m_width, stationWidth);
}

TEST_F(RoiCommands, RangeRefusedWhileAcquiringOrWithoutStationOne) {
    ASSERT_NO_FATAL_FAILURE(open());
    // A known range set beforehand, so that the end of the test can show that none of the refused
    // calls replaced it.
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(0, 1000, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_EQ(camera().QorZELT_Set_ROI_Rangle(10, 2000, 0), QOR_ACQUISITION_RUNNING);
    EXPECT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_ACQUISITION_RUNNING);
    // Stopped first, so that the next refusal comes from the closed station and not from the
    // running acquisition.
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);

    // Without station 1 there is no width to check against: nothing changes.
    station(1).m_isOpen = false;
    // Drops the traffic of start and stop, so the empty journal at the end speaks for the refused
    // call alone.
    network().journal().clear();
    EXPECT_EQ(camera().QorZELT_Set_ROI_Rangle(10, 2000, 0), QOR_NOT_OPEN);
    station(1).m_isOpen = true;
    std::int32_t start = 0, end = 0;
    ASSERT_EQ(camera().QorZELT_Get_ROI_Rangle(start, end, 0), QOR_SUCCESS);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1000);
    EXPECT_TRUE(journal().empty());
}

TEST_F(RoiCommands, EnableSplitsTheRangeOverTheStationsAndDisableResets) {
    ASSERT_NO_FATAL_FAILURE(open());
    const std::int32_t half = stationWidth / 2;
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(half, stationWidth + half - 1, 0), QOR_SUCCESS);
    // Setting the range has already written the windows. Clearing the journal here means that the
    // window writes found below come from the enable.
    network().journal().clear();
    LogCapture log;
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    EXPECT_EQ(log.newLinesContaining("Set_ROI_Enable").at(0).message, "Set_ROI_Enable:1");
    // The two widths add up to the length of the range: stationWidth - half on station 1 and half
    // on station 2. Only station 1 starts inside its own image, since the range runs on from the
    // first column of station 2.
    EXPECT_EQ(station(1).m_imageStart, half);
    EXPECT_EQ(station(1).m_width, stationWidth - half);
    EXPECT_EQ(station(2).m_imageStart, 0);
    EXPECT_EQ(station(2).m_width, half);
    // The pairs are (station, value) in the order written, so this also fixes that station 1 is
    // switched before station 2.
    EXPECT_EQ(writesTo(sim::kRoiEnableRegister),
              (std::vector<std::pair<int, std::uint32_t>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(writesTo(sim::kRoiWindowStartRegister),
              (std::vector<std::pair<int, std::uint32_t>>{{1, static_cast<std::uint32_t>(half)},
                                                           {2, 0}}));
    EXPECT_EQ(writesTo(sim::kRoiWindowEndRegister),
              (std::vector<std::pair<int, std::uint32_t>>{
                  {1, static_cast<std::uint32_t>(stationWidth - 1)},
                  {2, static_cast<std::uint32_t>(half - 1)}}));
    // Preset to the opposite value, so a getter that returns success without storing anything is
    // noticed.
    QorZELT_FuncEnable enabled = QorZELT_Func_Disable;
    ASSERT_EQ(camera().QorZELT_Get_ROI_Enable(&enabled, 0), QOR_SUCCESS);
    EXPECT_EQ(enabled, QorZELT_Func_Enable);

    network().journal().clear();
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Disable, 0), QOR_SUCCESS);
    EXPECT_EQ(writesTo(sim::kRoiEnableRegister),
              (std::vector<std::pair<int, std::uint32_t>>{{1, 0}, {2, 0}}));
    // Switching off writes the enable register alone; the window registers keep the values of the
    // last range.
    EXPECT_TRUE(writesTo(sim::kRoiWindowStartRegister).empty());
    EXPECT_TRUE(writesTo(sim::kRoiWindowEndRegister).empty());
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(station(p).m_imageStart, 0);
        EXPECT_EQ(station(p).m_width, stationWidth);
    }
    // The range outlives the switch.
    std::int32_t start = 0, end = 0;
    ASSERT_EQ(camera().QorZELT_Get_ROI_Rangle(start, end, 0), QOR_SUCCESS);
    EXPECT_EQ(start, half);
    EXPECT_EQ(end, stationWidth + half - 1);
}

TEST_F(RoiCommands, EnableValuesThatChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Whole rows with metadata cannot be cut: 52, the ROI stays off.
    for (const auto& op : cameraPrivate().stations) op->m_param.m_metaDataState = 1;
    EXPECT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_META_CONFLICT);
    // Taken back so that the metadata conflict cannot decide the next call.
    for (const auto& op : cameraPrivate().stations) op->m_param.m_metaDataState = 0;
    // Any other value logs and answers 0.
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Set_ROI_Enable(static_cast<QorZELT_FuncEnable>(2), 0), QOR_SUCCESS);
    EXPECT_EQ(log.newLinesContaining("Set_ROI_Enable").at(0).message, "Set_ROI_Enable:2");
    QorZELT_FuncEnable enabled = QorZELT_Func_Enable;
    ASSERT_EQ(camera().QorZELT_Get_ROI_Enable(&enabled, 0), QOR_SUCCESS);
    EXPECT_EQ(enabled, QorZELT_Func_Disable);
    // Covers both calls: neither the conflict nor the odd value may reach a register, not even to
    // write an enable of 0.
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(camera().QorZELT_Get_ROI_Enable(nullptr, 0), QOR_INVALID_ARGUMENT);
}

TEST_F(RoiCommands, FirmwareWithoutTheRoiGetsNoRegisterWrites) {
    ASSERT_NO_FATAL_FAILURE(open(sim::RoiProbeBehaviour::FixedValue, 5));
    // Confirms that the probe set-up took effect; otherwise the missing writes below could have
    // another cause. The commands still answer QOR_SUCCESS, so a caller cannot tell from the
    // result that the firmware did nothing.
    ASSERT_FALSE(cameraPrivate().roi.supported);
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(100, 1000, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Disable, 0), QOR_SUCCESS);
    // Reads are allowed here, so the entries are checked one by one instead of expecting an empty
    // journal.
    for (const auto& e : journal()) EXPECT_NE(e.operation, sim::Operation::Write) << e.address;
}

struct LoopFault {
    const char* name;
    // Both the expected answer and the switch by which the test body decides which fault to set
    // up.
    QOR_Result result;
};

class RoiEnableLoop : public RoiCommands, public ::testing::WithParamInterface<LoopFault> {};

// The second station refuses the enable write (61) or has lost its link (26): the loop ends
// there with that code and the message; the first station keeps its write and no window is
// written after.
TEST_P(RoiEnableLoop, StopsAtTheFailingStation) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(100, 1000, 0), QOR_SUCCESS);
    if (GetParam().result == QOR_WRITE_FAILED) {
        device_->station(2).registers().failWrites(sim::kRoiEnableRegister, 100);
    } else {
        // Only the library's flag changes; the simulated station still works, so its register can
        // be read below to show that nothing was written.
        station(2).m_isOpen = false;
    }
    // The range above wrote the windows while the station still worked. Those writes must go, or
    // the check for missing window writes would fail.
    network().journal().clear();
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), GetParam().result);
    // Station 1 comes first in the loop and is not rolled back, so after a failure the two
    // stations differ: 1 on the first, 0 on the second.
    EXPECT_EQ(peek(1, sim::kRoiEnableRegister), 1u);
    EXPECT_EQ(peek(2, sim::kRoiEnableRegister), 0u);
    EXPECT_TRUE(writesTo(sim::kRoiWindowStartRegister).empty());
    const auto lines = log.newLinesContaining("set roi enable");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "station:2 set roi enable:1 failed.");
    EXPECT_EQ(lines[0].level, "error");
    // Gives the fixture an open station again for closing the camera. After the refused write the
    // flag was still true and this changes nothing.
    station(2).m_isOpen = true;
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, RoiEnableLoop,
                         ::testing::Values(LoopFault{"RefusedWrite", QOR_WRITE_FAILED},
                                           LoopFault{"StationNotOpen", QOR_NOT_OPEN}),
                         [](const auto& info) { return std::string(info.param.name); });

// The arguments are valid, with a non-null pointer for the getter and a range wide enough to be
// accepted, so the unopened camera is the only reason to refuse.
TEST_F(RoiCommands, NotOpenGives26) {
    QorZELTCamera never;
    std::int32_t a = 0, b = 0;
    QorZELT_FuncEnable e = QorZELT_Func_Disable;
    EXPECT_EQ(never.QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_NOT_OPEN);
    EXPECT_EQ(never.QorZELT_Get_ROI_Enable(&e, 0), QOR_NOT_OPEN);
    EXPECT_EQ(never.QorZELT_Set_ROI_Rangle(0, 300, 0), QOR_NOT_OPEN);
    EXPECT_EQ(never.QorZELT_Get_ROI_Rangle(a, b, 0), QOR_NOT_OPEN);
}

}  // namespace
}  // namespace qorzelt::test
