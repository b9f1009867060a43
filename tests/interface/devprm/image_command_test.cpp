// The image format and geometry commands on simulated devices: the height setter's checks,
// station loop and fusion geometry, the plain setters and getters with their literals, the
// resolution read, and the metadata state with its conflicts and its effect on the next frames.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/devprm/background_acquirer.h"
#include "interface/qor_zelt_devprm_ids.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

using qorzelt_sim::JournalEntry;
using qorzelt_sim::Operation;

constexpr std::uint32_t kRows = 64;
constexpr std::uint32_t kCombTimeoutRegister = 0x01030014;
constexpr std::uint32_t kFrameBitsRegister = 0x01050000;
constexpr std::uint32_t kPixelFormatRegister = 0x01030020;
constexpr std::uint32_t kFpgaDpiRegister = 0x01050004;

class ImageCommands : public SimCameraTest {
protected:
    qorzelt_sim::Device& open(int stations) {
        qorzelt_sim::DeviceConfig config;
        config.stations = stations;
        qorzelt_sim::Device& device = openDevice(config, [](qorzelt_sim::Station& s) {
            s.registers().poke(kFpgaHeightRegister, kRows - 1);
        });
        log_.mark();
        return device;
    }
    std::vector<std::string> messages(const char* containing) {
        std::vector<std::string> out;
        for (const LogLine& line : log_.newLinesContaining(containing)) out.push_back(line.message);
        return out;
    }
    // Multi-trigger deal and LED trigger mode of every station, as the device parameter and
    // the LED mode setter leave them.
    void interleave(std::int32_t mode) {
        for (const auto& station : cameraPrivate().stations) {
            station->m_multiTrigger = true;
            station->m_param.m_ledTriggerMode = mode;
        }
    }

    LogCapture log_;
};

// ---- Height ---------------------------------------------------------------------------------

TEST_F(ImageCommands, HeightChecksBeforeAnyStation) {
    open(3);
    struct Case {
        const char* name;
        bool interleaved;
        std::uint32_t height;
        QOR_Result result;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"dividesIntoTwoLights", true, 1000, QOR_SUCCESS, {"Set_Img_TransHeight:1000"}},
        {"notDivisible", true, 999, QOR_SIZE_NOT_DIVISIBLE, {}},
        {"noDealNoCheck", false, 999, QOR_SUCCESS, {"Set_Img_TransHeight:999"}},
        {"belowMinimum", false, 1, QOR_HEIGHT_TOO_SMALL,
         {"Set_Img_TransHeight:1", "Station:1, Set_Img_TransHeight(1) error, ret:47"}},
        {"beyond16Bits", false, 65537, QOR_INVALID_ARGUMENT,
         {"Set_Img_TransHeight:65537", "Station:1, Set_Img_TransHeight(65537) error, ret:10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& station : cameraPrivate().stations) {
            station->m_multiTrigger = c.interleaved;
            station->m_param.m_ledTriggerMode = 3;
        }
        network().journal().clear();
        log_.mark();
        EXPECT_EQ(camera().QorZELT_Set_Img_TransHeight(c.height, 100), c.result);
        EXPECT_EQ(messages("Set_Img_TransHeight"), c.lines);
        EXPECT_EQ(writesTo(kFpgaHeightRegister).size(), c.result == QOR_SUCCESS ? 3u : 0u);
    }
    // The camera counts height - 1 in 16 bits.
    ASSERT_EQ(camera().QorZELT_Set_Img_TransHeight(65536, 100), QOR_SUCCESS);
    std::uint32_t height = 0;
    EXPECT_EQ(camera().QorZELT_Get_Img_TransHeight(&height, 100), QOR_SUCCESS);
    EXPECT_EQ(height, 65536u);
}

// After every station took the height, fusion stays on only when the rows are dealt into the
// lights of mode 3 or 7, and then works on the ROI's width and height / lights lines; the
// device parameter goes the same way.
TEST_F(ImageCommands, HeightKeepsOrDropsFusion) {
    open(2);
    QorZELTCamera_p& p = cameraPrivate();
    ASSERT_NE(p.fusion, nullptr);
    interleave(7);
    p.fusionEnabled = 1;
    p.roi.enable = true;
    p.roi.start = 100;
    p.roi.end = 1099;
    ASSERT_EQ(camera().QorZELT_Set_Img_TransHeight(3000, 100), QOR_SUCCESS);
    EXPECT_EQ(p.fusionEnabled, 1);
    EXPECT_EQ(p.fusion->param.width, 1000);
    EXPECT_EQ(p.fusion->param.composedWidth, 1000);
    EXPECT_EQ(p.fusion->param.linesPerImage, 1000);

    p.roi.enable = false;
    log_.mark();
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(devprm::kImageHeight, 600), QOR_SUCCESS);
    EXPECT_EQ(messages("Set_Img_TransHeight"), std::vector<std::string>{"Set_Img_TransHeight:600"});
    EXPECT_EQ(p.fusion->param.width, p.stations.front()->GetDpiParam(Operator::kDpiWidthAll, -1));
    EXPECT_EQ(p.fusion->param.linesPerImage, 200);

    for (const auto& station : p.stations) station->m_param.m_ledTriggerMode = 1;
    ASSERT_EQ(camera().QorZELT_Set_Img_TransHeight(300, 100), QOR_SUCCESS);
    EXPECT_EQ(p.fusionEnabled, 0);
    EXPECT_EQ(p.fusion->param.linesPerImage, 200);  // not touched once fusion is off
}

