// The numbered device parameters on opened simulated devices: every readable id against the
// model the simulation describes, values set and read back, the refusals of both methods, the
// segment fields, the pixel-correction step and the image ring size.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fgboard/fgboard.h"
#include "interface/qor_zelt_devprm_ids.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

namespace ids = qorzelt::devprm;

constexpr std::uint32_t kRows = 96;
constexpr std::uint32_t kSegmentOverlapRegister = 0x01011004;

class DeviceParameters : public SimCameraTest {
protected:
    qorzelt_sim::Device& open(const char* model, int stations) {
        qorzelt_sim::DeviceConfig config;
        config.model = model;
        config.stations = stations;
        return openDevice(config, [](qorzelt_sim::Station& s) {
            s.registers().poke(kFpgaHeightRegister, kRows - 1);
        });
    }
    // The value of a readable id; fails the test when the read does not succeed.
    std::int32_t get(std::int32_t id) {
        std::int32_t value = -12345;
        EXPECT_EQ(camera().QorZELT_Get_DevPrm(id, &value), QOR_SUCCESS) << std::hex << id;
        return value;
    }
};

// Every id the getter knows, on two stations of a model of sub-type 2, against the model's own
// description in the simulation and the defaults of an opened camera.
TEST_F(DeviceParameters, GetAnswersEveryIdFromTheModel) {
    qorzelt_sim::Device& device = open("QOR-ZELT-580-10GM-AA1", 2);
    const qorzelt_sim::ModelDescription& model = device.model();
    const qorzelt_sim::DpiGeometry& geometry = device.station(1).geometry();
    std::int32_t widthAll = 0;
    for (const std::uint32_t w : geometry.pictureWidths) widthAll += static_cast<std::int32_t>(w);
    Operator& first = *cameraPrivate().stations.front();
    std::int64_t boardFrames = 0;
    ASSERT_EQ(FgGetInfo(first.m_hBoard, FG_INFO_BUFFER_COUNT, &boardFrames), FG_OK);

    struct Row {
        std::int32_t id;
        std::int32_t expected;
    };
    const Row rows[] = {
        {ids::kImageHeight, static_cast<std::int32_t>(kRows)},
        {ids::kCompositeRowBytes, 2 * static_cast<std::int32_t>(geometry.rowPitch)},
        {ids::kImageWidthAll, widthAll},
        {ids::kLineRateLimit, first.GetDpiParam(Operator::kDpiMaxPeriod, -1)},
        {ids::kNetworkPorts, 2},
        {ids::kSensorsPerStation, model.sensors},
        {ids::kMultiTrigger, 0},
        {ids::kBoardFrameCount, static_cast<std::int32_t>(boardFrames)},
        {ids::kRingSize, 10},
        {ids::kImageFlip, 0},
        {ids::kLedMode1Mask, 3},
        {ids::kLedMode3Mask, 3},
        {ids::kLedMode7Mask, 7},
        {ids::kLedMode4Mask, 4},
        {ids::kSaveLostImages, 0},
        {ids::kAfesPerStation, model.afes},
        {ids::kChannelsPerAfe, model.channelsPerAfe},
        {ids::kSubType2, 1},
        {ids::kFlatfieldSupported, cameraPrivate().flatfield->supported ? 1 : 0},
        {ids::kFlatfieldProgress, 0},
        {ids::kPixelStepWait, 0},
        {ids::kPixelStep, 0},
        {ids::kSegmentDelayInvert, 0},
        {ids::kFlipWritable, cameraPrivate().flipWritable},
    };
    for (const Row& row : rows) EXPECT_EQ(get(row.id), row.expected) << std::hex << row.id;
    EXPECT_GT(get(ids::kLineRateLimit), 0);
    EXPECT_GT(boardFrames, 0);
}

TEST_F(DeviceParameters, SubType2IsZeroOnOtherModels) {
    open("QOR-ZELT-1590-10GM-AA", 3);
    EXPECT_EQ(get(ids::kSubType2), 0);
}

