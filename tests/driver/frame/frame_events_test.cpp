// The grabber handlers other than the frame copy: their registration, frame lost and time-out,
// the device-removed handler, and the names of lost-line images.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camcore/camcore.h"
#include "driver/frame/frame_rig.h"
#include "driver/qor_zelt_frame_callbacks.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"
#include "support/watchdog.h"

// Saving a lost-line image starts OpenCV's codecs, which start GDAL, whose start-up takes two of
// its own mutexes in both orders; ThreadSanitizer reports that inside GDAL alone.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgdal.so\n";
}

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

// Each grabbed frame is five rows high, and that height is what one lost frame adds to m_lostCount
// in the tests below.
FrameGeometry oneStation() {
    return singleStation(64, 40, 5);
}

// The body is empty because these tests look at what the handlers record for a callback kind, not
// at what the application receives.
void onImage(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer*, void*) {}

// Fills the camera's slot for the kind directly, so a test picks which kinds are present without
// going through an application-level call.
void registerKind(QorZELTCamera_p& camera, std::uint32_t kind) {
    CallbackSlot slot;
    slot.registered = true;
    slot.callback = &onImage;
    camera.setCallbackSlot(kind, slot);
}

// ---- Registration --------------------------------------------------------------------------

// The events in the order they are registered, with the fault name of each.
constexpr std::int32_t kOrder[] = {FG_EVENT_FRAME_READY, FG_EVENT_GRAB_START, FG_EVENT_GRAB_STOP,
                                   FG_EVENT_FRAME_LOST, FG_EVENT_TIMEOUT};

// The event number is part of the fault name, so a failure can be aimed at one event and its calls
// counted apart from the others.
std::string registrationCall(std::int32_t event) {
    return "FgRegisterCallback(" + std::to_string(event) + ")";
}

class RegistrationTest : public ::testing::TestWithParam<int> {};

// The parameter is a position in kOrder, not an event number. The fault is armed before
// CallBackRegister runs, so the refusal falls on exactly that event. The test then checks the
// return code, how far the registration got, and what it logged.
TEST_P(RegistrationTest, ARefusalEndsTheRegistrationWith41AndLeavesTheLaterEvents) {
    const int refused = GetParam();  // position in the order
    FrameRig rig(oneStation());
    QorZELT_SDK::QorZELTLogger::initLoadLogger();
    auto& faults = qorzelt_sim::network().callFaults();
    faults.failNext(registrationCall(kOrder[refused]));
    LogCapture log;
    EXPECT_EQ(rig.op().CallBackRegister(), QOR_BOARD_CALLBACK_FAILED);

    // The refused call is itself counted. With refused = 2, positions 0 to 2 show one call each
    // and positions 3 and 4 show none, which proves the loop stopped at the refusal.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(faults.calls(registrationCall(kOrder[k])), k <= refused ? 1u : 0u)
            << "event " << kOrder[k];
    }
    const auto lines = log.newLines(LogFile::Operation);
    bool begun = false;
    bool ended = false;
    int errors = 0;
    // The begin line is written before the first registration and the end line after the last, so
    // a refusal leaves a begin without an end, plus a single error line.
    for (const LogLine& line : lines) {
        begun = begun || line.message == "register callback 1 begin";
        ended = ended || line.message == "register callback 1 end";
        if (line.level == "error") ++errors;
    }
    EXPECT_TRUE(begun);
    EXPECT_FALSE(ended);
    EXPECT_EQ(errors, 1) << "one Error_Outstream line";
}

INSTANTIATE_TEST_SUITE_P(Refused, RegistrationTest, ::testing::Range(0, 5));

// The second half reuses the rig with the station marked closed. The return code alone would not
// show that nothing was registered, so the call count is read again and must still be 1 from the
// first run.
TEST(RegistrationTest, AllFiveInOrderThenNotOpenGives26) {
    FrameRig rig(oneStation());
    auto& faults = qorzelt_sim::network().callFaults();
    LogCapture log;
    ASSERT_EQ(rig.op().CallBackRegister(), QOR_SUCCESS);
    for (std::int32_t event : kOrder) EXPECT_EQ(faults.calls(registrationCall(event)), 1u);
    EXPECT_EQ(log.newLinesContaining("register callback 1 end").size(), 1u);

    rig.op().m_isOpen = false;
    EXPECT_EQ(rig.op().CallBackRegister(), QOR_NOT_OPEN);
    EXPECT_EQ(faults.calls(registrationCall(FG_EVENT_FRAME_READY)), 1u) << "nothing registered";
}

// ---- Frame lost and time-out ---------------------------------------------------------------

struct EventCase {
    const char* name;
    std::int32_t event;
    // Put into the camera's callback slots before the event is raised; an empty list means no
    // callback of any kind.
    std::vector<std::uint32_t> registeredKinds;
    // True when the frame count is expected in the list that belongs to the event.
    bool noted;
};

