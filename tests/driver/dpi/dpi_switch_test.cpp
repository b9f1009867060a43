// The DPI switch of a station over both links, on the fake clock: the two routes of the DPI code
// as the journal shows them, the geometry it leaves against the simulated camera's own rows for
// several models, the confirmation on its 51st read or never, colour rows, the refusals before
// any I/O, and each failing step with its code.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dpi/dpi_test_support.h"
#include "driver/station/station_rig.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/network.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

namespace sim = qorzelt_sim;
using namespace std::chrono_literals;
using qorzelt::test::Access;
using qorzelt::test::accessesOf;
using qorzelt::test::GeometryFields;
using qorzelt::test::kCameraWidthRegister;
using qorzelt::test::kDpiLimitRegister;
using qorzelt::test::linkName;
using qorzelt::test::LogCapture;
using qorzelt::test::read;
using qorzelt::test::readsOf;
using qorzelt::test::RigLink;
using qorzelt::test::RigOptions;
using qorzelt::test::ScopedFakeClock;
using qorzelt::test::StationRig;
using qorzelt::test::write;

constexpr std::uint32_t kUnusedTimeout = 7;  // the switch uses its own serial time-out

const sim::DpiGeometry& simGeometry(StationRig& rig, int dpiIndex, int position = 1) {
    const sim::DpiGeometry* g = rig.station(position).model().geometry(dpiIndex);
    if (g == nullptr) throw std::invalid_argument("the model does not offer the DPI");
    return *g;
}

std::uint32_t simCode(StationRig& rig, int dpiIndex) {
    return sim::acceptedDpiCode(simGeometry(rig, dpiIndex)).value();
}

std::int64_t boardInfo(const Operator& op, std::uint32_t id) {
    std::int64_t value = -1;
    EXPECT_EQ(FgGetInfo(op.m_hBoard, id, &value), FG_OK);
    return value;
}

std::vector<std::string> messages(const std::vector<qorzelt::test::LogLine>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.message);
    return out;
}

class DpiSwitch : public ::testing::TestWithParam<RigLink> {
protected:
    ScopedFakeClock clock_;
};

std::string linkCase(const ::testing::TestParamInfo<RigLink>& info) {
    return linkName(info.param);
}

// ---- Routes ---------------------------------------------------------------------------------

// 300 to 1200 dpi goes through the main board and is polled at once; 900 and 1800 dpi go to the
// FPGA, which is given 500 ms before the first poll.
TEST_P(DpiSwitch, MainBoardRoutePollsAtOnce) {
    StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
    const auto pitch = simGeometry(rig, sim::kDpi600).rowPitch;
    const std::uint32_t code = simCode(rig, sim::kDpi600);

    ASSERT_EQ(rig.op().Op_QorZELT_Set_Img_DPI(sim::kDpi600, kUnusedTimeout), QOR_SUCCESS);
    EXPECT_EQ(accessesOf(rig.journal()),
              (std::vector<Access>{write(kCameraWidthRegister, pitch),
                                   write(sim::kMainBoardDpiRegister, code),
                                   read(sim::kFpgaDpiRegister, code),
                                   write(kDpiLimitRegister, 2898)}));
    EXPECT_TRUE(clock_->sleeps().empty());
}

TEST_P(DpiSwitch, FpgaRouteWaitsBeforeItPolls) {
    StationRig rig(GetParam(), RigOptions{.model = "QOR-VRD-236-10GM-18L",
                                          .dpiIndex = sim::kDpi900});
    const auto pitch = simGeometry(rig, sim::kDpi1800).rowPitch;
    const std::uint32_t code = simCode(rig, sim::kDpi1800);

    ASSERT_EQ(rig.op().Op_QorZELT_Set_Img_DPI(sim::kDpi1800, kUnusedTimeout), QOR_SUCCESS);
    EXPECT_EQ(accessesOf(rig.journal()),
              (std::vector<Access>{write(kCameraWidthRegister, pitch),
                                   write(sim::kFpgaDpiRegister, code),
                                   read(sim::kFpgaDpiRegister, code),
                                   write(kDpiLimitRegister, 0)}));
    EXPECT_EQ(clock_->sleeps(), (std::vector<std::chrono::nanoseconds>{500ms}));
}

// ---- Geometry after the switch ---------------------------------------------------------------