// Values set through the setter come back through the getter; the flat-field progress rounds
// down.
TEST_F(DeviceParameters, SetValuesReadBack) {
    open("QOR-ZELT-1590-10GM-AA", 3);
    struct Row {
        std::int32_t id;
        std::int32_t set;
        std::int32_t readBack;
    };
    const Row rows[] = {
        {ids::kRingSize, 5, 5},
        {ids::kSaveLostImages, 1, 1},
        {ids::kPixelStepWait, 7, 1},
        {ids::kPixelStep, 3, 3},
        {ids::kSegmentDelayInvert, 0x55, 0x55},
        {ids::kLedMode3Mask, 5, 5},
        {ids::kLedMode7Mask, 0x1E, 0x1E},
        {ids::kLedMode4Mask, 8, 8},
        {ids::kImageFlip, 1, 1},
        {ids::kMultiTrigger, 1, 1},
        {ids::kBoardFrameCount, 7, 7},
    };
    const std::int32_t storedFrames = cameraPrivate().stations.front()->m_boardFrameCount;
    for (const Row& row : rows) {
        EXPECT_EQ(camera().QorZELT_Set_DevPrm(row.id, row.set), QOR_SUCCESS) << std::hex << row.id;
        EXPECT_EQ(get(row.id), row.readBack) << std::hex << row.id;
    }
    // The frame count goes to the boards only; the stations' own record stays.
    EXPECT_EQ(cameraPrivate().stations.front()->m_boardFrameCount, storedFrames);
    for (const auto& station : cameraPrivate().stations) EXPECT_TRUE(station->m_multiTrigger);

    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kFlatfieldColourFit, 2), QOR_SUCCESS);
    EXPECT_TRUE(cameraPrivate().flatfieldColourFit);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kStitchOff, 0), QOR_SUCCESS);
    EXPECT_FALSE(cameraPrivate().sensorStitch->stitchEnabled);

    struct Progress {
        float value;
        std::int32_t read;
    };
    for (const Progress& p : {Progress{99.7F, 99}, Progress{-1.0F, -1}, Progress{100.0F, 100}}) {
        cameraPrivate().flatfield->setProgress(p.value);
        EXPECT_EQ(get(ids::kFlatfieldProgress), p.read) << p.value;
    }
}

// The refusals common to both methods, and those of the getter's output.
TEST_F(DeviceParameters, RefusalsOfBothMethods) {
    QorZELTCamera neverOpened;
    std::int32_t value = 77;
    EXPECT_EQ(neverOpened.QorZELT_Get_DevPrm(ids::kImageHeight, &value), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_DevPrm(ids::kImageHeight, nullptr), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Set_DevPrm(ids::kPixelStep, 0), QOR_NOT_OPEN);
    EXPECT_EQ(value, 77);

    open("QOR-ZELT-1590-10GM-AA", 3);
    constexpr std::int32_t kUnknown = (17 << 16) | 4;
    EXPECT_EQ(camera().QorZELT_Get_DevPrm(kUnknown, &value), QOR_PARAM_ID_INVALID);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(kUnknown, 1), QOR_PARAM_ID_INVALID);
    // Ids of the other method only.
    EXPECT_EQ(camera().QorZELT_Get_DevPrm(ids::kRestartAcquisition, &value), QOR_PARAM_ID_INVALID);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kFlipWritable, 1), QOR_PARAM_ID_INVALID);
    EXPECT_EQ(camera().QorZELT_Get_DevPrm(ids::kImageHeight, nullptr), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(value, 77);

    // An unaligned location is read and written whole.
    alignas(4) unsigned char bytes[8] = {};
    EXPECT_EQ(camera().QorZELT_Get_DevPrm(ids::kImageHeight, bytes + 1), QOR_SUCCESS);
    std::int32_t unaligned = 0;
    std::memcpy(&unaligned, bytes + 1, sizeof unaligned);
    EXPECT_EQ(unaligned, static_cast<std::int32_t>(kRows));

    // With the first station no longer open every id gives 26, except the pixel step: a
    // correction waiting for it must stay releasable.
    cameraPrivate().stations.front()->m_isOpen = false;
    EXPECT_EQ(camera().QorZELT_Get_DevPrm(ids::kImageHeight, &value), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kRingSize, 4), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kPixelStep, 2), QOR_SUCCESS);
    EXPECT_EQ(cameraPrivate().pixelStep, 2);
    cameraPrivate().stations.front()->m_isOpen = true;

    // Board frame count: a grabber that does not answer, and one that refuses on station 2.
    network().callFaults().failNext("FgGetInfo(0x1000000B)");
    EXPECT_EQ(camera().QorZELT_Get_DevPrm(ids::kBoardFrameCount, &value), QOR_BOARD_PARAM_FAILED);
    EXPECT_EQ(value, 77);
    auto& stations = cameraPrivate().stations;
    std::int64_t before = 0;
    ASSERT_EQ(FgGetInfo(stations[2]->m_hBoard, FG_INFO_BUFFER_COUNT, &before), FG_OK);
    const FgHandle second = stations[1]->m_hBoard;
    stations[1]->m_hBoard = FG_INVALID_HANDLE;
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kBoardFrameCount, before + 3), QOR_BOARD_PARAM_FAILED);
    stations[1]->m_hBoard = second;
    std::int64_t first = 0;
    std::int64_t third = 0;
    ASSERT_EQ(FgGetInfo(stations[0]->m_hBoard, FG_INFO_BUFFER_COUNT, &first), FG_OK);
    ASSERT_EQ(FgGetInfo(stations[2]->m_hBoard, FG_INFO_BUFFER_COUNT, &third), FG_OK);
    EXPECT_EQ(first, before + 3);
    EXPECT_EQ(third, before);

    // The current station names one of the device's.
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kCurrentStation, -1), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kCurrentStation, 3), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kCurrentStation, 2), QOR_SUCCESS);
    EXPECT_EQ(cameraPrivate().currentStation, 2);
}

