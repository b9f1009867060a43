// The board as the library sets it up: binding to stations, settings, injected failures,
// buffers made on first use, row cutting by the board width, and the files it writes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "fgboard/fg_board_inspection.h"
#include "fgboard/fgboard.h"
#include "platform/fgboard/fgboard_test_support.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"

// OpenCV's image codecs start GDAL at their first use, and GDAL's start-up takes two of its own
// mutexes in both orders on that one thread; ThreadSanitizer reports that as a lock-order
// inversion inside GDAL. Nothing of ours is involved, so this program tells it to look away.
extern "C" const char* __tsan_default_suppressions() {
    // Each line is a report type and a pattern. This one silences only lock-order reports that
    // involve libgdal.so; data races, and lock-order reports that do not touch that library, still
    // fail the program.
    return "deadlock:libgdal.so\n";
}

namespace qorzelt::test {
namespace {

class FgBoardApiTest : public FgBoardTest {
protected:
    // With a single station the number of frames out equals the number delivered for the device,
    // which keeps the counts in these tests simple.
    qorzelt_sim::Device& oneStation() {
        qorzelt_sim::DeviceConfig config;
        config.stations = 1;
        return addDevice(config);
    }
};

TEST_F(FgBoardApiTest, GigeOpenBindsByBoardIndexAndRefusesASecondOpen) {
    qorzelt_sim::Device& device = addDevice();
    qorzelt_sim::Station& second = device.station(2);
    const FgHandle board = open(second);
    ASSERT_NE(board, FG_INVALID_HANDLE);
    EXPECT_TRUE(second.isOpen(qorzelt_sim::Resource::Board));
    EXPECT_FALSE(device.station(1).isOpen(qorzelt_sim::Resource::Board));
    // The station's board is held from the first open until FgClose, so a second open of the same
    // station has to fail even though the device is present.
    EXPECT_EQ(open(second), FG_INVALID_HANDLE) << "a leaked board shows as a refused open";
    EXPECT_EQ(FgOpenGVB(0, 999, nullptr), FG_INVALID_HANDLE);

    EXPECT_EQ(FgClose(board), FG_OK);
    EXPECT_FALSE(second.isOpen(qorzelt_sim::Resource::Board));
    EXPECT_EQ(FgClose(board), FG_FAILED) << "handles are not reused";
    std::int64_t width = 0;
    EXPECT_EQ(FgGetInfo(board, FG_INFO_WIDTH, &width), FG_FAILED);
}

TEST_F(FgBoardApiTest, CameraLinkOpenBindsByTypeAndIndex) {
    qorzelt_sim::DeviceConfig config;
    config.link = qorzelt_sim::Link::CameraLink;
    config.stations = 2;
    config.boardType = 3;
    config.firstBoardIndex = 5;
    qorzelt_sim::Device& device = addDevice(config);

    // Two stations from index 5 on board type 3 give indexes 5 and 6, so (3, 6) is station 2.
    // Below, (3, 7) is past the last station and (2, 5) has a valid index with the wrong type.
    const FgHandle board = FgOpen(3, 6);
    ASSERT_NE(board, FG_INVALID_HANDLE);
    EXPECT_TRUE(device.station(2).isOpen(qorzelt_sim::Resource::Board));
    EXPECT_EQ(FgOpen(3, 7), FG_INVALID_HANDLE);
    EXPECT_EQ(FgOpen(2, 5), FG_INVALID_HANDLE);
    EXPECT_EQ(FgClose(board), FG_OK);
}

TEST_F(FgBoardApiTest, RemovedDeviceCannotBeOpened) {
    qorzelt_sim::Device& device = oneStation();
    device.remove();
    EXPECT_EQ(open(device.station(1)), FG_INVALID_HANDLE);
}

TEST_F(FgBoardApiTest, OpenBoardsCountAsOpenResources) {
    qorzelt_sim::Device& device = addDevice();
    const FgHandle board = open(device.station(3));
    // The open board is listed with its kind and station number, and closing it must take it off
    // the list again.
    const auto resources = network().openResources();
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].resource, qorzelt_sim::Resource::Board);
    EXPECT_EQ(resources[0].station, 3);
    FgClose(board);
    EXPECT_TRUE(network().openResources().empty());
}

