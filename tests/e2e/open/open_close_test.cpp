// Opening and closing simulated devices through the camera class: the start-up journal, the
// failure paths (each leaves nothing open), refused device records, closing and device info.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camcore/camcore.h"
#include "fgboard/fgboard.h"
#include "driver/qor_board.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "registers/qor_zelt_register_type.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::uint32_t kStationOrder = 0x01020238;
constexpr std::uint32_t kCameraWidth = 0x00020064;
// Written for some device types only; the hostInit column of OpenCase lists the expected station
// and value.
constexpr std::uint32_t kHostInit = 0x01020504;
constexpr std::uint32_t kClockLowRegister = 0x010F0000;

// A catalogue model string whose device type code is the given one.
std::optional<std::string> modelOfType(DeviceTypeCode type) {
    for (const auto& group : qorzelt_sim::modelGroups()) {
        for (std::string_view model : group.models) {
            // Reset for each model, so a string the parser leaves unanswered cannot match with the
            // code of the model before it.
            DeviceTypeCode code = 0;
            manager_get_device_type_from_str(code, std::string(model));
            if (code == type) return std::string(model);
        }
    }
    return std::nullopt;
}

// Compares the whole message, not a part of it; newLinesContaining is the one to use for
// fragments.
bool hasMessage(const std::vector<LogLine>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LogLine& line) { return line.message == text; });
}

// The tests first add devices, then call find(), then open by list index. find() also fills
// g_foundDevices, which several tests read or change before opening.
class OpenCloseTest : public SimLibraryTest {
protected:
    // A model missing from the catalogue is reported with EXPECT, because ASSERT cannot be used in
    // a function that returns a value. The test is then marked failed but goes on with the default
    // model.
    qorzelt_sim::Device& addModel(DeviceTypeCode type, int stations) {
        const auto model = modelOfType(type);
        EXPECT_TRUE(model.has_value()) << std::hex << type;
        qorzelt_sim::DeviceConfig config;
        config.model = model.value_or(std::string(qorzelt_sim::kDefaultModel));
        config.stations = stations;
        return addDevice(config);
    }
    // The default model with the given number of stations.
    qorzelt_sim::Device& addDefault(int stations) {
        qorzelt_sim::DeviceConfig config;
        config.stations = stations;
        return addDevice(config);
    }

    // Discovery of what the network holds; the list must have found every device.
    void find() {
        // An ASSERT in this helper leaves the helper, not the calling test, so a failed discovery
        // is followed by the rest of the test.
        QorZELT_DeviceInfoList list{};
        ASSERT_EQ(QorZELTCamera::QorZELT_FindDevice(&list), QOR_SUCCESS);
        ASSERT_EQ(static_cast<std::size_t>(list.Count), network().deviceCount());
        // Drops the traffic of discovery, so that later journal checks see only what opening and
        // closing did.
        network().journal().clear();
    }

    // Register writes to one address, as (station position, value), in journal order.
    std::vector<std::pair<int, std::uint32_t>> writesTo(std::uint32_t address) {
        std::vector<std::pair<int, std::uint32_t>> out;
        for (const auto& e : network().journal().entries()) {
            if (e.operation == qorzelt_sim::Operation::Write && e.address == address) {
                out.emplace_back(e.station, e.value);
            }
        }
        return out;
    }

    // Counts writes to any address on any station. Tests of refused opens expect 0 after find() or
    // an explicit clear of the journal.
    std::size_t writeCount() {
        return network()
            .journal()
            .entries([](const qorzelt_sim::JournalEntry& e) {
                return e.operation == qorzelt_sim::Operation::Write;
            })
            .size();
    }
};

struct OpenCase {
    const char* name;
    DeviceTypeCode type;
    int stations;
    // Compared in full, so an empty list means that no such write may happen.
    std::vector<std::pair<int, std::uint32_t>> hostInit;  // expected 0x1020504 writes
    // The number expected in the "Analyzing Dpi" log line.
    int dpiIndex;
};