struct ModelCase {
    const char* model;
    int stations;
    int position;  // the station switched
    int from;
    int to;
};

// The fields, the board and the camera registers agree with the rows the simulated station
// sends once it has switched: the last station of multi-station models (whose crop and width
// differ), the 395's own codes, both FPGA models and both colour kinds.
TEST_P(DpiSwitch, LeavesTheGeometryOfTheCamerasNewRows) {
    const std::vector<ModelCase> cases = {
        {"QOR-ZELT-1590-10GM-AA", 3, 3, sim::kDpi300, sim::kDpi600},
        {"QOR-ZELT-1380-10GM-AA1", 4, 4, sim::kDpi600, sim::kDpi300},
        {"QOR-ZELT-395-10GM-CB", 1, 1, sim::kDpi300, sim::kDpi1200},
        {"QOR-ZELT-395-CLM_12L", 1, 1, sim::kDpi1200, sim::kDpi300},
        {"QOR-ZELT-392-10GM-AA1", 1, 1, sim::kDpi600, sim::kDpi300},
        {"QOR-VRD-236-10GM-18L", 2, 2, sim::kDpi900, sim::kDpi1800},
        {"QOR-VRD-355-10GC-18L", 1, 1, sim::kDpi1800, sim::kDpi900},
        {"QOR-ZELT-340-10GC-AA", 1, 1, sim::kDpi300, sim::kDpi600},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " station " + std::to_string(c.position));
        StationRig rig(GetParam(),
                       RigOptions{.model = c.model, .stations = c.stations, .dpiIndex = c.from});
        Operator& op = rig.op(c.position);
        sim::Station& station = rig.station(c.position);

        ASSERT_EQ(op.Op_QorZELT_Set_Img_DPI(c.to, kUnusedTimeout), QOR_SUCCESS);
        ASSERT_EQ(station.dpiIndex(), c.to) << "the camera did not switch";
        const sim::DpiGeometry& g = station.geometry();
        const auto pitch = static_cast<std::int32_t>(g.rowPitch);
        const std::int32_t cameraWidth = station.model().colour ? pitch / 3 : pitch;
        const std::int32_t frames = Operator::boardFrameCountFor(op.m_height, pitch);
        const auto as32 = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
        const GeometryFields want{pitch,
                                  as32(station.pictureWidth()),
                                  0,
                                  as32(g.imageAreaBytes - g.pictureWidths.back()),
                                  qorzelt::test::kRigHeight,
                                  frames,
                                  c.to,
                                  as32(g.lineIdOffset),
                                  as32(g.clockOffset)};
        EXPECT_EQ(GeometryFields::of(op), want);
        EXPECT_EQ(station.registers().peek(kCameraWidthRegister),
                  static_cast<std::uint32_t>(cameraWidth));
        EXPECT_EQ(boardInfo(op, FG_INFO_WIDTH), cameraWidth);
        EXPECT_EQ(boardInfo(op, FG_INFO_BUFFER_COUNT), frames);
    }
}

// A colour row goes to the camera and the board in pixels of three bytes, while the frame count
// and the row pitch keep the bytes: at 65536 lines the two give different counts.
TEST_P(DpiSwitch, ColourRowsAreGivenInPixelsButCountedInBytes) {
    StationRig rig(GetParam(), RigOptions{.model = "QOR-ZELT-340-10GC-AA",
                                          .dpiIndex = sim::kDpi300});
    Operator& op = rig.op();
    op.m_height = 65536;
    const auto pitch = static_cast<std::int32_t>(simGeometry(rig, sim::kDpi600).rowPitch);
    ASSERT_EQ(pitch % 3, 0);
    ASSERT_NE(Operator::boardFrameCountFor(op.m_height, pitch),
              Operator::boardFrameCountFor(op.m_height, pitch / 3));

    ASSERT_EQ(op.Op_QorZELT_Set_Img_DPI(sim::kDpi600, kUnusedTimeout), QOR_SUCCESS);
    EXPECT_EQ(accessesOf(rig.journal()).front(),
              write(kCameraWidthRegister, static_cast<std::uint32_t>(pitch / 3)));
    EXPECT_EQ(boardInfo(op, FG_INFO_WIDTH), pitch / 3);
    EXPECT_EQ(op.m_rowPitch, pitch);
    EXPECT_EQ(op.m_boardFrameCount, Operator::boardFrameCountFor(65536, pitch));
    EXPECT_EQ(boardInfo(op, FG_INFO_BUFFER_COUNT), op.m_boardFrameCount);
}