// One setting, a value to try, and whether the board must take it.
struct InfoCase {
    std::uint32_t id;
    std::int64_t value;
    bool accepted;
};

class FgInfoTest : public FgBoardApiTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(FgInfoTest, SetInfoAcceptsOnlyValuesInRange) {
    const InfoCase c = GetParam();
    const FgHandle board = open(oneStation().station(1));
    std::int64_t before = 0;
    // Some ids cannot be read at this point, such as the current buffer before any frame; for
    // those there is no earlier value to compare with after a refusal.
    const bool readable = FgGetInfo(board, c.id, &before) == FG_OK;
    EXPECT_EQ(FgSetInfo(board, c.id, c.value), c.accepted ? FG_OK : FG_FAILED);
    // A value that none of the accepted cases uses, so a read that reports success without writing
    // its output is noticed.
    std::int64_t after = -12345;
    if (c.accepted) {
        ASSERT_EQ(FgGetInfo(board, c.id, &after), FG_OK);
        EXPECT_EQ(after, c.value);
    } else if (readable) {
        ASSERT_EQ(FgGetInfo(board, c.id, &after), FG_OK);
        EXPECT_EQ(after, before) << "a refused value changes nothing";
    }
}

// Every case gets its own board, so their order does not matter. The height limit depends on the
// width in force: at the default 7448 bytes a row, 4096 rows make 30,507,008 bytes, while 300,000
// rows make 2,234,400,000, above the 2,147,483,647 that a signed 32-bit size can hold.
INSTANTIATE_TEST_SUITE_P(
    Ids, FgInfoTest,
    ::testing::Values(InfoCase{FG_INFO_WIDTH, 7448, true}, InfoCase{FG_INFO_WIDTH, 0, false},
                      InfoCase{FG_INFO_HEIGHT, 4096, true}, InfoCase{FG_INFO_HEIGHT, -1, false},
                      // 2^31 bytes and more do not fit the status record.
                      InfoCase{FG_INFO_HEIGHT, 300000, false},
                      InfoCase{FG_INFO_DATA_FORMAT, 8, true}, InfoCase{FG_INFO_DATA_FORMAT, 10, false},
                      InfoCase{FG_INFO_TIMEOUT, -1, true}, InfoCase{FG_INFO_TIMEOUT, -2, false},
                      InfoCase{FG_INFO_SCAN_TYPE, 0, true}, InfoCase{FG_INFO_IMAGE_TYPE, 1, true},
                      InfoCase{FG_INFO_IMAGE_TYPE, 2, false},
                      InfoCase{FG_INFO_BUFFER_COUNT, 32, true},
                      InfoCase{FG_INFO_BUFFER_COUNT, 0, false},
                      InfoCase{FG_INFO_TRANSFER_MODE, 2, true}, InfoCase{FG_INFO_AUTO_CLEAR, 1, true},
                      InfoCase{FG_INFO_GRAB_MODE, 1, true},
                      InfoCase{FG_INFO_CURRENT_BUFFER, 0, false}, InfoCase{0x10000099, 1, false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so a minus sign is spelled
        // out: the fourth case, height -1, becomes "id3_minus1". The index keeps names apart when
        // two settings try the same value.
        const std::int64_t v = info.param.value;
        return "id" + std::to_string(info.index) + "_" + (v < 0 ? "minus" + std::to_string(-v) : std::to_string(v));
    });

TEST_F(FgBoardApiTest, BufferShapeIsFixedWhileGrabbing) {
    qorzelt_sim::Device& device = oneStation();
    const FgHandle board = open(device.station(1));
    ASSERT_EQ(FgStartGrab(board, 0), FG_OK);
    // Height and image type decide how many bytes a buffer needs, so they are refused during a
    // grab. The timeout does not touch the buffers and may change at any time; after the stop the
    // same height is accepted.
    EXPECT_EQ(FgSetInfo(board, FG_INFO_HEIGHT, 16), FG_FAILED);
    EXPECT_EQ(FgSetInfo(board, FG_INFO_IMAGE_TYPE, 1), FG_FAILED);
    EXPECT_EQ(FgSetInfo(board, FG_INFO_TIMEOUT, 100), FG_OK);
    ASSERT_EQ(FgStopGrab(board), FG_OK);
    EXPECT_EQ(FgSetInfo(board, FG_INFO_HEIGHT, 16), FG_OK);
}

TEST_F(FgBoardApiTest, CurrentBufferIsUnknownBeforeAFrame) {
    const FgHandle board = open(oneStation().station(1));
    std::int64_t index = 0;
    // No frame has arrived, so there is no index to give; the call fails and does not report
    // buffer 0.
    EXPECT_EQ(FgGetInfo(board, FG_INFO_CURRENT_BUFFER, &index), FG_FAILED);
}

TEST_F(FgBoardApiTest, InjectedFailuresHitTheNamedCallOrSettingOnly) {
    qorzelt_sim::Device& device = addDevice();
    qorzelt_sim::CallFaults& faults = network().callFaults();

    faults.failNext("FgOpenGVB");
    EXPECT_EQ(open(device.station(1)), FG_INVALID_HANDLE);
    // The same station opens at the second try, which also shows that the injected failure did not
    // leave it taken.
    const FgHandle board = open(device.station(1));
    ASSERT_NE(board, FG_INVALID_HANDLE) << "only the next open fails";

    // The id in brackets ties the fault to one setting, here the timeout. Setting the data format
    // first neither fails nor uses the fault up; the first timeout call takes it and the second
    // succeeds.
    faults.failNext("FgSetInfo(0x10000005)");
    EXPECT_EQ(FgSetInfo(board, FG_INFO_DATA_FORMAT, 8), FG_OK);
    EXPECT_EQ(FgSetInfo(board, FG_INFO_TIMEOUT, -1), FG_FAILED);
    EXPECT_EQ(FgSetInfo(board, FG_INFO_TIMEOUT, -1), FG_OK);

    // The number in brackets is the event, here the grab stop, so registering for frame-ready
    // passes untouched.
    faults.failNext("FgRegisterCallback(2)");
    EXPECT_EQ(FgRegisterCallback(board, FG_EVENT_FRAME_READY, BoardRecorder::grabStart, nullptr), FG_OK);
    EXPECT_EQ(FgRegisterCallback(board, FG_EVENT_GRAB_STOP, BoardRecorder::grabStop, nullptr), FG_FAILED);

    // Without brackets the fault hits the next FgGetInfo, whichever setting it asks for.
    faults.failNext("FgGetInfo");
    std::int64_t width = 0;
    EXPECT_EQ(FgGetInfo(board, FG_INFO_WIDTH, &width), FG_FAILED);
    EXPECT_EQ(FgGetInfo(board, FG_INFO_WIDTH, &width), FG_OK);
    EXPECT_EQ(width, 7448);
}

TEST_F(FgBoardApiTest, ThirtyTwoBuffersOfALargeFrameAllocateOnlyThoseUsed) {
    qorzelt_sim::Device& device = oneStation();
    qorzelt_sim::Station& station = device.station(1);
    ASSERT_TRUE(station.setDpiIndex(qorzelt_sim::kDpi600));
    BoardRecorder r;
    // 14792 x 4096 bytes: 58 MiB a buffer, 1.8 GiB for the whole ring.
    const FgHandle board = openRecorded(station, r, 4096, 32, /*autoClear=*/true);
    // Setting the buffer count to 32 must not reserve memory by itself; a buffer is made when the
    // first frame goes into it.
    EXPECT_EQ(qorzelt_fgboard::allocatedBufferCount(board), 0u);
    startLines(board, station);
    ASSERT_EQ(qorzelt_sim::deliver(device, 3).framesOut, 3u);
    EXPECT_EQ(qorzelt_fgboard::allocatedBufferCount(board), 1u) << "auto-clear reuses buffer 0";

    ASSERT_EQ(FgStopGrab(board), FG_OK);
    ASSERT_EQ(FgSetInfo(board, FG_INFO_AUTO_CLEAR, 0), FG_OK);
    ASSERT_EQ(FgStartGrab(board, 0), FG_OK);
    // With auto-clear off the second frame cannot go into the first one's buffer, so two buffers
    // are in use, and of the 32 configured no more than those two exist.
    ASSERT_EQ(qorzelt_sim::deliver(device, 2).framesOut, 2u);
    EXPECT_EQ(qorzelt_fgboard::allocatedBufferCount(board), 2u);
}

// The board cuts the camera's bytes into rows of its own width (three bytes a pixel with image
// type 1): a width that is not the camera's row pitch moves the trailers.
struct WidthCase {
    const char* name;
    std::int64_t width;
    std::int64_t imageType;
    // True if the width times the bytes per pixel equals the camera's 300-byte line: 300 x 1 and
    // 100 x 3 do, 304 x 1 and 300 x 3 do not.
    bool aligned;
};

class FgWidthTest : public FgBoardTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(FgWidthTest, RowsFollowTheBoardWidth) {
    const WidthCase c = GetParam();
    // A model with a pitch that three divides, as colour models have.
    qorzelt_sim::ModelDescription model;
    model.model = "SIM-COLOUR-TEST";
    model.dpis = {{qorzelt_sim::kDpi300, 300, 300, {280}, 284, 292}};
    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    config.model = model.model;
    config.modelDescription = model;
    qorzelt_sim::Device& device = addDevice(config);

    BoardRecorder r;
    const FgHandle board = openRecorded(device.station(1), r, 4);
    // Image type and width are set before the lines start, because the image type is refused once
    // the grab runs.
    ASSERT_EQ(FgSetInfo(board, FG_INFO_IMAGE_TYPE, c.imageType), FG_OK);
    ASSERT_EQ(FgSetInfo(board, FG_INFO_WIDTH, c.width), FG_OK);
    startLines(board, device.station(1));
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 1u);

    void* address = nullptr;
    ASSERT_EQ(FgGetBufferAddress(board, 0, &address), FG_OK);
    const std::size_t rowBytes = static_cast<std::size_t>(c.width * (c.imageType == 1 ? 3 : 1));
    const auto* row1 = static_cast<const std::uint8_t*>(address) + rowBytes;
    EXPECT_EQ(qorzelt_sim::rowLineId(row1, r.layout) == 2u, c.aligned);
    EXPECT_EQ(row1[0] == qorzelt_sim::rampByte(0, 2, 1), c.aligned);
    const auto seen = r.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The size follows the board's settings and not the camera's line: four rows give 1200, 1216,
    // 1200 and 3600 bytes for the four cases.
    EXPECT_EQ(seen[0].status.frameBytes, static_cast<std::int32_t>(4 * rowBytes));
}

