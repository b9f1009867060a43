// The image height of a station over both links: the FPGA's height - 1, the sensor's height, the
// board's height and frame count and its configuration file in TMPDIR's "config" folder; the
// refusals before any I/O (below MIN_HEIGHT, outside the FPGA's 16 bits, closed, acquiring), each
// failing step with its code, and the raw height read-back.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dpi/dpi_test_support.h"
#include "driver/station/station_rig.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
namespace sim = qorzelt_sim;
using qorzelt::test::Access;
using qorzelt::test::accessesOf;
using qorzelt::test::kFpgaHeightRegister;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::kRigHeight;
using qorzelt::test::kSensorHeightRegister;
using qorzelt::test::linkName;
using qorzelt::test::RigLink;
using qorzelt::test::RigOptions;
using qorzelt::test::ScopedEnv;
using qorzelt::test::StationRig;
using qorzelt::test::write;

constexpr std::uint32_t kMinHeight = 64;  // every model's MIN_HEIGHT

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t boardInfo(const Operator& op, std::uint32_t id) {
    std::int64_t value = -1;
    EXPECT_EQ(FgGetInfo(op.m_hBoard, id, &value), FG_OK);
    return value;
}

// Each case runs in a fresh working directory; the board files go to a temporary folder in it.
class ImageHeight : public ::testing::TestWithParam<RigLink> {
protected:
    fs::path boardFile(int station = 1) const {
        return tmp_ / "config" / ("Default" + std::to_string(station) + ".vlcf");
    }

    const fs::path tmp_ = fs::current_path() / "tmp";
    const ScopedEnv runtimeDir_{"XDG_RUNTIME_DIR", std::nullopt};
    const ScopedEnv tmpdir_{"TMPDIR", tmp_.string()};
};

std::string linkCase(const ::testing::TestParamInfo<RigLink>& info) {
    return linkName(info.param);
}