// The fixture already derives from the GoogleTest base class, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second base.
class OpenDeviceTable : public OpenCloseTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenDeviceTable, OpensInOrderAndClosesEverything) {
    const OpenCase& c = GetParam();
    qorzelt_sim::Device& device = addModel(c.type, c.stations);
    find();
    LogCapture log;
    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    const auto opened = log.newLines();
    EXPECT_TRUE(hasMessage(opened, "OPEN"));
    EXPECT_TRUE(hasMessage(opened, "Analyzing Dpi = " + std::to_string(c.dpiIndex)));

    // The highest position gets 0, every other station 1, highest position first.
    std::vector<std::pair<int, std::uint32_t>> order;
    // For three stations this gives (3, 0), (2, 1), (1, 1). The whole list is compared, so an
    // additional write or another order fails too.
    for (int p = c.stations; p >= 1; --p) order.emplace_back(p, p == c.stations ? 0u : 1u);
    EXPECT_EQ(writesTo(kStationOrder), order);

    // Every station gets the width of its row at the opening DPI (a third on colour).
    const auto& first = device.station(c.stations);
    std::uint32_t width = first.geometry().rowPitch;
    if (isColourDeviceType(c.type)) width /= 3;
    const auto widths = writesTo(kCameraWidth);
    // Further width writes are allowed; the first one per station is checked. They run upwards
    // from station 1, the reverse of the station order writes above.
    ASSERT_GE(widths.size(), static_cast<std::size_t>(c.stations));
    for (int i = 0; i < c.stations; ++i) {
        EXPECT_EQ(widths[static_cast<std::size_t>(i)].first, i + 1) << "ascending list order";
        EXPECT_EQ(widths[static_cast<std::size_t>(i)].second, width);
    }
    EXPECT_EQ(writesTo(kHostInit), c.hostInit);

    QorZELT_DeviceInfo info{};
    ASSERT_EQ(camera.QorZELT_Get_DevInfo(info), QOR_SUCCESS);
    EXPECT_EQ(info.DeviceType, c.type);
    EXPECT_EQ(info.mTransLayerType, 1);
    EXPECT_EQ(info.PortCount, c.stations);

    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
    EXPECT_TRUE(hasMessage(log.newLines(), "CLOSE"));
    EXPECT_TRUE(network().openResources().empty());
    // A closed camera refuses a second close and a query for device info with the same code.
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_NOT_OPEN);
    EXPECT_EQ(camera.QorZELT_Get_DevInfo(info), QOR_NOT_OPEN);
}