// ---- Segments -------------------------------------------------------------------------------

// 0x80058A10: fields 0x10, 0x8A, 0x05, 0x80, i.e. numbers {0x10, 0x0A, 5, 0} with the flags of
// fields 1 and 3 set. The read puts the side (in place) 16 bits up, so flags beyond field 1
// shift out of the word.
TEST_F(DeviceParameters, SegmentFieldsOfTheCurrentStation) {
    open("QOR-ZELT-1590-10GM-AA", 3);
    LogCapture log;
    const std::int32_t sensors = get(ids::kSensorsPerStation);
    ASSERT_GT(sensors, 3);
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kCurrentStation, 1), QOR_SUCCESS);
    network().journal().clear();
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kSegmentOverlap,
                                          static_cast<std::int32_t>(0x80058A10u)),
              QOR_SUCCESS);
    const Operator& second = *cameraPrivate().stations[1];
    EXPECT_EQ(second.m_segOverlap, (std::vector<std::int32_t>{0x10, 0x0A, 5, 0}));
    EXPECT_EQ(second.m_segOverlapSide,
              (std::vector<std::int32_t>{0, 0x8000, 0, static_cast<std::int32_t>(0x80000000u)}));
    const auto writes = network().journal().entries([](const qorzelt_sim::JournalEntry& e) {
        return e.operation == qorzelt_sim::Operation::Write && e.address == kSegmentOverlapRegister;
    });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].station, 2);
    EXPECT_EQ(writes[0].value, 0x80058A10u);

    struct Read {
        std::int32_t index;
        std::uint32_t value;
    };
    for (const Read& r : {Read{sensors + 0, 0x10u}, Read{sensors + 1, 0x8000000Au},
                          Read{sensors + 2, 5u}, Read{sensors + 3, 0u}}) {
        std::int32_t value = r.index;
        EXPECT_EQ(camera().QorZELT_Get_DevPrm(ids::kSegmentOverlap, &value), QOR_SUCCESS);
        EXPECT_EQ(static_cast<std::uint32_t>(value), r.value) << r.index;
    }
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kSegmentDelay, 0x03820100), QOR_SUCCESS);
    std::int32_t delay = sensors + 2;
    EXPECT_EQ(camera().QorZELT_Get_DevPrm(ids::kSegmentDelay, &delay), QOR_SUCCESS);
    EXPECT_EQ(delay, 2);

    // Outside the stations or their segments: 31 after the critical line, the location as it
    // was. A negative index is outside too, not a negative station.
    log.mark();
    for (const std::int32_t index : {-1, -sensors, sensors * 3, sensors + 4}) {
        for (const std::int32_t id : {ids::kSegmentOverlap, ids::kSegmentDelay}) {
            std::int32_t value = index;
            EXPECT_EQ(camera().QorZELT_Get_DevPrm(id, &value), QOR_PARAM_ID_INVALID) << index;
            EXPECT_EQ(value, index);
        }
    }
    const auto lines = log.newLinesContaining("ERROR: PORT INVALID");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].level, "critical");
}

