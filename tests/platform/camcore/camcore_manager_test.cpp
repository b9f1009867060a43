// Camera-library stand-in: the device manager, enumeration and the two records.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "camcore_test_support.h"

namespace {

using qorzelt::test::CamCoreTest;
using qorzelt::test::SimNetworkTest;

// A text field of a record read at the byte offset the library reads it from.
template <class Record>
std::string textAt(const Record& record, std::size_t offset, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(&record) + offset;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_NE(std::memchr(bytes, '\0', size), nullptr) << "field at " << offset << " not terminated";
    // The length is bounded by the field size, so a field without a terminator gives a failed
    // check and not a read beyond it.
    return std::string(bytes, strnlen(bytes, size));
}

// Copies the bytes out, in host order, so that the offset needs no alignment and no pointer of
// another type is dereferenced.
template <class Record>
std::uint32_t wordAt(const Record& record, std::size_t offset) {
    std::uint32_t w = 0;
    std::memcpy(&w, reinterpret_cast<const char*>(&record) + offset, sizeof w);
    return w;
}

// Built on the plain network fixture, which leaves the manager down, so the tests here start and
// stop it themselves.
class CamManager : public SimNetworkTest {};

TEST_F(CamManager, CallsFailUntilInitialisedAndAfterTerminate) {
    addDevice();
    std::uint32_t count = 77;
    CamDeviceRecord device{};
    CamBoardRecord board{};
    CamHandle h = nullptr;
    // The close succeeds in every state: after a refused open h is null, and closing null is fine.
    // In the last run h still holds the handle closed in the second, so the refused open has to
    // overwrite it; a stale handle would not close with CAM_OK.
    auto expectAll = [&](CamStatus expected) {
        EXPECT_EQ(CamManGetDeviceCount(&count), expected);
        EXPECT_EQ(CamManGetDeviceInfo(0, &device), expected);
        EXPECT_EQ(CamManGetGVBDeviceInfo(0, &board), expected);
        EXPECT_EQ(CamDevOpen(0, CAM_ACCESS_EXCLUSIVE, &h), expected);
        EXPECT_EQ(CamDevClose(h), CAM_OK);
    };

    expectAll(CAM_ERR_NOT_INITIALIZED);
    EXPECT_EQ(count, 77u) << "a failed count leaves the output alone";
    EXPECT_EQ(CamManTerminate(), CAM_ERR_NOT_INITIALIZED);

    ASSERT_EQ(CamManInitialize(), CAM_OK);
    expectAll(CAM_OK);
    EXPECT_EQ(count, 3u);

    ASSERT_EQ(CamManTerminate(), CAM_OK);
    expectAll(CAM_ERR_NOT_INITIALIZED);
}

TEST_F(CamManager, InitialisationsAreCountedAndInjectedFailuresAreNot) {
    network().callFaults().failNext("CamManInitialize");
    EXPECT_EQ(CamManInitialize(), CAM_ERR_INJECTED);
    EXPECT_FALSE(network().cameraManager().initialized());
    EXPECT_EQ(CamManInitialize(), CAM_OK);
    EXPECT_EQ(CamManInitialize(), CAM_OK);
    // The injected failure appears in the count of calls (1 + 2 = 3) but not in the count of
    // initialisations (2).
    EXPECT_EQ(network().cameraManager().initializations(), 2u);
    EXPECT_EQ(network().callFaults().calls("CamManInitialize"), 3u);
    EXPECT_EQ(CamManTerminate(), CAM_OK);
    EXPECT_EQ(network().cameraManager().terminations(), 1u);
}

class CamRecords : public CamCoreTest {};

TEST_F(CamRecords, CountsGigeStationsOnly) {
    qorzelt_sim::DeviceConfig cl;
    cl.serial = "QZCL";
    cl.link = qorzelt_sim::Link::CameraLink;
    addDevice();
    addDevice(cl);
    std::uint32_t count = 0;
    ASSERT_EQ(CamManGetDeviceCount(&count), CAM_OK);
    // Only the three stations of the default device are counted, so index 3 is the first that does
    // not exist, although the Camera Link device has stations too.
    EXPECT_EQ(count, 3u);
    CamDeviceRecord device{};
    EXPECT_EQ(CamManGetDeviceInfo(3, &device), CAM_ERR_NOT_FOUND);
    EXPECT_EQ(CamManGetDeviceCount(nullptr), CAM_ERR_INVALID_ARGUMENT);
}

TEST_F(CamRecords, DeviceRecordHoldsClassAndDeviceTextWhereTheLibraryReadsThem) {
    qorzelt_sim::DeviceConfig c;
    c.serial = "QZ159000042";
    addDevice(c);
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CamDeviceRecord r;
        // Filled with non-zero bytes first, so a terminator found by textAt must have been written
        // by the call.
        std::memset(&r, 0x5A, sizeof r);
        ASSERT_EQ(CamManGetDeviceInfo(i, &r), CAM_OK);
        EXPECT_EQ(textAt(r, 0, 64), "GigEVisionBoard");
        const std::string text = textAt(r, 128, 64);
        EXPECT_NE(text.find("QZ159000042"), std::string::npos) << text;
        // Ports are numbered from 1: index 0 must read "port 1", index 2 "port 3".
        EXPECT_NE(text.find("port " + std::to_string(i + 1)), std::string::npos) << text;
    }
}

TEST_F(CamRecords, BoardRecordsNameEachStationsBoardAndAddresses) {
    addDevice();
    qorzelt_sim::DeviceConfig second;
    second.serial = "QZ000000002";
    second.stations = 2;
    addDevice(second);

    std::set<std::string> macs, ips;
    for (std::uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        CamBoardRecord r;
        std::memset(&r, 0x5A, sizeof r);
        ASSERT_EQ(CamManGetGVBDeviceInfo(i, &r), CAM_OK);
        const std::uint32_t board = wordAt(r, 0);
        // The board index in the record must lead back to the same station that the enumeration
        // index names.
        EXPECT_EQ(network().gigeStationByBoardIndex(board), network().gigeStation(i));
        // Four text fields of 32 bytes follow each other from offset 8: 8, 40, 72 and 104.
        macs.insert(textAt(r, 8, 32));
        ips.insert(textAt(r, 40, 32));
        EXPECT_EQ(textAt(r, 72, 32), "255.255.255.0");
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(textAt(r, 104, 32).rfind("192.168.", 0), 0u);
    }
    // A set drops duplicates, so five entries for 3 + 2 stations mean that no two are alike.
    EXPECT_EQ(macs.size(), 5u) << "discovery tells stations apart by MAC and IP";
    EXPECT_EQ(ips.size(), 5u);
}

}  // namespace