// The rows vary station count, colour, opening resolution and the host init write. In
// hostInitStation3, three stations of type 0x61111 must yield a single write of 12, to station 3;
// hostInitStation4 expects 14 on station 4. The last argument turns the name into part of the test
// name, so names must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Devices, OpenDeviceTable,
    ::testing::Values(OpenCase{"oneStation", 0x11111, 1, {}, 0},
                      OpenCase{"twoStations300dpi", 0x31111, 2, {}, 0},
                      OpenCase{"opensAt300dpi", 0x41111, 1, {}, 0},
                      OpenCase{"colourOpensAt600dpi", 0x11121, 1, {}, 1},
                      OpenCase{"hostInitStation3", 0x61111, 3, {{3, 12}}, 0},
                      OpenCase{"hostInitStation4", 0x51112, 4, {{4, 14}}, 0},
                      OpenCase{"typeEndingIn2", 0x21112, 2, {}, 0},
                      OpenCase{"colour", 0xD1211, 1, {}, 0},
                      OpenCase{"segmented900dpi", 0x3001143, 2, {}, 3},
                      OpenCase{"segmented1800dpi", 0x3001153, 2, {}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A device whose type ends in 2 gets 20 s after power-up; others read no clock.
struct UptimeCase {
    const char* name;
    DeviceTypeCode type;
    int stations;
    std::optional<std::uint64_t> ticks;  // none: the clock read fails
    // Whether opening must sleep for 20 seconds, exactly once.
    bool waits;
};

class UptimeTable : public OpenCloseTest, public ::testing::WithParamInterface<UptimeCase> {};

TEST_P(UptimeTable, WaitsOnlyForARecentlyPoweredDevice) {
    const UptimeCase& c = GetParam();
    qorzelt_sim::Device& device = addModel(c.type, c.stations);
    // The clock is set up on station 1 whatever the number of stations.
    qorzelt_sim::Station& first = device.station(1);
    if (c.ticks) {
        qorzelt_sim::holdClock(first, *c.ticks);
    } else {
        // kAlways keeps the reads failing, so a repeated attempt cannot succeed either.
        first.registers().failReads(kClockLowRegister, qorzelt_sim::RegisterFile::kAlways);
    }
    find();
    // Sleeps made during discovery must not be counted as part of the opening.
    clock().clearSleeps();
    LogCapture log;
    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    const auto sleeps = clock().sleeps();
    // Matches sleeps of exactly 20 seconds; shorter or longer ones are ignored, so other waits
    // during opening do not disturb the count.
    const auto waits = std::count(sleeps.begin(), sleeps.end(), std::chrono::seconds(20));
    EXPECT_EQ(waits, c.waits ? 1 : 0);
    // The clockUnread row needs a failed read to count here as well: its clock cannot be read, yet
    // the attempt must show in the journal.
    const bool clockRead = !network()
                                .journal()
                                .entries([](const qorzelt_sim::JournalEntry& e) {
                                    return e.operation == qorzelt_sim::Operation::Read &&
                                           e.address == kClockLowRegister;
                                })
                                .empty();
    // The last hex digit of the type decides: 0x21112 gives 2, 0x61111 gives 1.
    const bool endsIn2 = (c.type & 0xF) == 2;
    EXPECT_EQ(clockRead, endsIn2);
    // The log line is expected even when the clock read fails.
    EXPECT_EQ(log.newLinesContaining("TIME:").size(), endsIn2 ? 1u : 0u);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// 5 ns ticks: 1.2 minutes and 3 minutes.
constexpr std::uint64_t kTicksPerMinute = 60ull * 200'000'000ull;

// At 5 ns a tick, a minute is 12,000,000,000 ticks, more than 32 bits hold. "recent" is
// 14,400,000,000 ticks or 72 seconds and waits; "longUp" is 180 seconds and does not. An
// unreadable clock counts as recent. "otherType" has been up for just 6 seconds and still must not
// wait, which shows that the type is decisive.
INSTANTIATE_TEST_SUITE_P(
    Uptime, UptimeTable,
    ::testing::Values(UptimeCase{"recent", 0x21112, 2, kTicksPerMinute * 6 / 5, true},
                      UptimeCase{"longUp", 0x21112, 2, kTicksPerMinute * 3, false},
                      UptimeCase{"clockUnread", 0x21112, 2, std::nullopt, true},
                      UptimeCase{"otherType", 0x61111, 3, kTicksPerMinute / 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The import of station 1 fails, and from that moment the journal may hold no register traffic for
// stations 2 and 3. The next test covers the opposite case, where a later station fails.
TEST_F(OpenCloseTest, FailedFirstImportReachesNoOtherStation) {
    qorzelt_sim::Device& device = addDefault(3);
    device.station(1).registers().failReads(0x03000100);
    find();
    QorZELTCamera camera;
    EXPECT_EQ(camera.QorZELT_Cmd_Open(0), QOR_PARAM_IMPORT_FAILED);
    const auto entries = network().journal().entries();
    // Finds the first failed access to the broken address; what the journal holds before it is not
    // examined.
    const auto failed = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
        return e.failed && e.address == 0x03000100;
    });
    // Without this stop, a fault that never struck would leave an empty range below, and the test
    // would pass without having checked anything.
    ASSERT_NE(failed, entries.end());
    // Entries of the Command kind are let through; a read or write on another station counts as a
    // later access.
    const bool laterAccess = std::any_of(failed, entries.end(), [](const auto& e) {
        return e.station != 1 && e.operation != qorzelt_sim::Operation::Command;
    });
    EXPECT_FALSE(laterAccess) << "nothing imported or copied after the first station failed";
    EXPECT_TRUE(network().openResources().empty());
}

// Unlike a failure on station 1, a failure on station 2 does not stop the copying. A recognisable
// value is planted on station 1 and must turn up as a write to station 2, although the open as a
// whole reports the failed import.
TEST_F(OpenCloseTest, FailedImportOfALaterStationStillGetsTheFirstStationsParameters) {
    constexpr std::uint32_t kIoLinePeriod = 0x01020020;
    qorzelt_sim::Device& device = addDefault(3);
    device.station(1).registers().poke(kIoLinePeriod, 0x1234);
    device.station(2).registers().failReads(0x03000100);
    find();
    QorZELTCamera camera;
    EXPECT_EQ(camera.QorZELT_Cmd_Open(0), QOR_PARAM_IMPORT_FAILED);
    const auto copied = writesTo(kIoLinePeriod);
    // Looks for the pair anywhere in the list, so the order and number of the copies stay open.
    EXPECT_NE(std::find(copied.begin(), copied.end(), std::pair<int, std::uint32_t>{2, 0x1234}),
              copied.end())
        << "the first station's parameters reach the station whose import failed";
    EXPECT_TRUE(network().openResources().empty());
}

// DEVICE TYPE MAIN picks the register map of the 392 group: 77 the current row layout, 78 the
// older one, whose row width the camera is then given.
TEST_F(OpenCloseTest, DeviceTypeMainSelectsTheRegisterMapVariant) {
    const std::string model = modelOfType(0x11111).value_or("");
    const auto older = qorzelt_sim::catalogueModel(model, qorzelt_sim::kOlderLayoutDeviceTypeMain);
    const auto current =
        qorzelt_sim::catalogueModel(model, qorzelt_sim::kCurrentLayoutDeviceTypeMain);
    ASSERT_TRUE(older && current);
    // Returns the row pitch for the resolution this type opens at, or 0 when the description has
    // no such entry. If both variants lacked it, the two zeros would be equal and the check below
    // would stop the test.
    const auto pitchAtOpen = [](const qorzelt_sim::ModelDescription& d) {
        for (const auto& g : d.dpis) {
            if (g.dpiIndex == openResolutionIndex(0x11111)) return g.rowPitch;
        }
        return 0u;
    };
    // With equal pitches the test could not tell which register map was used.
    ASSERT_NE(pitchAtOpen(*older), pitchAtOpen(*current)) << "the variants must differ here";

    // The devices of both rounds stay on one network, so the second round finds two of them and
    // opens index 1, the one just added.
    for (const auto& [word, pitch] : {std::pair{77u, pitchAtOpen(*current)},
                                      std::pair{78u, pitchAtOpen(*older)}}) {
        SCOPED_TRACE(word);
        network().journal().clear();
        qorzelt_sim::DeviceConfig config;
        config.model = model;
        config.stations = 1;
        // Gives each round its own serial number: 77 ends it in 7 and 78 in 8.
        config.serial = "QZ00000007" + std::to_string(word % 10);
        qorzelt_sim::Device& device = addDevice(config);
        find();
        // Set after discovery, so the opening itself has to read the word for the expected width
        // to come out.
        device.station(1).registers().poke(0x01000008, word);
        QorZELTCamera camera;
        ASSERT_EQ(camera.QorZELT_Cmd_Open(static_cast<std::int32_t>(network().deviceCount() - 1)),
                  QOR_SUCCESS);
        const auto widths = writesTo(kCameraWidth);
        ASSERT_FALSE(widths.empty());
        EXPECT_EQ(widths.front().second, pitch);
        EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
    }
}

// A camera whose ROI is on reopens cleanly: the reopen's ROI set-up runs before the fusion
// object is made again.
TEST_F(OpenCloseTest, CameraWithRoiOnReopens) {
    qorzelt_sim::Device& device = addDefault(3);
    // Set on all three stations before discovery, so both rounds below open with the ROI on.
    for (int p = 1; p <= 3; ++p) device.station(p).registers().poke(0x01011000, 1);
    find();
    QorZELTCamera camera;
    // The same camera object is used twice; the second round is the reopening this test is about.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
        EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
    }
    EXPECT_TRUE(network().openResources().empty());
}

// The blend trigger stays configured on the last station only: every other station's blend
// registers are zeroed at opening.
TEST_F(OpenCloseTest, BlendRegistersAreZeroedOnAllButTheLastStation) {
    addDefault(3);
    find();
    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    std::vector<int> zeroedStations;
    for (const auto& e : network().journal().entries()) {
        // Picks the writes inside the blend register range, both ends included. Writes to station
        // 3 in this range are not judged.
        if (e.operation != qorzelt_sim::Operation::Write || e.address < 0x01020E00 ||
            e.address > 0x01020F30) {
            continue;
        }
        if (e.station != 3) {
            EXPECT_EQ(e.value, 0u) << std::hex << e.address << " on station " << e.station;
            zeroedStations.push_back(e.station);
        }
    }
    // Stations 1 and 2 must each have received at least one such write; otherwise the loop above
    // would pass on an empty journal.
    EXPECT_NE(std::count(zeroedStations.begin(), zeroedStations.end(), 1), 0);
    EXPECT_NE(std::count(zeroedStations.begin(), zeroedStations.end(), 2), 0);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(OpenCloseTest, DeviceInfoRecordsFollowAscendingStations) {
    addDefault(2);
    find();
    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    QorZELT_DeviceInfo info{};
    ASSERT_EQ(camera.QorZELT_Get_DevInfo(info), QOR_SUCCESS);
    EXPECT_EQ(info.PortCount, 2);
    // Records one after another from offset 12: station 1, then station 2 at offset 612.
    ASSERT_EQ(offsetof(QorZELT_DeviceInfo, Ports), 12u);
    // Record i starts i record sizes into Ports and must carry the board index of station i + 1,
    // although discovery lists the highest position first. The copy avoids reading the raw storage
    // through a pointer of another type.
    for (std::size_t i = 0; i < 2; ++i) {
        QorZELT_PortInfo record;
        std::memcpy(&record, info.Ports + i * sizeof record, sizeof record);
        const auto& station = network().device(0).station(static_cast<int>(i) + 1);
        EXPECT_EQ(static_cast<std::uint32_t>(record.BoardIndex), station.boardIndex()) << i;
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(OpenCloseTest, IndexOutsideTheListIsRefused) {
    addDefault(1);
    find();
    QorZELTCamera camera;
    LogCapture log;
    // One device was found, so 0 is the only valid index and 1 is the first one past the end. The
    // upper figure in the expected message is the device count, not the last valid index.
    EXPECT_EQ(camera.QorZELT_Cmd_Open(1), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera.QorZELT_Cmd_Open(-1), QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(hasMessage(log.newLines(), "index1 is out of range 0 to 1"));
    EXPECT_EQ(writeCount(), 0u);
}

TEST_F(OpenCloseTest, OpeningAnOpenCameraLeavesItOpen) {
    addDefault(2);
    find();
    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    // Leaves only the traffic of the refused second open for the write count.
    network().journal().clear();
    EXPECT_EQ(camera.QorZELT_Cmd_Open(0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(writeCount(), 0u);
    QorZELT_DeviceInfo info{};
    // The refusal must not disturb the running session: device info is still available and the
    // close below succeeds.
    EXPECT_EQ(camera.QorZELT_Get_DevInfo(info), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
    // And after a close it opens again.
    EXPECT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(OpenCloseTest, DestroyingAnOpenCameraClosesItsStations) {
    addDefault(3);
    find();
    {
        // The inner block ends the camera's life without a close, so the destructor has done its
        // work before the resources are checked.
        QorZELTCamera camera;
        ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    }
    EXPECT_TRUE(network().openResources().empty()) << "a camera or board was left open";
}

// A port held open by someone else: the camera or the board of the station at that position.
class HeldPort {
public:
    // Needs a finished find(), as it takes the station from the first entry of g_foundDevices. It
    // opens the port straight through the driver call, past the camera class, so that the camera
    // under test meets a port already in use.
    HeldPort(int position, bool board) {
        for (const StationRecord& record : g_foundDevices.at(0).stations) {
            if (static_cast<int>(record.position) != position) continue;
            if (board) {
                // The call gets a copy, so nothing it does through the pointer can change the
                // shared record that the camera opens from later.
                CamBoardRecord copy = record.boardRecord;
                board_ = FgOpenGVB(0, record.info.BoardIndex, &copy);
            } else {
                EXPECT_EQ(CamDevOpen(record.deviceIndex, CAM_ACCESS_EXCLUSIVE, &camera_), CAM_OK);
            }
        }
        // Catches a position that no station has and an open that did not succeed. Otherwise the
        // test would run without its fault.
        EXPECT_TRUE(board_ != FG_INVALID_HANDLE || camera_ != nullptr);
    }
    // Releases what the constructor opened. The initial handle values mark the side that was not
    // used.
    ~HeldPort() {
        if (board_ != FG_INVALID_HANDLE) FgClose(board_);
        if (camera_ != nullptr) CamDevClose(camera_);
    }
    // A copy would hold the same handle and close it a second time.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

private:
    FgHandle board_ = FG_INVALID_HANDLE;
    CamHandle camera_ = nullptr;
};

// One injected fault per row (three stations, discovered highest position first): its code,
// and nothing left open once the fault's own holder lets go.
struct FailureCase {
    const char* name;
    // What QorZELT_Cmd_Open must return while the fault is in place.
    QOR_Result expected;
    // Injects the fault; may return a holder that keeps a port busy during the open.
    std::function<std::unique_ptr<HeldPort>(qorzelt_sim::Network&)> inject;
};

class OpenFailureTable : public OpenCloseTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OpenFailureTable, FailsWithItsCodeAndLeavesNothingOpen) {
    const FailureCase& c = GetParam();
    addDefault(3);
    find();
    QorZELTCamera camera;
    {
        // The holder has to live through the open, and has to be gone before the resources are
        // checked, or its own port would be counted as left open. The inner block sees to both.
        auto held = c.inject(network());
        EXPECT_EQ(camera.QorZELT_Cmd_Open(0), c.expected);
    }
    EXPECT_TRUE(network().openResources().empty());
    // The handles in the shared records must be back at their empty values, since the next open of
    // this device starts from the same records.
    for (const StationRecord& record : g_foundDevices.at(0).stations) {
        EXPECT_EQ(record.hBoard, FG_INVALID_HANDLE);
        EXPECT_EQ(record.hCamera, nullptr);
    }
    // A failed open leaves the camera closed, so closing it is refused just like on one that was
    // never opened.
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_NOT_OPEN);
    // The device opens once the fault is gone.
    network().callFaults().clearAll();
    // Register faults are kept per station, apart from the call faults. Those set with kAlways
    // would otherwise make the reopening fail as well.
    for (int p = 1; p <= 3; ++p) network().device(0).station(p).registers().clearFaults();
    EXPECT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// Makes the next driver call of that name fail. It returns an empty holder because no port is kept
// busy, which lets a row use it as its whole inject function.
std::unique_ptr<HeldPort> failCall(qorzelt_sim::Network& net, const char* call) {
    net.callFaults().failNext(call);
    return nullptr;
}

// With stations opened from the highest position down, failing the next call hits station 3, a
// camera held at position 2 is the second to be opened, and a board held at position 1 is the
// last. The rows with register faults use station 2, so the trouble comes neither at the first
// station nor at the last.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenFailureTable,
    ::testing::Values(
        FailureCase{"firstCamera", QOR_CAMERA_OPEN_FAILED,
                    [](auto& net) { return failCall(net, "CamDevOpen"); }},
        FailureCase{"secondCamera", QOR_CAMERA_OPEN_FAILED,
                    [](auto&) { return std::make_unique<HeldPort>(2, false); }},
        FailureCase{"firstBoard", QOR_BOARD_OPEN_FAILED,
                    [](auto& net) { return failCall(net, "FgOpenGVB"); }},
        FailureCase{"lastBoard", QOR_BOARD_OPEN_FAILED,
                    [](auto&) { return std::make_unique<HeldPort>(1, true); }},
        FailureCase{"frameGrabberSetUp", QOR_PARAM_IMPORT_FAILED,
                    [](auto& net) { return failCall(net, "FgSetInfo"); }},
        FailureCase{"cameraWidth", QOR_INIT_FAILED,
                    [](auto& net) {
                        net.device(0).station(2).registers().failWrites(kCameraWidth);
                        return std::unique_ptr<HeldPort>();
                    }},
        FailureCase{"import", QOR_PARAM_IMPORT_FAILED,
                    [](auto& net) {
                        net.device(0).station(2).registers().failReads(0x03000100);
                        return std::unique_ptr<HeldPort>();
                    }},
        FailureCase{"dpiCode", QOR_WRITE_FAILED,
                    [](auto& net) {
                        auto& registers = net.device(0).station(2).registers();
                        // Both addresses refuse writes for as long as the fault stands, so
                        // repeating the write does not help.
                        registers.failWrites(0x03000108, qorzelt_sim::RegisterFile::kAlways);
                        registers.failWrites(0x01050004, qorzelt_sim::RegisterFile::kAlways);
                        return std::unique_ptr<HeldPort>();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Device records that do not add up are refused before anything is opened or written.
struct RecordCase {
    const char* name;
    // Changes the discovered record in place, between discovery and opening.
    std::function<void(FoundDevice&)> spoil;
};

class RefusedRecordTable : public OpenCloseTest,
                           public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RefusedRecordTable, RefusedWith22AndNoWrite) {
    addDefault(2);
    find();
    // The opening works from g_foundDevices, so a record changed here reaches it without a new
    // discovery.
    GetParam().spoil(g_foundDevices.at(0));
    QorZELTCamera camera;
    EXPECT_EQ(camera.QorZELT_Cmd_Open(0), QOR_CAMERA_OPEN_FAILED);
    EXPECT_EQ(writeCount(), 0u);
    EXPECT_TRUE(network().openResources().empty());
}

// Expects the two stations of the test; at() throws if there are fewer. The first value goes to
// the first record in the list.
void setPositions(FoundDevice& device, std::uint32_t a, std::uint32_t b) {
    device.stations.at(0).position = a;
    device.stations.at(1).position = b;
}

// Positions must run from 1 to the number of ports without gaps or repeats: (0, 1) starts too low,
// (1, 1) repeats, and (3, 1) leaves out 2. The surplus record makes three records for two ports.
// Every row expects the same result code.
INSTANTIATE_TEST_SUITE_P(
    Records, RefusedRecordTable,
    ::testing::Values(
        RecordCase{"positionZero", [](FoundDevice& d) { setPositions(d, 0, 1); }},
        RecordCase{"positionTwice", [](FoundDevice& d) { setPositions(d, 1, 1); }},
        RecordCase{"positionGap", [](FoundDevice& d) { setPositions(d, 3, 1); }},
        RecordCase{"surplusRecord",
                   [](FoundDevice& d) { d.stations.push_back(d.stations.front()); }},
        RecordCase{"fivePorts",
                   [](FoundDevice& d) {
                       // Adds positions 3, 4 and 5 to the discovered 1 and 2. Together with ports
                       // = 5 the record agrees with itself, so it is the number of ports that gets
                       // it refused.
                       for (std::uint32_t p = 3; p <= 5; ++p) {
                           d.stations.push_back(d.stations.front());
                           d.stations.back().position = p;
                       }
                       d.ports = 5;
                   }},
        RecordCase{"noPorts", [](FoundDevice& d) { d.ports = 0; }},
        RecordCase{"typeZero", [](FoundDevice& d) { d.type = 0; }},
        RecordCase{"typeUnknown", [](FoundDevice& d) { d.type = -1; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenCloseTest, CloseClosesEveryStationAndReportsAnyFailure) {
    addDefault(3);
    find();
    QorZELTCamera camera;
    ASSERT_EQ(camera.QorZELT_Cmd_Open(0), QOR_SUCCESS);
    // The board the refused close leaves open, closed by hand at the end.
    FgHandle firstBoard = FG_INVALID_HANDLE;
    // The handle is taken from the camera's internals before the close, while the station still
    // holds it.
    for (const auto& station : privateOf(camera).stations) {
        if (station->m_station == 1) firstBoard = station->m_hBoard;
    }
    LogCapture log;
    // Strikes the first FgClose call, which belongs to station 1 as closing goes upwards. The
    // other stations must be closed all the same, and the failure still shows in the result.
    network().callFaults().failNext("FgClose");
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_FAILED);
    EXPECT_EQ(log.newLinesContaining("failed:1.").size(), 1u);
    // The refused board close leaves that board with the stand-in, nothing else.
    const auto open = network().openResources();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().station, 1) << "the first station of the ascending list";
    // The injected failure was used up by the camera's close, so this call goes through and leaves
    // the network without open boards.
    FgClose(firstBoard);
}

}  // namespace
}  // namespace qorzelt::test