// The current station is checked when it is set; a device opened later with fewer stations
// leaves it pointing past the list, and the segment setters refuse instead of indexing there.
TEST_F(DeviceParameters, StaleCurrentStationAfterReopenGives10) {
    qorzelt_sim::DeviceConfig three;
    three.stations = 3;
    three.serial = "QZ000000003";
    qorzelt_sim::DeviceConfig two;
    two.stations = 2;
    two.serial = "QZ000000002";
    addDevice(three);
    addDevice(two);
    QorZELT_DeviceInfoList list{};
    ASSERT_EQ(QorZELTCamera::QorZELT_FindDevice(&list), QOR_SUCCESS);
    ASSERT_EQ(list.Count, 2);
    std::int32_t bigger = -1;
    std::int32_t smaller = -1;
    for (std::int32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(camera().QorZELT_Cmd_Open(i), QOR_SUCCESS);
        (cameraPrivate().stations.size() == 3 ? bigger : smaller) = i;
        ASSERT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
    }
    ASSERT_EQ(camera().QorZELT_Cmd_Open(bigger), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kCurrentStation, 2), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Open(smaller), QOR_SUCCESS);
    network().journal().clear();
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kSegmentOverlap, 0x01010101), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kSegmentDelay, 0x01010101), QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(network().journal().entries().empty());
    // The first station's inversion does not depend on it.
    EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kSegmentDelayInvert, 1), QOR_SUCCESS);
}

// ---- Pixel-correction step ------------------------------------------------------------------

// A waiter as the pixel correction waits between its stages: it goes on once the step is 0.
// Setting another step does not release it; 0 does, also with the first station removed.
TEST_F(DeviceParameters, PixelStepZeroReleasesAWaiter) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "station 1 removed" : "station 1 open");
        if (!removed) {
            open("QOR-ZELT-1590-10GM-AA", 3);
        }
        QorZELTCamera_p& p = cameraPrivate();
        ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kPixelStep, 1), QOR_SUCCESS);
        if (removed) p.stations.front()->m_isOpen = false;
        std::atomic<bool> released{false};
        std::thread waiter([&] {
            std::unique_lock lock(p.pixelStepMutex);
            p.pixelStepChanged.wait(lock, [&] { return p.pixelStep == 0; });
            released = true;
        });
        EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kPixelStep, 2), QOR_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(released);
        {
            Watchdog watchdog(std::chrono::seconds(10), "pixel step waiter not released");
            EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kPixelStep, 0), QOR_SUCCESS);
            waiter.join();
        }
        EXPECT_TRUE(released);
        if (removed) p.stations.front()->m_isOpen = true;
    }
}

// ---- Image ring size ------------------------------------------------------------------------

TEST_F(DeviceParameters, RingSizeRefusesBelowOneAndAppliesAtTheNextStart) {
    qorzelt_sim::Device& device = open("QOR-ZELT-1590-10GM-AA", 3);
    for (const std::int32_t size : {0, -1}) {
        EXPECT_EQ(camera().QorZELT_Set_DevPrm(ids::kRingSize, size), QOR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(get(ids::kRingSize), 10);

    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kRingSize, 5), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    QorZELTCamera_p& p = cameraPrivate();
    EXPECT_EQ(p.ringSlots, 5);
    for (const auto& station : p.stations) {
        EXPECT_EQ(station->m_buffers.size(), 5u);
        EXPECT_EQ(station->m_readyFlags.size(), 5u);
    }

    // A change while running waits for the next start: the running ring keeps its five slots
    // while frames go round it more than once.
    ASSERT_EQ(camera().QorZELT_Set_DevPrm(ids::kRingSize, 2), QOR_SUCCESS);
    for (int frame = 1; frame <= 12; ++frame) {
        ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 3u);
        QorZELT_Buffer buffer{};
        Watchdog watchdog(std::chrono::seconds(10), "acquisition did not return");
        ASSERT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS) << frame;
        EXPECT_EQ(buffer.FrameNumber, static_cast<std::uint64_t>(frame));
    }
    EXPECT_EQ(p.ringSlots, 5);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);

    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    EXPECT_EQ(p.ringSlots, 2);
    for (const auto& station : p.stations) {
        EXPECT_EQ(station->m_buffers.size(), 2u);
        EXPECT_EQ(station->m_readyFlags.size(), 2u);
    }
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