// A failing station leaves the earlier ones with the new height: the ring is sized by the
// tallest station, so frames of both heights stay inside it (address sanitizer).
TEST_F(ImageCommands, HeightFailingOnStationTwoKeepsFramesInsideTheRing) {
    qorzelt_sim::Device& device = open(2);
    device.station(2).registers().failWrites(kFpgaHeightRegister);
    EXPECT_EQ(camera().QorZELT_Set_Img_TransHeight(2 * kRows, 100), QOR_FAILED);
    EXPECT_EQ(messages("error, ret"),
              std::vector<std::string>{"Station:2, Set_Img_TransHeight(128) error, ret:1"});
    EXPECT_EQ(cameraPrivate().stations[0]->m_height, static_cast<std::int32_t>(2 * kRows));
    EXPECT_EQ(cameraPrivate().stations[1]->m_height, static_cast<std::int32_t>(kRows));

    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    for (int frame = 0; frame < 12; ++frame) {
        ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 2u);
        QorZELT_Buffer buffer{};
        Watchdog watchdog(std::chrono::seconds(10), "acquisition did not return");
        ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        EXPECT_EQ(buffer.Height, static_cast<std::int32_t>(2 * kRows));
    }
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// ---- The other setters and getters ----------------------------------------------------------

TEST_F(ImageCommands, SettersWriteEveryStationWithTheirLiterals) {
    qorzelt_sim::Device& device = open(3);
    struct Case {
        const char* literal;
        std::uint32_t address;
        std::uint32_t value;
        QOR_Result (*set)(QorZELTCamera&, std::uint32_t);
    };
    const Case cases[] = {
        {"Set_Img_CombTimeout", kCombTimeoutRegister, 5000,
         [](QorZELTCamera& c, std::uint32_t v) { return c.QorZELT_Set_Img_CombTimeout(v, 100); }},
        {"Set_Img_FrameBitsCycle", kFrameBitsRegister, 0xABCD,
         [](QorZELTCamera& c, std::uint32_t v) { return c.QorZELT_Set_Img_FrameBitsCycle(v, 100); }},
        {"Set_Img_PixFormat", kPixelFormatRegister, 1,
         [](QorZELTCamera& c, std::uint32_t v) {
             return c.QorZELT_Set_Img_PixFormat(static_cast<QorZELT_PixelFormat>(v), 100);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        network().journal().clear();
        log_.mark();
        EXPECT_EQ(c.set(camera(), c.value), QOR_SUCCESS);
        EXPECT_EQ(messages(c.literal),
                  std::vector<std::string>{std::string(c.literal) + ":" + std::to_string(c.value)});
        const auto writes = writesTo(c.address);
        ASSERT_EQ(writes.size(), 3u);
        for (int s = 1; s <= 3; ++s) {
            EXPECT_EQ(writes[static_cast<std::size_t>(s - 1)].first, s);
            EXPECT_EQ(device.station(s).registers().peek(c.address), c.value);
        }

        // A write failing on station 2: its code and one error line naming it.
        device.station(2).registers().failWrites(c.address);
        log_.mark();
        EXPECT_EQ(c.set(camera(), c.value), QOR_WRITE_FAILED);
        EXPECT_EQ(messages("error, ret"),
                  std::vector<std::string>{"Station:2, " + std::string(c.literal) + "(" +
                                           std::to_string(c.value) + ") error, ret:61"});
        device.station(2).registers().clearFaults();
    }

    // A pixel format of no layout: 10 from station 1, nothing written.
    network().journal().clear();
    log_.mark();
    EXPECT_EQ(camera().QorZELT_Set_Img_PixFormat(static_cast<QorZELT_PixelFormat>(2), 100),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(messages("Set_Img_PixFormat"),
              (std::vector<std::string>{"Set_Img_PixFormat:2",
                                        "Station:1, Set_Img_PixFormat(2) error, ret:10"}));
    EXPECT_TRUE(writesTo(kPixelFormatRegister).empty());

    // While acquiring the frame-bits cycle is refused by station 1 after the info line.
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    network().journal().clear();
    log_.mark();
    EXPECT_EQ(camera().QorZELT_Set_Img_FrameBitsCycle(7, 100), QOR_ACQUISITION_RUNNING);
    EXPECT_EQ(messages("Set_Img_FrameBitsCycle"),
              (std::vector<std::string>{"Set_Img_FrameBitsCycle:7",
                                        "Station:1, Set_Img_FrameBitsCycle(7) error, ret:11"}));
    EXPECT_TRUE(writesTo(kFrameBitsRegister).empty());
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// Getters read the first station and write their output only on success; a null output is 10.
TEST_F(ImageCommands, GettersReadTheFirstStation) {
    qorzelt_sim::Device& device = open(2);
    qorzelt_sim::RegisterFile& first = device.station(1).registers();
    first.poke(kFpgaHeightRegister, 1023);
    first.poke(kCombTimeoutRegister, 0x11);
    first.poke(kFrameBitsRegister, 0x22);
    first.poke(kPixelFormatRegister, 0x101);
    device.station(2).registers().poke(kCombTimeoutRegister, 0x99);

    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t expected;
        QOR_Result (*get)(QorZELTCamera&, std::uint32_t*);
    };
    const Case cases[] = {
        {"height", kFpgaHeightRegister, 1024,
         [](QorZELTCamera& c, std::uint32_t* out) { return c.QorZELT_Get_Img_TransHeight(out, 100); }},
        {"combTimeout", kCombTimeoutRegister, 0x11,
         [](QorZELTCamera& c, std::uint32_t* out) { return c.QorZELT_Get_Img_CombTimeout(out, 100); }},
        {"frameBits", kFrameBitsRegister, 0x22,
         [](QorZELTCamera& c, std::uint32_t* out) {
             return c.QorZELT_Get_Img_FrameBitsCycle(out, 100);
         }},
        {"pixelFormat", kPixelFormatRegister, 0x101,
         [](QorZELTCamera& c, std::uint32_t* out) {
             QorZELT_PixelFormat format = QOR_PIXEL_FORMAT_8BIT;
             const QOR_Result r = c.QorZELT_Get_Img_PixFormat(out ? &format : nullptr, 100);
             if (out && r == QOR_SUCCESS) *out = static_cast<std::uint32_t>(format);
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t out = 7;
        EXPECT_EQ(c.get(camera(), &out), QOR_SUCCESS);
        EXPECT_EQ(out, c.expected);
        first.failReads(c.address);
        out = 7;
        EXPECT_EQ(c.get(camera(), &out), QOR_READ_FAILED);
        EXPECT_EQ(out, 7u);
        EXPECT_EQ(c.get(camera(), nullptr), QOR_INVALID_ARGUMENT);
    }

    QorZELTCamera neverOpened;
    std::uint32_t out = 7;
    EXPECT_EQ(neverOpened.QorZELT_Get_Img_CombTimeout(&out, 100), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_Img_CombTimeout(nullptr, 100), QOR_NOT_OPEN);
}

// The resolution the FPGA's code names, by the model's codes; a code of none leaves the output.
TEST_F(ImageCommands, DpiFromTheFpgaCode) {
    qorzelt_sim::Device& device = open(2);
    QorZELT_DPI dpi = static_cast<QorZELT_DPI>(9);
    ASSERT_EQ(camera().QorZELT_Get_Img_DPI(&dpi, 0), QOR_SUCCESS);
    EXPECT_EQ(static_cast<int>(dpi), device.station(1).dpiIndex());

    device.station(1).registers().poke(kFpgaDpiRegister, 7);
    dpi = static_cast<QorZELT_DPI>(9);
    EXPECT_EQ(camera().QorZELT_Get_Img_DPI(&dpi, 0), QOR_SUCCESS);
    EXPECT_EQ(static_cast<int>(dpi), 9);
    device.station(1).registers().failReads(kFpgaDpiRegister);
    EXPECT_EQ(camera().QorZELT_Get_Img_DPI(&dpi, 0), QOR_READ_FAILED);
    EXPECT_EQ(camera().QorZELT_Get_Img_DPI(nullptr, 0), QOR_INVALID_ARGUMENT);
}

// ---- Metadata state -------------------------------------------------------------------------

TEST_F(ImageCommands, MetaDataConflictsAndValues) {
    open(3);
    QorZELTCamera_p& p = cameraPrivate();
    struct Case {
        const char* name;
        std::int32_t fusion;
        bool roi;
        std::int32_t flip;
        QOR_Result on;
    };
    const Case cases[] = {
        {"allOn", 1, true, 1, QOR_FUSION_CONFLICT},
        {"roiAndFlip", 0, true, 1, QOR_ROI_CONFLICT},
        {"flipOnly", 0, false, 1, QOR_FLIP_CONFLICT},
        {"none", 0, false, 0, QOR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.fusionEnabled = c.fusion;
        p.roi.enable = c.roi;
        p.flipEnabled = c.flip;
        for (const auto& station : p.stations) station->m_param.m_metaDataState = 0;
        log_.mark();
        EXPECT_EQ(camera().QorZELT_Set_MetaData_State(QorZELT_Func_Enable, 0), c.on);
        const std::int32_t stored = c.on == QOR_SUCCESS ? 1 : 0;
        for (const auto& station : p.stations) EXPECT_EQ(station->m_param.m_metaDataState, stored);
        EXPECT_EQ(messages("meta data state").size(), c.on == QOR_SUCCESS ? 3u : 0u);

        // Switching off always passes, one line per station.
        log_.mark();
        EXPECT_EQ(camera().QorZELT_Set_MetaData_State(QorZELT_Func_Disable, 0), QOR_SUCCESS);
        EXPECT_EQ(messages("meta data state"),
                  (std::vector<std::string>{"Set port 1 meta data state 0 successful.",
                                            "Set port 2 meta data state 0 successful.",
                                            "Set port 3 meta data state 0 successful."}));
    }
    // A state of no image layout is refused, nothing stored or logged.
    p.fusionEnabled = 0;
    p.roi.enable = false;
    p.flipEnabled = 0;
    log_.mark();
    for (const std::int32_t state : {2, -1}) {
        EXPECT_EQ(camera().QorZELT_Set_MetaData_State(static_cast<QorZELT_FuncEnable>(state), 0),
                  QOR_INVALID_ARGUMENT);
    }
    EXPECT_TRUE(messages("meta data state").empty());
    QorZELT_FuncEnable state = QorZELT_Func_Enable;
    EXPECT_EQ(camera().QorZELT_Get_MetaData_State(&state, 0), QOR_SUCCESS);
    EXPECT_EQ(state, QorZELT_Func_Disable);
    EXPECT_EQ(camera().QorZELT_Get_MetaData_State(nullptr, 0), QOR_INVALID_ARGUMENT);
}

// The next frames follow the state: whole rows with each station's line identifier where its
// trailer puts it, or the image bytes only.
TEST_F(ImageCommands, NextFramesFollowTheMetaDataState) {
    qorzelt_sim::Device& device = open(3);
    ASSERT_EQ(camera().QorZELT_Set_MetaData_State(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    const qorzelt_sim::DpiGeometry& geometry = device.station(1).geometry();
    const std::int64_t pitch = geometry.rowPitch;

    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 3u);
    QorZELT_Buffer buffer{};
    {
        Watchdog watchdog(std::chrono::seconds(10), "acquisition did not return");
        ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
    }
    EXPECT_EQ(buffer.Width, 3 * pitch);
    const auto lineIdAt = [&](std::int64_t row, int station) {
        const std::uint8_t* at = buffer.Image + row * buffer.Stride + (station - 1) * pitch +
                                 geometry.lineIdOffset;
        return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
               (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
    };
    for (const std::int64_t row : {std::int64_t{0}, std::int64_t{kRows - 1}}) {
        for (int s = 1; s <= 3; ++s) {
            EXPECT_EQ(lineIdAt(row, s), static_cast<std::uint32_t>(row + 1)) << s << " " << row;
        }
    }

    ASSERT_EQ(camera().QorZELT_Set_MetaData_State(QorZELT_Func_Disable, 0), QOR_SUCCESS);
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 3u);
    {
        Watchdog watchdog(std::chrono::seconds(10), "acquisition did not return");
        ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
    }
    std::int64_t pictures = 0;
    for (int s = 1; s <= 3; ++s) pictures += device.station(s).pictureWidth();
    EXPECT_EQ(buffer.Width, pictures);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}


// The state may be switched while frames flow: the frame callback and the acquisition read it
// as it changes (thread sanitizer), and images go on arriving. One station: with several, a
// frame that is being written while the state changes may have its stations' rows placed by
// different states, so they write over each other's bytes of that frame.
TEST_F(ImageCommands, MetaDataSwitchedWhileFramesFlow) {
    qorzelt_sim::setStepMode(false);
    qorzelt_sim::DeviceConfig config;
    config.model = "QOR-ZELT-392-10GM-AA";
    config.stations = 1;
    openDevice(config);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    Watchdog watchdog(std::chrono::seconds(30), "frames stopped while the metadata changed");
    BackgroundAcquirer acquirer(camera());
    for (int round = 0; round < 20; ++round) {
        const int seen = acquirer.images();
        const QorZELT_FuncEnable state = round % 2 ? QorZELT_Func_Disable : QorZELT_Func_Enable;
        EXPECT_EQ(camera().QorZELT_Set_MetaData_State(state, 0), QOR_SUCCESS);
        if (!waitUntil([&] { return acquirer.images() > seen; })) {
            ADD_FAILURE() << "no image after switching to " << state;
            break;
        }
    }
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
