// The frame-grabber parameters a station sets at opening: all seven in order with their values,
// the image type following the camera's colour mode, and the first refusal ending the set-up
// with its step text in the log.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/station/station_rig.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::LogCapture;
using qorzelt::test::RigLink;
using qorzelt::test::RigOptions;
using qorzelt::test::StationRig;

// Values of the camera's colourMode. They are not what the board receives: mode 1 gives image type
// 0 and mode 2 gives image type 1.
constexpr std::int32_t kMono = 1;
constexpr std::int32_t kColour = 2;

// The position in kSettings matters as well as the fields: it is the expected order of the calls,
// and RefusalCase refers to settings by index.
struct Setting {
    std::uint32_t id;
    std::int64_t value;
    const char* step;      // what the refusal's error line names
    const char* infoName;  // the name in the info line
};

// In the order they are set; the image type of a mono camera.
const std::vector<Setting> kSettings = {
    {FG_INFO_DATA_FORMAT, 8, "SetInfo(m_hBoard, DATA_FORMAT, DATA_FORMAT_VAL_8Bit)", "DATA_FORMAT"},
    {FG_INFO_SCAN_TYPE, 0, "SetInfo(m_hBoard, SCAN_TYPE, SCAN_TYPE_VAL_LINEAR)", "SCAN_TYPE"},
    {FG_INFO_IMAGE_TYPE, 0, "SetInfo(m_hBoard, IMAGE_TYPE, 0)", "IMAGE_TYPE"},
    {FG_INFO_AUTO_CLEAR, 1, "SetInfo(m_hBoard, FRAME_AUTO_CLEAR, FRAME_AUTO_CLEAR_VAL_ENABLE)",
     "FRAME_AUTO_CLEAR"},
    {FG_INFO_TIMEOUT, -1, "SetInfo(TIME_OUT, timeout)", "TIME_OUT"},
    {FG_INFO_GRAB_MODE, 1, "SetInfo(GRAB_MODE, GRAB_NON_BLOCK)", "GRAB_MODE"},
    {FG_INFO_TRANSFER_MODE, 2, "SetInfo(FRAME_TRANSFER_MODE, transfer_mode)",
     "FRAME_TRANSFER_SYNCHRONOUS_NEXT_EMPTY_WITH_PROTECT"},
};

// The key under which the simulation counts and fails FgSetInfo for a single id, with eight
// upper-case hex digits: id 0x1A would give FgSetInfo(0x0000001A). That is 21 characters and the
// terminator, so the buffer has room to spare.
std::string faultName(std::uint32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "FgSetInfo(0x%08X)", static_cast<unsigned>(id));
    return name;
}

std::uint64_t setCalls(std::uint32_t id) {
    return qorzelt_sim::network().callFaults().calls(faultName(id));
}

std::int64_t boardValue(Operator& op, std::uint32_t id) {
    // No setting in the table has the value -99, whereas -1 is the expected timeout, so a result
    // that was never written cannot pass for a real one.
    std::int64_t value = -99;
    EXPECT_EQ(FgGetInfo(op.m_hBoard, id, &value), FG_OK) << std::hex << id;
    return value;
}

class GrabberSetup : public ::testing::TestWithParam<RigLink> {
protected:
    // Members are initialised before the constructor body runs, so the logger is set up after the
    // rig has been built.
    GrabberSetup() { QorZELT_SDK::QorZELTLogger::initLoadLogger(); }
    StationRig rig{GetParam(), RigOptions{.dpiIndex = 0}};
};