INSTANTIATE_TEST_SUITE_P(Widths, FgWidthTest,
                         ::testing::Values(WidthCase{"monoPitch", 300, 0, true},
                                           WidthCase{"monoLonger", 304, 0, false},
                                           WidthCase{"colourThird", 100, 1, true},
                                           WidthCase{"colourFullPitch", 300, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The image type to set and the number of channels the saved file must then have.
struct PngCase {
    const char* name;
    std::int64_t imageType;
    int channels;
};

class FgSaveTest : public FgBoardTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(FgSaveTest, SavedPngReadsBackAtTheFrameSize) {
    const PngCase c = GetParam();
    qorzelt_sim::DeviceConfig config;
    config.stations = 2;
    qorzelt_sim::Device& device = addDevice(config);
    qorzelt_sim::Station& station = device.station(2);
    BoardRecorder r;
    const FgHandle board = openRecorded(station, r, 16, 2, /*autoClear=*/false);
    // The three-byte case uses 7448 / 4 = 1862 pixels, which is 5586 bytes a row. The first row
    // starts with the camera's first line at either width, so the byte compared below is the same
    // in both cases.
    const std::int64_t width = c.imageType == 1 ? 7448 / 4 : 7448;
    ASSERT_EQ(FgSetInfo(board, FG_INFO_IMAGE_TYPE, c.imageType), FG_OK);
    ASSERT_EQ(FgSetInfo(board, FG_INFO_WIDTH, width), FG_OK);
    startLines(board, station);
    ASSERT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 1u);

    // The library names files the Windows way; the name's buffer is larger than the name.
    std::filesystem::create_directories("logs/LossImages");
    char name[512] = "logs\\LossImages\\station2_number1_lost.png";
    // The size passed is that of the whole array, 512, so the name must end at its terminator. The
    // backslashes have to become folder separators, since the file is read back below with forward
    // slashes.
    ASSERT_EQ(FgSaveBuffer(board, 0, name, sizeof name), FG_OK);

    // Unchanged mode keeps the file's own channel count; the default would turn a mono image into
    // three channels and make the channel check meaningless.
    const cv::Mat image = cv::imread("logs/LossImages/station2_number1_lost.png", cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.rows, 16);
    EXPECT_EQ(image.cols, width);
    EXPECT_EQ(image.channels(), c.channels);
    EXPECT_EQ(image.data[5], qorzelt_sim::rampByte(5, 1, 2));

    // The ring has two buffers. Index 1 is inside it but has held no frame, and index 2 is outside
    // it; both must be refused.
    EXPECT_EQ(FgSaveBuffer(board, 1, name, sizeof name), FG_FAILED) << "buffer 1 was never used";
    EXPECT_EQ(FgSaveBuffer(board, 2, name, sizeof name), FG_FAILED);
}

INSTANTIATE_TEST_SUITE_P(ImageTypes, FgSaveTest,
                         ::testing::Values(PngCase{"mono", 0, 1}, PngCase{"threeBytes", 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FgBoardApiTest, ConfigurationFileHoldsIdValueLines) {
    const FgHandle board = open(oneStation().station(1));
    ASSERT_EQ(FgSetInfo(board, FG_INFO_HEIGHT, 2048), FG_OK);
    ASSERT_EQ(FgSetInfo(board, FG_INFO_BUFFER_COUNT, 17), FG_OK);
    std::filesystem::create_directories("config");
    ASSERT_EQ(FgSaveConfigurationToFile(board, "config\\Default1.vlcf"), FG_OK);

    std::ifstream in("config/Default1.vlcf");
    ASSERT_TRUE(in.good());
    std::map<std::string, std::string> values;
    std::string line;
    // Every line must hold an equals sign; what stands before the first one is the key and the
    // rest is the value, both kept as text.
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The keys are compared as strings, so the 0x prefix and the upper-case digits matter. Height
    // and buffer count are the values set above, while width and timeout were not touched and show
    // that defaults are written too.
    EXPECT_EQ(values["0x10000001"], "7448");
    EXPECT_EQ(values["0x10000002"], "2048");
    EXPECT_EQ(values["0x1000000B"], "17");
    EXPECT_EQ(values["0x10000005"], "-1");
    // A map holds each key once, so this counts distinct ids. Looking up a missing key with []
    // would add it, but such a key would already have failed its own check above.
    EXPECT_EQ(values.size(), 10u);

    // The folder does not exist, and the call has to report that and not create it.
    EXPECT_EQ(FgSaveConfigurationToFile(board, "no/such/folder/x.vlcf"), FG_FAILED);
}

}  // namespace
}  // namespace qorzelt::test