// ---- Confirmation ---------------------------------------------------------------------------

TEST_P(DpiSwitch, ConfirmationOnTheLastReadSucceeds) {
    StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
    sim::installDpiRegisters(rig.station(), 50);  // the 51st read gives the new code

    ASSERT_EQ(rig.op().Op_QorZELT_Set_Img_DPI(sim::kDpi600, kUnusedTimeout), QOR_SUCCESS);
    EXPECT_EQ(readsOf(rig.journal(), sim::kFpgaDpiRegister), 51);
    EXPECT_EQ(clock_->sleeps(), std::vector<std::chrono::nanoseconds>(50, 100ms));
    EXPECT_EQ(rig.op().m_param.m_dpiIndex, sim::kDpi600);
    EXPECT_EQ(rig.station().dpiIndex(), sim::kDpi600);
}

// 51 old codes in about 5 s: 40 with the time-out logged. The camera and board widths and the
// frame count are already the new DPI's; the geometry fields keep the old one's.
TEST_P(DpiSwitch, NoConfirmationKeepsTheOldGeometry) {
    StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
    sim::installDpiRegisters(rig.station(), sim::kDpiNeverConfirmed);
    Operator& op = rig.op();
    const GeometryFields before = GeometryFields::of(op);
    const auto newPitch = simGeometry(rig, sim::kDpi600).rowPitch;
    LogCapture capture;

    EXPECT_EQ(op.Op_QorZELT_Set_Img_DPI(sim::kDpi600, kUnusedTimeout), QOR_BOARD_PARAM_FAILED);
    const auto journal = rig.journal();
    EXPECT_EQ(readsOf(journal, sim::kFpgaDpiRegister), 51);
    EXPECT_EQ(accessesOf(journal).back(), read(sim::kFpgaDpiRegister, simCode(rig, sim::kDpi300)));
    EXPECT_EQ(clock_->totalSlept(), 5s);

    GeometryFields want = before;
    want.boardFrameCount =
        Operator::boardFrameCountFor(op.m_height, static_cast<std::int32_t>(newPitch));
    EXPECT_EQ(GeometryFields::of(op), want);
    EXPECT_EQ(rig.station().registers().peek(kCameraWidthRegister), newPitch);
    EXPECT_EQ(boardInfo(op, FG_INFO_WIDTH), newPitch);
    EXPECT_EQ(rig.station().dpiIndex(), sim::kDpi300);

    const auto timeouts = messages(capture.newLinesContaining("set dpi timeout"));
    EXPECT_EQ(timeouts, (std::vector<std::string>{
                            "station:1, setvalue:" + std::to_string(simCode(rig, sim::kDpi600)) +
                            ", readvalue:" + std::to_string(simCode(rig, sim::kDpi300)) +
                            ", set dpi timeout"}));
}

// ---- Refusals before any I/O ----------------------------------------------------------------

struct RefusalCase {
    const char* label;
    std::function<void(Operator&)> prepare;
    std::int32_t dpiIndex;
    QOR_Result want;
    const char* logged;  // a message the refusal logs, or null
};