// MIN_HEIGHT, a usual height and the FPGA's largest; the read-back is the FPGA's height - 1.
TEST_P(ImageHeight, ReachesFpgaSensorBoardAndFile) {
    for (std::uint32_t h : {kMinHeight, 1024u, 65536u}) {
        SCOPED_TRACE(h);
        StationRig rig(GetParam(), RigOptions{.stations = 2, .dpiIndex = sim::kDpi300});
        Operator& op = rig.op(2);
        const std::int32_t frames = Operator::boardFrameCountFor(static_cast<std::int32_t>(h),
                                                                 op.m_rowPitch);

        ASSERT_EQ(op.Op_QorZELT_Set_Img_TransHeight(h, kHealthyTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(accessesOf(rig.journal(2)),
                  (std::vector<Access>{write(kFpgaHeightRegister, h - 1),
                                       write(kSensorHeightRegister, h)}));
        EXPECT_EQ(op.m_height, static_cast<std::int32_t>(h));
        EXPECT_EQ(op.m_boardFrameCount, frames);
        EXPECT_EQ(boardInfo(op, FG_INFO_HEIGHT), std::int64_t{h});
        EXPECT_EQ(boardInfo(op, FG_INFO_BUFFER_COUNT), frames);
        ASSERT_TRUE(fs::exists(boardFile(2)));
        EXPECT_NE(fileText(boardFile(2)).find("0x10000002=" + std::to_string(h) + "\n"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(boardFile(1)));

        std::uint32_t fpgaHeight = 0;
        EXPECT_EQ(op.Op_QorZELT_Get_Img_TransHeight(fpgaHeight, kHealthyTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(fpgaHeight, h - 1);
    }
}

struct RefusalCase {
    const char* label;
    std::function<void(Operator&)> prepare;
    std::uint32_t height;
    QOR_Result want;
    const char* logged;  // a message the refusal logs, or null
};

TEST_P(ImageHeight, RefusesWithoutTouchingCameraOrBoard) {
    const std::vector<RefusalCase> cases = {
        {"below MIN_HEIGHT", [](Operator&) {}, kMinHeight - 1, QOR_HEIGHT_TOO_SMALL,
         "height is smaller to min height 64"},
        // The FPGA's 16 bits would take 65537 as one line while the sensor got 65537.
        {"65537", [](Operator&) {}, 65537, QOR_INVALID_ARGUMENT, nullptr},
        {"largest", [](Operator&) {}, 0xFFFFFFFFu, QOR_INVALID_ARGUMENT, nullptr},
        // Without a register map MIN_HEIGHT is 0; height 0 would be 65536 lines to the FPGA.
        {"0 without map", [](Operator& op) { op.m_registerManager.reset(); }, 0,
         QOR_INVALID_ARGUMENT, nullptr},
        {"not open", [](Operator& op) { op.m_isOpen = false; }, 1024, QOR_NOT_OPEN, nullptr},
        {"acquiring", [](Operator& op) { op.m_stateWord = qorzelt::kStationAcquiring; }, 1024,
         QOR_ACQUISITION_RUNNING, "RUNNING"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
        qorzelt::test::expectRefusedWithoutIo(
            rig, c.prepare,
            [&](Operator& op) {
                return op.Op_QorZELT_Set_Img_TransHeight(c.height, kHealthyTimeoutMs);
            },
            c.want, c.logged);
        EXPECT_FALSE(fs::exists(boardFile()));
    }
}

struct FailureCase {
    const char* label;
    std::function<void(StationRig&)> spoil;
    QOR_Result want;
    std::vector<Access> journal;
    bool heightStored;  // the station's height is the new one afterwards
};

// The registers and the board height written before a failing step stay written. The height is
// the station's once the board has it, so a refused frame count (42) still leaves the frame
// callback walking the rows the board delivers.
TEST_P(ImageHeight, EachFailingStepGivesItsCode) {
    constexpr std::uint32_t h = 2048;
    auto failedWrite = [](std::uint32_t address, std::uint32_t value) {
        Access a = write(address, value);
        a.failed = true;
        return a;
    };
    const std::vector<FailureCase> cases = {
        {"FPGA height",
         [](StationRig& r) { r.station().registers().failWrites(kFpgaHeightRegister); },
         QOR_FAILED, {failedWrite(kFpgaHeightRegister, h - 1)}, false},
        {"sensor height",
         [](StationRig& r) { r.station().registers().failWrites(kSensorHeightRegister); },
         QOR_FAILED,
         {write(kFpgaHeightRegister, h - 1), failedWrite(kSensorHeightRegister, h)}, false},
        {"board height",
         [](StationRig&) { sim::network().callFaults().failNext("FgSetInfo(0x10000002)"); },
         QOR_FAILED, {write(kFpgaHeightRegister, h - 1), write(kSensorHeightRegister, h)},
         false},
        {"board frame count",
         [](StationRig&) { sim::network().callFaults().failNext("FgSetInfo(0x1000000B)"); },
         QOR_BOARD_FRAME_COUNT_FAILED,
         {write(kFpgaHeightRegister, h - 1), write(kSensorHeightRegister, h)}, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
        Operator& op = rig.op();
        const std::int64_t boardHeight = boardInfo(op, FG_INFO_HEIGHT);
        c.spoil(rig);

        EXPECT_EQ(op.Op_QorZELT_Set_Img_TransHeight(h, kHealthyTimeoutMs), c.want);
        EXPECT_EQ(accessesOf(rig.journal()), c.journal);
        EXPECT_EQ(op.m_height, c.heightStored ? static_cast<std::int32_t>(h) : kRigHeight);
        EXPECT_EQ(boardInfo(op, FG_INFO_HEIGHT), c.heightStored ? std::int64_t{h} : boardHeight);
    }
}

TEST_P(ImageHeight, ReadBackFailsWithoutTouchingItsOutput) {
    StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
    Operator& op = rig.op();
    std::uint32_t out = 0xDEADBEEF;
    rig.station().registers().failReads(kFpgaHeightRegister);
    EXPECT_EQ(op.Op_QorZELT_Get_Img_TransHeight(out, qorzelt::test::kFailingTimeoutMs),
              QOR_READ_FAILED);
    op.m_isOpen = false;
    EXPECT_EQ(op.Op_QorZELT_Get_Img_TransHeight(out, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(out, 0xDEADBEEFu);
}

INSTANTIATE_TEST_SUITE_P(Links, ImageHeight, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         linkCase);

}  // namespace