TEST_P(GrabberSetup, SetsAllSevenInOrderWithTheImageTypeOfTheColourMode) {
    // Both modes run on the same rig, so the second pass also shows that configuring again
    // replaces the image type left by the first.
    for (const std::int32_t mode : {kMono, kColour}) {
        SCOPED_TRACE(mode);
        rig.camera().colourMode = mode;
        // A new capture for each pass keeps the lines of the mono pass out of the comparison for
        // colour.
        LogCapture log;
        EXPECT_EQ(rig.op().Op_ConfigureFrameGrabber(), 0);
        std::vector<std::string> expectedInfo;
        for (const Setting& s : kSettings) {
            const std::int64_t value =
                s.id == FG_INFO_IMAGE_TYPE ? (mode == kColour ? 1 : 0) : s.value;
            EXPECT_EQ(boardValue(rig.op(), s.id), value) << s.infoName;
            expectedInfo.push_back("station:1," + std::string(s.infoName) + ":" +
                                   std::to_string(value) + ",ret:1 ");
        }
        std::vector<std::string> info;
        for (const auto& line : log.newLines()) info.push_back(line.message);
        // Reading the values back says nothing about order; this comparison does, as the info
        // lines must follow the table. A successful call logs ret:1.
        EXPECT_EQ(info, expectedInfo);
    }
}

struct RefusalCase {
    std::size_t refused;  // index into kSettings
    std::int32_t colourMode;
    std::string step;     // the step text of the error line
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << kSettings[c.refused].infoName << " colour mode " << c.colourMode;
}

class GrabberRefusal : public ::testing::TestWithParam<RefusalCase> {
protected:
    GrabberRefusal() { QorZELT_SDK::QorZELTLogger::initLoadLogger(); }
    StationRig rig{RigLink::GigE, RigOptions{.dpiIndex = 0}};
};

TEST_P(GrabberRefusal, StopsAtTheRefusedIdWithItsStepText) {
    const RefusalCase& c = GetParam();
    rig.camera().colourMode = c.colourMode;
    const std::uint32_t refusedId = kSettings[c.refused].id;
    // The failure is tied to one id, so the settings before it still succeed.
    qorzelt_sim::network().callFaults().failNext(faultName(refusedId));
    LogCapture log;

    EXPECT_EQ(rig.op().Op_ConfigureFrameGrabber(), 1);

    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        // The refused call counts too. With index 2 refused, ids 0 to 2 are expected once each and
        // ids 3 to 6 not at all, so there is neither a retry nor a further setting.
        EXPECT_EQ(setCalls(kSettings[i].id), i <= c.refused ? 1u : 0u) << kSettings[i].infoName;
    }
    const auto errors = log.newLinesContaining(" error:");
    ASSERT_EQ(errors.size(), 1u);
    // The 0 is the return value of the refused call, the same one the info line shows as ret:0.
    EXPECT_EQ(errors[0].message, c.step + " error:0.");
    EXPECT_EQ(errors[0].level, "error");
    const std::int64_t value =
        refusedId == FG_INFO_IMAGE_TYPE ? (c.colourMode == kColour ? 1 : 0)
                                        : kSettings[c.refused].value;
    // The info line is written for a refused setting as well, with the value that was attempted.
    EXPECT_EQ(log.newLinesContaining("station:1," + std::string(kSettings[c.refused].infoName) +
                                     ":" + std::to_string(value) + ",ret:0 ")
                  .size(),
              1u);
}

// Eight cases: each of the seven settings refused with a mono camera, and the image type once more
// in colour, because its step text contains the value.
std::vector<RefusalCase> refusalCases() {
    std::vector<RefusalCase> cases;
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        cases.push_back({i, kMono, kSettings[i].step});
    }
    // Index 2 is the image type in kSettings and has to follow it if the table is reordered.
    cases.push_back({2, kColour, "SetInfo(m_hBoard, IMAGE_TYPE, 1)"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Links, GrabberSetup, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const auto& info) { return qorzelt::test::linkName(info.param); });
INSTANTIATE_TEST_SUITE_P(EachId, GrabberRefusal, ::testing::ValuesIn(refusalCases()),
                         [](const auto& info) {
                             // The suffix keeps the two image type cases apart, since googletest
                             // requires unique names within a suite.
                             return std::string(kSettings[info.param.refused].infoName) +
                                    (info.param.colourMode == kColour ? "Colour" : "");
                         });

}  // namespace