TEST_P(DpiSwitch, RefusesWithoutTouchingCameraOrBoard) {
    const std::vector<RefusalCase> cases = {
        {"not open", [](Operator& op) { op.m_isOpen = false; }, sim::kDpi600, QOR_NOT_OPEN,
         nullptr},
        {"acquiring", [](Operator& op) { op.m_stateWord = qorzelt::kStationAcquiring; },
         sim::kDpi600, QOR_ACQUISITION_RUNNING, "station 1 is running"},
        {"a DPI the model lacks", [](Operator&) {}, sim::kDpi1200, QOR_INVALID_ARGUMENT,
         "station:1, width:0"},
        {"no such DPI", [](Operator&) {}, 5, QOR_INVALID_ARGUMENT, "station:1, width:0"},
        {"no register map", [](Operator& op) { op.m_registerManager.reset(); }, sim::kDpi600,
         QOR_INVALID_ARGUMENT, "station:1, width:0"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
        qorzelt::test::expectRefusedWithoutIo(
            rig, c.prepare,
            [&](Operator& op) { return op.Op_QorZELT_Set_Img_DPI(c.dpiIndex, kUnusedTimeout); },
            c.want, c.logged);
    }
}

// ---- Failing steps --------------------------------------------------------------------------

struct FailureCase {
    const char* label;
    const char* model;
    int from;
    int to;
    std::function<void(StationRig&)> spoil;
    QOR_Result want;
    int codeWrites;         // writes of a DPI code that reached the camera
    int confirmationReads;  // reads of the FPGA's code
    std::vector<std::chrono::nanoseconds> sleeps;
    std::int32_t frames = -1;  // the frame count the station keeps, where the case pins it
};

// The fields the switch keeps at the old DPI's values when it fails (the frame count is set
// before the code is written).
GeometryFields oldDpiFields(const Operator& op) {
    GeometryFields g = GeometryFields::of(op);
    g.boardFrameCount = 0;
    return g;
}

// Each step's failure ends the switch with its code and leaves the geometry of the old DPI.
TEST_P(DpiSwitch, EachFailingStepGivesItsCode) {
    const char* zelt = "QOR-ZELT-1590-10GM-AA";
    const char* vrd = "QOR-VRD-236-10GM-18L";
    const std::vector<FailureCase> cases = {
        {"camera width", zelt, sim::kDpi300, sim::kDpi600,
         [](StationRig& r) { r.station().registers().failWrites(kCameraWidthRegister); },
         QOR_INIT_FAILED, 0, 0, {}},
        {"board width", zelt, sim::kDpi300, sim::kDpi600,
         [](StationRig&) { sim::network().callFaults().failNext("FgSetInfo(0x10000001)"); },
         QOR_BOARD_PARAM_FAILED, 0, 0, {}},
        {"board frame count", zelt, sim::kDpi300, sim::kDpi600,
         [](StationRig&) { sim::network().callFaults().failNext("FgSetInfo(0x1000000B)"); },
         QOR_BOARD_FRAME_COUNT_FAILED, 0, 0, {}},
        // Over 4000 MiB a frame: a count of 0, which the board refuses.
        {"frame count 0", zelt, sim::kDpi300, sim::kDpi600,
         [](StationRig& r) { r.op().m_height = 300000; }, QOR_BOARD_FRAME_COUNT_FAILED, 0, 0,
         {}, 0},
        {"main-board code", zelt, sim::kDpi300, sim::kDpi600,
         [](StationRig& r) { r.station().registers().failWrites(sim::kMainBoardDpiRegister); },
         QOR_WRITE_FAILED, 0, 0, {}},
        // The FPGA is given its time even when the code did not reach it.
        {"FPGA code", vrd, sim::kDpi900, sim::kDpi1800,
         [](StationRig& r) { r.station().registers().failWrites(sim::kFpgaDpiRegister); },
         QOR_WRITE_FAILED, 0, 0, {500ms}},
        {"confirmation read", zelt, sim::kDpi300, sim::kDpi600,
         [](StationRig& r) { r.station().registers().failReads(sim::kFpgaDpiRegister, 1); },
         QOR_READ_FAILED, 1, 1, {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        StationRig rig(GetParam(), RigOptions{.model = c.model, .dpiIndex = c.from});
        Operator& op = rig.op();
        c.spoil(rig);
        const GeometryFields before = oldDpiFields(op);
        clock_->clearSleeps();

        EXPECT_EQ(op.Op_QorZELT_Set_Img_DPI(c.to, kUnusedTimeout), c.want);
        const auto journal = rig.journal();
        int codeWrites = 0;
        for (const Access& a : accessesOf(journal)) {
            const bool codeRegister =
                a.address == sim::kMainBoardDpiRegister || a.address == sim::kFpgaDpiRegister;
            if (a.operation == sim::Operation::Write && codeRegister && !a.failed) ++codeWrites;
        }
        EXPECT_EQ(codeWrites, c.codeWrites);
        EXPECT_EQ(readsOf(journal, sim::kFpgaDpiRegister), c.confirmationReads);
        EXPECT_EQ(clock_->sleeps(), c.sleeps);
        EXPECT_EQ(oldDpiFields(op), before);
        EXPECT_EQ(rig.station().dpiIndex(), c.from);
        if (c.frames >= 0) {
            EXPECT_EQ(op.m_boardFrameCount, c.frames);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, DpiSwitch, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         linkCase);

}  // namespace