class TroubleEventTest : public ::testing::TestWithParam<EventCase> {};

// Calls the handler directly on the test's thread, so nothing has to be waited for. Counters and
// log lines must appear whichever kinds are registered; the note in the frame-count list depends
// on the event's own kind.
TEST_P(TroubleEventTest, CountsAndNotesTheFrameOnlyForItsOwnCallbackKind) {
    const EventCase& c = GetParam();
    FrameRig rig(oneStation());
    rig.start();
    for (std::uint32_t kind : c.registeredKinds) registerKind(rig.camera(), kind);
    Operator& op = rig.op();
    // Non-zero starting values show that the handler reads the current frame count and adds to the
    // existing loss total instead of starting again.
    op.m_frameCount = 41;
    op.m_lostCount = 3;
    LogCapture log;

    const bool lost = c.event == FG_EVENT_FRAME_LOST;
    // Two events at the same frame count tell the counters and the list apart: the counters move
    // twice, but the list must hold 41 once.
    for (int twice = 0; twice < 2; ++twice) {
        if (lost) {
            OnFrameLost(op.m_hBoard, &op);
        } else {
            OnTimeOut(op.m_hBoard, &op);
        }
    }
    qorzelt::FrameCountList& list =
        lost ? rig.camera().lostFrameCounts : rig.camera().timeoutFrameCounts;
    // The list of the event that was not raised is checked too, so a handler writing to the wrong
    // list fails even when nothing should be noted.
    qorzelt::FrameCountList& other =
        lost ? rig.camera().timeoutFrameCounts : rig.camera().lostFrameCounts;
    EXPECT_EQ(list.entries(), c.noted ? std::vector<std::int64_t>{41} : std::vector<std::int64_t>{});
    EXPECT_TRUE(other.empty());
    const auto warnings = log.newLines(LogFile::Image);
    if (lost) {
        // Each lost frame adds its five rows to the total: 3 becomes 8 after the first call and 13
        // after the second, the same totals the two warnings must print.
        EXPECT_EQ(op.m_lostCount.load(), 3 + 2 * 5);
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0].level, "warning");
        EXPECT_EQ(warnings[0].message, "OnFrameLost CallBack sensor:1 image_counts: 41 total loss: 8 ");
        EXPECT_EQ(warnings[1].message, "OnFrameLost CallBack sensor:1 image_counts: 41 total loss: 13 ");
        EXPECT_EQ(op.m_timeoutCount.load(), 0);
    } else {
        // A time-out counts events rather than rows, leaves the loss total alone and writes no
        // warning to the image log.
        EXPECT_EQ(op.m_timeoutCount.load(), 2);
        EXPECT_EQ(op.m_lostCount.load(), 3);
        EXPECT_TRUE(warnings.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, TroubleEventTest,
    ::testing::Values(EventCase{"LostWithKind3", FG_EVENT_FRAME_LOST, {3}, true},
                      EventCase{"LostWithKind4Only", FG_EVENT_FRAME_LOST, {1, 4}, false},
                      EventCase{"LostWithNone", FG_EVENT_FRAME_LOST, {}, false},
                      EventCase{"TimeOutWithKind4", FG_EVENT_TIMEOUT, {4}, true},
                      EventCase{"TimeOutWithKind3Only", FG_EVENT_TIMEOUT, {0, 3}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct GrabberTimeOutCase {
    const char* name;
    // The one callback kind registered for the run; the other case registers the wrong kind to
    // show that the list then stays empty.
    std::uint32_t kind;
    std::vector<std::int64_t> noted;  // the time-out list after the frames
};

// GoogleTest finds this overload by argument lookup and prints the case by name instead of dumping
// the bytes of the struct.
void PrintTo(const GrabberTimeOutCase& c, std::ostream* os) { *os << c.name; }

class GrabberTimeOutTest : public ::testing::TestWithParam<GrabberTimeOutCase> {};

// Here the events come from the simulated grabber, so the path from registration to handler is
// covered as well as the handler itself.
TEST_P(GrabberTimeOutTest, TimeOutsFromTheGrabberReachTheHandler) {
    const GrabberTimeOutCase& c = GetParam();
    FrameRig rig(oneStation());
    rig.scriptConsecutive();  // the frames that arrive have no lost lines
    rig.start();
    registerKind(rig.camera(), c.kind);
    qorzelt_sim::FrameFaults faults;
    // Of six deliveries the third and the sixth become time-outs, which leaves four frames. The
    // frame count is 2 at the first time-out and 4 at the second, hence the expected list {2, 4}.
    faults.timeoutEvery = 3;
    qorzelt_sim::setFrameFaults(rig.station(), faults);
    const qorzelt_sim::DeliveryReport report = rig.deliver(6);
    EXPECT_EQ(report.framesLost, 2u);
    EXPECT_EQ(rig.op().m_timeoutCount.load(), 2);
    EXPECT_EQ(rig.op().m_frameCount.load(), 4u) << "time-outs are not frames";
    // Each time-out notes the count of frames before it, for the time-out callback only.
    std::lock_guard lock(rig.camera().frameCountMutex);
    EXPECT_EQ(rig.camera().timeoutFrameCounts.entries(), c.noted);
    EXPECT_TRUE(rig.camera().lostFrameCounts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GrabberTimeOutTest,
    ::testing::Values(GrabberTimeOutCase{"TimeOutCallback", QOR_CALLBACK_TIMEOUT, {2, 4}},
                      GrabberTimeOutCase{"FrameLostCallbackOnly", QOR_CALLBACK_FRAME_LOST, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Device removed ------------------------------------------------------------------------

struct RemovalSeen {
    // The members are atomic because the callback writes them on another thread while the test
    // polls them.
    std::atomic<int> calls{0};
    std::atomic<void*> user{nullptr};
    std::atomic<std::thread::id> thread{};
};
// Nothing resets this record, so its call count covers the whole process and a further test using
// onRemoved would have to allow for that.
RemovalSeen g_removal;

// The call count is raised last: a waiter that sees it non-zero is then sure to see the user
// pointer and the thread id as well.
void onRemoved(void* user) {
    g_removal.user = user;
    g_removal.thread = std::this_thread::get_id();
    g_removal.calls.fetch_add(1);
}

// Drives the whole path: the simulated device is removed, the camera library raises its event, and
// removalCallbackFunction does its work on that library's thread. The checks after the wait rely
// on the handler having closed the station and logged before it calls the application.
TEST(RemovalTest, RunsOnTheEventThreadLogsClosesTheStationAndCallsTheApplication) {
    FrameRig rig(oneStation());
    Operator& op = rig.op();
    // The serial number and type are set by hand because the expected log line contains both,
    // after the station number.
    std::strcpy(op.m_devInfo.gige.DevSN, "QZ159000042");
    std::strcpy(op.m_devInfo.gige.DevTypeStr, "QOR-ZELT-1590-10GM-AA");
    int user = 0;
    op.m_removeCallback = &onRemoved;
    op.m_removeUser = &user;
    ASSERT_EQ(CamDevRegisterCallback(op.m_hCamera, "DeviceRemove", &removalCallbackFunction, &op),
              CAM_OK);
    LogCapture log;
    rig.station().device().remove();
    // The removal arrives asynchronously, so the test polls for up to ten seconds; if nothing
    // comes, the assertion on the call count ends the test.
    waitUntil([] { return g_removal.calls.load() != 0; }, 10s);

    ASSERT_EQ(g_removal.calls.load(), 1);
    EXPECT_EQ(g_removal.user.load(), &user);
    EXPECT_NE(g_removal.thread.load(), std::this_thread::get_id());
    EXPECT_FALSE(op.m_isOpen.load());
    EXPECT_EQ(log.newLinesContaining("device [station 1:QZ159000042:QOR-ZELT-1590-10GM-AA] removed.")
                  .size(),
              1u);
    std::uint32_t value = 0;
    // Clearing m_isOpen is what makes later operations fail early: both the register read and the
    // registration must now report a closed station.
    EXPECT_EQ(op.ReadRegisterIfOpen(0x10F0000, value, 100), QOR_NOT_OPEN);
    EXPECT_EQ(op.CallBackRegister(), QOR_NOT_OPEN);
}

// Calls the handler directly, without setting an application callback on the rig's station. The
// station is opened again between the two halves, since otherwise the second check of m_isOpen
// would pass without the handler doing anything.
TEST(RemovalTest, WithoutAnApplicationCallbackItStillLogsAndCloses) {
    FrameRig rig(oneStation());
    Operator& op = rig.op();
    LogCapture log;
    removalCallbackFunction(&op);
    EXPECT_FALSE(op.m_isOpen.load());
    EXPECT_EQ(log.newLinesContaining("removed.").size(), 1u);

    // A CameraLink station is closed without the line.
    op.m_isOpen = true;
    op.mTransLayerType = kTransLayerCameraLink;
    // Moves the start of the captured range forward, so the removed line from the first half is
    // not found again.
    log.mark();
    removalCallbackFunction(&op);
    EXPECT_FALSE(op.m_isOpen.load());
    EXPECT_TRUE(log.newLinesContaining("removed.").empty());
    // The rig was built as a GigE station, so the type is put back before the rig is torn down.
    op.mTransLayerType = kTransLayerGigE;
}

// ---- Lost-line images ----------------------------------------------------------------------

struct TimeCase {
    const char* name;
    std::time_t when;  // seconds since the epoch, read in UTC
    const char* text;
};

class LossTimeTest : public ::testing::TestWithParam<TimeCase> {};

// The expected text is the usual calendar form with spaces and colons turned into underscores. A
// one-digit day is padded with a space, so it gives two underscores in a row, as in Nov__7.
TEST_P(LossTimeTest, CalendarTextWithUnderscores) {
    // The text is in local time, so the zone is fixed to make the result independent of the host;
    // tzset makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(GetLossTimeString(GetParam().when), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Times, LossTimeTest,
    ::testing::Values(TimeCase{"OneDigitDay", 1730988185, "Thu_Nov__7_14_03_05_2024"},
                      TimeCase{"TwoDigitDay", 1735689599, "Tue_Dec_31_23_59_59_2024"},
                      TimeCase{"Epoch", 0, "Thu_Jan__1_00_00_00_1970"}),
    [](const auto& info) { return std::string(info.param.name); });

// The loss images go to logs/LossImages under the process's working directory, which the tests
// of one process share: each starts without the folder.
class LossImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes a plain file of that name as well as a directory, which matters because one test
        // below leaves a file there; a missing path is not an error.
        std::filesystem::remove_all(std::filesystem::path("logs") / "LossImages");
    }
};

TEST_F(LossImageTest, AFrameWithLostLinesIsSavedUnderItsStationFrameAndTime) {
    FrameRig rig(oneStation());
    rig.camera().saveLostImages = 1;
    const std::uint32_t ids[] = {10, 11, 13, 14, 15};
    rig.script(1, [&](FrameWriter& w) { w.writeIds(ids); });
    rig.start();
    // The name carries the count including the current frame, so a start of 1336 gives number1337.
    rig.op().m_frameCount = 1336;
    // The second may change while the frame is handled, so the time is taken on both sides of the
    // delivery and either text is accepted in the file name.
    const std::string before = GetLossTimeString();
    ASSERT_EQ(rig.deliver().framesOut, 1u);
    const std::string after = GetLossTimeString();

    const std::filesystem::path directory = std::filesystem::path("logs") / "LossImages";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0] == "station1_number1337_lost_" + before + ".png" ||
                names[0] == "station1_number1337_lost_" + after + ".png")
        << names[0];
    EXPECT_EQ(qorzelt::lossImagePath(2, 7, "T"),
              (directory / "station2_number7_lost_T.png").string());
    std::ifstream png(directory / names[0], std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    // A PNG file starts with one non-text byte followed by the letters PNG, so the comparison
    // skips the first byte.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_EQ(*rig.op().m_readyFlags[0], 1);
}

// Each round takes away one of the two conditions for saving: first the frame has a gap at 11 but
// the setting is off, then the setting is on but the lines are consecutive.
TEST_F(LossImageTest, NoImageWithoutTheSettingOrWithoutLostLines) {
    for (const bool save : {false, true}) {
        FrameRig rig(oneStation());
        rig.camera().saveLostImages = save ? 1 : 0;
        const std::uint32_t lossy[] = {10, 12, 13, 14, 15};
        const std::uint32_t whole[] = {10, 11, 12, 13, 14};
        rig.script(1, [&](FrameWriter& w) { w.writeIds(save ? whole : lossy); });
        rig.start();
        ASSERT_EQ(rig.deliver().framesOut, 1u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("logs") / "LossImages"))
            << (save ? "no loss" : "setting off");
    }
}

TEST_F(LossImageTest, ADirectoryThatCannotBeMadeIsLoggedOncePerFrameAndTheFrameStillGoesOut) {
    FrameRig rig(oneStation());
    rig.camera().saveLostImages = 1;
    std::filesystem::create_directories("logs");
    // The temporary stream is closed at the end of the statement, so the file is in place before
    // delivery and the directory cannot be created over it.
    std::ofstream("logs/LossImages") << "a file where the directory should be";
    rig.script(1, [](FrameWriter& w) {
        const std::uint32_t ids[] = {10, 12, 14, 16, 18};  // four gaps per frame
        w.writeIds(ids);
    });
    rig.start();
    LogCapture log;
    ASSERT_EQ(rig.deliver(2).framesOut, 2u);

    int errors = 0;
    for (const LogLine& line : log.newLines(LogFile::Operation)) {
        if (line.level == "error") ++errors;
    }
    // Two frames with four gaps each give two errors, not eight; the write index and the ready
    // flag below show that the failed save did not hold the frames back.
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(rig.op().m_writeIndex, 2);
    EXPECT_EQ(*rig.op().m_readyFlags[1], 1);
}

}  // namespace
}  // namespace qorzelt::test
