// Commands of the settings families called while other threads acquire, as an inspection
// application does: setters refused while acquiring without touching a register, a restart and
// an LED selection while a thread waits for images, configuration files, advanced register
// access from two threads, ROI changes around start and stop, and close or removal while
// another thread is inside a command. Frames may be rewritten while they are looked at (the
// ring overwrites), so only the record fields are checked.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "e2e/flow/flow_rig.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test::flow {
namespace {

// Passed as the first argument to every advanced register call below, both in the two-thread test
// and in the command loop of the removal test.
constexpr const char* kFactoryCode = "qz-factory-code-4b7e19d2a05c83f6";
// Written through QorZELT_Set_DevPrm like the light mask below, but accepted while images are
// being acquired, where the light mask is refused.
constexpr std::int32_t kRestartParameter = 0x100004;
constexpr std::int32_t kMode3LightMask = 0xb0004;
constexpr std::int32_t kLinesPerFrame = 0x4;
constexpr std::int32_t kImageWidth = 0x20004;
// Read-only use here: the flat-field test accepts -1 to 100 while the calculation runs and expects
// exactly 100 once it has returned.
constexpr std::int32_t kFlatfieldProgress = 0x1060004;

// Fixture for tests in which one thread waits for images while another issues commands. The
// helpers cover the two recurring steps: proving that a refused command wrote nothing, and ending
// an acquisition without hanging on its thread.
class CommandConcurrency : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Frames come without the test asking for them, so the waiting thread keeps receiving
        // images during the commands. A test that needs another delivery changes it before adding
        // its device.
        network().setDelivery(qorzelt_sim::Delivery::LinePeriod);
    }

    // Writes to the camera's registers made by the calling thread since the journal was cleared.
    std::vector<qorzelt_sim::JournalEntry> writesOfThisThread() {
        // The journal is shared by all threads, so a write made elsewhere would be blamed on the
        // command under test without this filter. It also means the helper must be called on the
        // thread that issued the command.
        const std::thread::id self = std::this_thread::get_id();
        return network().journal().entries([&](const qorzelt_sim::JournalEntry& e) {
            return e.thread == self && e.operation == qorzelt_sim::Operation::Write;
        });
    }

    // Stops the camera and joins the acquirer, failing when Stop left it waiting.
    void stopAndJoin(QorZELTCamera& camera, ApplicationWaiter& acquirer) {
        // Stop comes first because it is what releases a thread waiting for an image; joining
        // before it would block while frames keep arriving.
        EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
        // The wait is bounded so that a stuck acquisition is reported by name. The failure is not
        // fatal, so the join below still runs, and that join has no limit of its own.
        if (!waitUntil([&] { return acquirer.done(); }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "Stop left the acquisition waiting";
        }
        acquirer.join();
    }
};

// One row of a command table: the name goes into the failure trace, and the camera is passed in at
// the call, so the lambdas capture nothing. The table of accepted commands uses the same type.
struct RefusedSetter {
    const char* name;
    std::function<QOR_Result(QorZELTCamera&)> call;
};

TEST_F(CommandConcurrency, SettersWhileAcquiringGive11AndWriteNothing) {
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(60), "the setters while acquiring");
    QorZELTCamera camera;
    // An ASSERT inside a helper returns only from that helper. The wrapper ends the test as well,
    // so no command runs on a camera that failed to open.
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    ApplicationWaiter acquirer(camera);
    // Two images show that the stream is really flowing, so the refusals below are tested against
    // a running acquisition and not one that is still starting.
    ASSERT_TRUE(waitUntil([&] { return acquirer.images() >= 2; }));

    // Every row must be refused during acquisition; a command that is accepted belongs in the
    // second table. The DevPrm rows go through the generic parameter call, so the refusal is
    // checked on that route as well as on the dedicated setters.
    const std::vector<RefusedSetter> setters = {
        {"TransHeight", [](QorZELTCamera& c) { return c.QorZELT_Set_Img_TransHeight(128, 1000); }},
        {"CombTimeout", [](QorZELTCamera& c) { return c.QorZELT_Set_Img_CombTimeout(5, 1000); }},
        {"PixFormat", [](QorZELTCamera& c) { return c.QorZELT_Set_Img_PixFormat(
                          static_cast<QorZELT_PixelFormat>(1), 1000); }},
        {"FrameBitsCycle", [](QorZELTCamera& c) { return c.QorZELT_Set_Img_FrameBitsCycle(3, 1000); }},
        {"Acq_TrigSource", [](QorZELTCamera& c) { return c.QorZELT_Set_Acq_TrigSource(
                               static_cast<QorZELT_LineTriggerSource>(1), 1000); }},
        {"Acq_Intern_TrigPeriod", [](QorZELTCamera& c) { return c.QorZELT_Set_Acq_Intern_TrigPeriod(10.0F, 1000); }},
        {"Acq2_Enable", [](QorZELTCamera& c) { return c.QorZELT_Set_Acq2_Enable(
                            static_cast<QorZELT_FuncEnable>(1), 1000); }},
        {"Acq2_IO_InputDiv", [](QorZELTCamera& c) { return c.QorZELT_Set_Acq2_IO_InputDiv(2, 1000); }},
        {"LED_TriggerMode", [](QorZELTCamera& c) { return c.QorZELT_Set_LED_TriggerMode(
                                static_cast<QorZELT_LED_TriggerMode>(3), 1000); }},
        {"ROI_Enable", [](QorZELTCamera& c) { return c.QorZELT_Set_ROI_Enable(
                           static_cast<QorZELT_FuncEnable>(1), 0); }},
        {"ROI_Rangle", [](QorZELTCamera& c) { return c.QorZELT_Set_ROI_Rangle(0, 511, 0); }},
        {"PMSFusion_Enable", [](QorZELTCamera& c) { return c.QorZELT_Set_PMSFusion_Enable(
                                 static_cast<QorZELT_FuncEnable>(1), 0); }},
        {"DevPrm flip", [](QorZELTCamera& c) { return c.QorZELT_Set_DevPrm(0x90004, 1); }},
        {"DevPrm multi-trigger deal", [](QorZELTCamera& c) { return c.QorZELT_Set_DevPrm(0x60004, 1); }},
        {"DevPrm mode-3 lights", [](QorZELTCamera& c) { return c.QorZELT_Set_DevPrm(kMode3LightMask, 0x3); }},
        {"DevPrm lines per frame", [](QorZELTCamera& c) { return c.QorZELT_Set_DevPrm(kLinesPerFrame, 128); }},
    };
    for (const RefusedSetter& setter : setters) {
        SCOPED_TRACE(setter.name);
        // Cleared for each setter, so that a write found afterwards belongs to the setter named in
        // the trace and not to an earlier one.
        network().journal().clear();
        EXPECT_EQ(setter.call(camera), QOR_ACQUISITION_RUNNING);
        EXPECT_TRUE(writesOfThisThread().empty()) << "a refused setter wrote a register";
    }
    // These work while acquiring and leave the stream alone.
    const std::vector<RefusedSetter> allowed = {
        {"LED_START_0_R", [](QorZELTCamera& c) { return c.QorZELT_Set_LED_START_0_R(7, 1000); }},
        {"TRIG_END_5", [](QorZELTCamera& c) { return c.QorZELT_Set_TRIG_END_5(7, 1000); }},
        {"LED_ExposureTime1", [](QorZELTCamera& c) { return c.QorZELT_Set_LED_ExposureTime1(20.0F, 0); }},
        {"MetaData off", [](QorZELTCamera& c) { return c.QorZELT_Set_MetaData_State(
                             static_cast<QorZELT_FuncEnable>(0), 0); }},
        {"Clear_ImageCounters", [](QorZELTCamera& c) { return c.QorZELT_Cmd_Clear_ImageCounters(1000); }},
    };
    // The journal is not checked here, since these commands may write. Their effect on the stream
    // is judged by the images that follow.
    for (const RefusedSetter& setter : allowed) {
        SCOPED_TRACE(setter.name);
        EXPECT_EQ(setter.call(camera), QOR_SUCCESS);
    }
    // Images kept coming with the geometry of the open.
    const int before = acquirer.images();
    // The count was taken after the last command, so only an image that arrived since then ends
    // the wait; images from before the commands cannot satisfy it.
    EXPECT_TRUE(waitUntil([&] { return acquirer.images() > before; }));
    EXPECT_EQ(acquirer.lastHeight(), static_cast<std::int32_t>(kSmallHeight));
    stopAndJoin(camera, acquirer);
    // Asked after the join, so it covers every image the thread took. The image counters were
    // cleared on the way, and that must not set the frame numbers back.
    EXPECT_FALSE(acquirer.frameNumberDecreased());
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(CommandConcurrency, RestartAndLightSelectionWhileAThreadWaits) {
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(60), "the restart while a thread waits");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    ApplicationWaiter acquirer(camera);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int before = acquirer.images();
        // Each round waits for a fresh image first, so the restart always falls into a flowing
        // stream, including the one left by the previous round's restart.
        ASSERT_TRUE(waitUntil([&] { return acquirer.images() > before; }));
        EXPECT_EQ(camera.QorZELT_Set_DevPrm(kRestartParameter, 0), QOR_SUCCESS);
        // A refusal right after the restart shows that the camera still counts as acquiring and
        // was not left stopped.
        EXPECT_EQ(camera.QorZELT_Set_DevPrm(kMode3LightMask, 0x3), QOR_ACQUISITION_RUNNING);
        // Read after the restart has returned, so images counted up to here do not pass as proof
        // that the stream resumed.
        const int afterRestart = acquirer.images();
        EXPECT_TRUE(waitUntil([&] { return acquirer.images() > afterRestart; }))
            << "no image after the restart";
        EXPECT_FALSE(acquirer.done()) << "the restart ended the waiting acquisition";
    }
    EXPECT_EQ(acquirer.lastHeight(), static_cast<std::int32_t>(kSmallHeight));
    stopAndJoin(camera, acquirer);
    // An acquisition released by Stop ends with QOR_FAILED, while one released by the removal of
    // the device ends with QOR_NOT_OPEN, as the last test expects.
    EXPECT_EQ(acquirer.result(), QOR_FAILED);
    // Stopped, the light selection is taken.
    EXPECT_EQ(camera.QorZELT_Set_DevPrm(kMode3LightMask, 0x3), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(CommandConcurrency, ConfigurationFilesWhileAcquiring) {
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(60), "the configuration files while acquiring");
    const std::string path = (std::filesystem::current_path() / "concurrency.qcf").string();
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    // This save covers the idle camera. The loop overwrites the same file while images arrive, so
    // the load at the end reads a file written during acquisition.
    ASSERT_EQ(camera.QorZELT_Save_ConfigFile(path.c_str(), 1000), QOR_SUCCESS);
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    ApplicationWaiter acquirer(camera);
    ASSERT_TRUE(waitUntil([&] { return acquirer.images() >= 2; }));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(camera.QorZELT_Save_ConfigFile(path.c_str(), 1000), QOR_SUCCESS);
        // Cleared between the save and the load, so that only register writes of the load are
        // counted.
        network().journal().clear();
        EXPECT_EQ(camera.QorZELT_Load_ConfigFile(path.c_str(), 1000), QOR_ACQUISITION_RUNNING);
        EXPECT_TRUE(writesOfThisThread().empty()) << "a refused load wrote a register";
    }
    stopAndJoin(camera, acquirer);
    EXPECT_GT(acquirer.images(), 0);
    // Accepted only now that the camera is stopped; the same call with the same path was refused
    // in every round above.
    EXPECT_EQ(camera.QorZELT_Load_ConfigFile(path.c_str(), 1000), QOR_SUCCESS);
    std::filesystem::remove(path);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(CommandConcurrency, AdvancedRegisterAccessFromTwoThreads) {
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(60), "the advanced access from two threads");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    std::vector<std::uint32_t> addresses;
    // Only the result matters, the words read are not used. It shows that the code is accepted
    // before two threads depend on it.
    ASSERT_EQ(camera.Advanced_Permissions_Register_Read(kFactoryCode, 0x01030010, addresses),
              QOR_SUCCESS);
    // The test register is the camera's scratch word; each thread owns one station's copy, so a
    // value read back that another thread wrote is a torn access.
    std::uint32_t testAddress = 0;
    {
        ASSERT_EQ(camera.QorZELT_Set_Dev_TestReg(0x5a5a5a5a, 1000), QOR_SUCCESS);
        // Cleared after the set, so the journal holds the accesses of the getter and the address
        // can be learned by watching it instead of being written into the test.
        network().journal().clear();
        std::uint32_t read = 0;
        ASSERT_EQ(camera.QorZELT_Get_Dev_TestReg(&read, 1000), QOR_SUCCESS);
        const auto reads = network().journal().entries();
        ASSERT_FALSE(reads.empty());
        // The last access is taken as the read of the test register. This must therefore happen
        // before Start, with no other command between the clear and this line.
        testAddress = reads.back().address;
    }
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    ApplicationWaiter acquirer(camera);
    // The workers only count, and the test thread judges the totals after both have been joined.
    // The counters are atomic because both workers raise them.
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    const auto worker = [&](std::uint64_t station, std::uint32_t base) {
        for (std::uint32_t i = 0; i < 60; ++i) {
            // The bases keep the threads apart: in round 5 station 1 holds 0x10000005 and station
            // 2 holds 0x20000005. A wrong leading digit points to the other thread, a wrong last
            // digit to a stale value.
            const std::uint32_t value = base + i;
            if (camera.Advanced_Permissions_Register_Write(kFactoryCode, testAddress, value,
                                                           station) != QOR_SUCCESS) {
                failures++;
                // After a failed write the register may still hold the previous value, so reading
                // it would count the same failure again as a mismatch.
                continue;
            }
            std::uint32_t read = 0;
            if (camera.Advanced_Permissions_Register_Read(kFactoryCode, testAddress, read,
                                                          station) != QOR_SUCCESS) {
                failures++;
            } else if (read != value) {
                mismatches++;
            }
            // Two words, 8 bytes, are read in one access, but only the first is compared: the word
            // after the test register was not written here, so its value is unknown.
            std::uint32_t block[2] = {};
            if (camera.Advanced_Permissions_Block_Read(kFactoryCode, testAddress,
                                                       reinterpret_cast<std::uint64_t>(block),
                                                       sizeof(block), station) != QOR_SUCCESS) {
                failures++;
            } else if (block[0] != value) {
                mismatches++;
            }
        }
    };
    // Each thread gets its own copy of the worker, but the captures refer to locals of this test,
    // so both threads must be joined before it leaves this scope.
    std::thread first(worker, 1, 0x10000000);
    std::thread second(worker, 2, 0x20000000);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    stopAndJoin(camera, acquirer);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

TEST_F(CommandConcurrency, RoiChangesAroundStartAndStopLabelTheImages) {
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(60), "the ROI changes around start and stop");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    std::int32_t fullWidth = 0;
    // Read before the first ROI is set, so it is the width of the whole image; the ranges and the
    // expected widths are derived from it.
    ASSERT_EQ(camera.QorZELT_Get_DevPrm(kImageWidth, &fullWidth), QOR_SUCCESS);
    const std::int32_t ranges[][2] = {{0, 511}, {100, fullWidth - 1}, {fullWidth / 3, fullWidth / 2}};
    // Six cycles pair each of the three ranges once with the ROI on and once with it off: the
    // first range is on in cycle 0 and off in cycle 3.
    for (int cycle = 0; cycle < 6; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const bool roiOn = cycle % 2 == 0;
        const auto& range = ranges[cycle % 3];
        // Range and enable are set between a Stop and the next Start, because both are refused
        // while acquiring.
        ASSERT_EQ(camera.QorZELT_Set_ROI_Rangle(range[0], range[1], 0), QOR_SUCCESS);
        ASSERT_EQ(camera.QorZELT_Set_ROI_Enable(static_cast<QorZELT_FuncEnable>(roiOn ? 1 : 0), 0),
                  QOR_SUCCESS);
        ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
        ApplicationWaiter acquirer(camera);
        ASSERT_TRUE(waitUntil([&] { return acquirer.images() >= 2; }));
        stopAndJoin(camera, acquirer);
        // Both ends of a range belong to it, so 0 to 511 gives 511 - 0 + 1 = 512 columns, and 100
        // to the last column gives the full width less 100. With the ROI off the stored range must
        // have no effect.
        const std::int32_t expected = roiOn ? range[1] - range[0] + 1 : fullWidth;
        EXPECT_EQ(acquirer.lastWidth(), expected) << "the image does not carry the ROI it was set";
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// With frames delivered as fast as the library takes them, one application thread never gets
// the same frame twice: every acquisition names a newer frame.
TEST_F(CommandConcurrency, FastDeliveryGivesEveryAcquisitionANewFrameNumber) {
    network().setDelivery(qorzelt_sim::Delivery::Fast);
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(60), "fast acquisitions");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    std::uint64_t last = 0;
    for (int i = 0; i < 20; ++i) {
        // A fresh, zeroed buffer each time, so a frame number left over from the previous
        // acquisition cannot be mistaken for a new one.
        QorZELT_Buffer buffer{};
        ASSERT_EQ(camera.QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
        // Gaps are allowed, because frames may pass between two calls: 3, 7, 8 is fine, 3, 3 is
        // not. Starting from 0, the first frame must be numbered 1 or higher.
        EXPECT_GT(buffer.FrameNumber, last) << "acquisition " << i;
        last = buffer.FrameNumber;
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

// Calibration images of a flat field: one PNG per level, every pixel at the level.
void writeFlatImages(const std::string& folder, int width, const std::vector<int>& levels) {
    std::filesystem::create_directories(folder);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const cv::Mat image(4, width, CV_8UC1, cv::Scalar(levels[k]));
        // The name is appended directly, so the folder must end in a slash: "flat-cal/" gives
        // flat-cal/level0.png for the first level.
        cv::imwrite(folder + "level" + std::to_string(k) + ".png", image);
    }
}

TEST_F(CommandConcurrency, FlatFieldCalculationFollowedFromAnotherThread) {
#if defined(__SANITIZE_THREAD__)
    // The system's image codecs (reading and writing the PNG files) take two of their own locks
    // in both orders on one thread, which the thread sanitizer reports as a deadlock; the
    // progress lock itself is checked under it by the flat-field progress suite.
    GTEST_SKIP() << "image codecs trip the sanitizer's lock-order check";
#endif
    addFlowDevice(defaultDevice(3));
    Watchdog watchdog(std::chrono::seconds(120), "the flat-field calculation");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    std::int32_t width = 0;
    ASSERT_EQ(camera.QorZELT_Get_DevPrm(kImageWidth, &width), QOR_SUCCESS);
    const std::string folder = (std::filesystem::current_path() / "flat-cal").string();
    // The images are as wide as the camera's own image, and the same width is given to the
    // calculation. The slash is added only for the file names; the calculation gets the folder
    // without it.
    writeFlatImages(folder + "/", width, {60, 110, 160, 210});
    ASSERT_EQ(camera.QorZELT_Cmd_FlatfieldCorrect_Initialize(), QOR_SUCCESS);

    std::atomic<bool> done{false};
    std::atomic<int> outOfRange{0};
    std::atomic<int> failedReads{0};
    std::atomic<int> lastProgress{0};
    // Polls the progress for as long as the calculation runs on the test thread, so both use the
    // camera at the same time.
    std::thread follower([&] {
        while (!done.load()) {
            std::int32_t progress = 0;
            if (camera.QorZELT_Get_DevPrm(kFlatfieldProgress, &progress) != QOR_SUCCESS) {
                // A failed read leaves the progress at 0, so it is counted here and not examined
                // for its range.
                failedReads++;
            } else if (progress < -1 || progress > 100) {
                outOfRange++;
            }
            lastProgress = progress;
            // Puts a second, unrelated command beside the calculation. Its result is dropped,
            // since only the progress reads are judged.
            std::uint32_t counter = 0;
            (void)camera.QorZELT_Get_ImgCntr_Trigger(1, counter, 1000);
        }
    });
    // The result is kept and checked after the join: a fatal assertion here would leave the test
    // with the follower still joinable, and destroying such a thread terminates the program.
    const QOR_Result fitted = camera.QorZELT_Cmd_FlatfieldCorrect_Calcaute(
        folder.c_str(), folder.size(), width, 2);
    // Must be set before the join, as it is the only thing that ends the follower's loop.
    done = true;
    follower.join();
    EXPECT_EQ(fitted, QOR_SUCCESS);
    EXPECT_EQ(failedReads.load(), 0);
    EXPECT_EQ(outOfRange.load(), 0);
    // Read again here because the follower's last read may have come before the calculation ended.
    std::int32_t progress = 0;
    ASSERT_EQ(camera.QorZELT_Get_DevPrm(kFlatfieldProgress, &progress), QOR_SUCCESS);
    EXPECT_EQ(progress, 100) << "the upload did not end";
    EXPECT_EQ(camera.QorZELT_Cmd_FlatfieldCorrect_Terminate(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
    std::filesystem::remove_all(folder);
}

// A thread runs the commands of the settings families in a loop until one of them reports the
// camera gone; meanwhile the device removes itself.
class CommandLoop {
public:
    // The thread starts inside the constructor and uses the camera by reference, so the camera
    // must outlive this object.
    explicit CommandLoop(QorZELTCamera& camera)
        : thread_([this, &camera] {
              // Only end() stops the loop. A command that finds the camera gone is recorded, and
              // the rounds go on.
              while (!stop_.load()) {
                  std::int32_t height = 0;
                  QorZELT_LineTriggerSource source{};
                  std::uint32_t counter = 0;
                  std::uint32_t reg = 0;
                  float celsius = 0;
                  // The entries of a braced list are evaluated from left to right, so the five
                  // commands run one after another in this order.
                  const QOR_Result results[] = {
                      camera.QorZELT_Get_DevPrm(kLinesPerFrame, &height),
                      camera.QorZELT_Get_Acq_TrigSource(&source, 1000),
                      camera.QorZELT_Get_ImgCntr_Trigger(1, counter, 1000),
                      camera.QorZELT_Get_FPGA_Temperature(1, celsius, 1000),
                      camera.Advanced_Permissions_Register_Read(kFactoryCode, 0x01030010, reg, 1),
                  };
                  // Counted after a whole round, so three calls mean fifteen commands have
                  // returned.
                  calls_++;
                  for (QOR_Result r : results) {
                      // Stays set once seen. Other results are ignored, since commands may fail in
                      // different ways while the device is going.
                      if (r == QOR_NOT_OPEN) closedSeen_ = true;
                  }
              }
          }) {}
    // Joins even when a failed assertion leaves the test early. In the test the loop is declared
    // after the camera and so is destroyed before it.
    ~CommandLoop() { end(); }
    CommandLoop(const CommandLoop&) = delete;
    CommandLoop& operator=(const CommandLoop&) = delete;

    void end() {
        stop_ = true;
        // The test calls end() itself and the destructor calls it again; the second time the
        // thread is no longer joinable and nothing happens.
        if (thread_.joinable()) thread_.join();
    }
    int calls() const { return calls_.load(); }
    bool closedSeen() const { return closedSeen_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> calls_{0};
    std::atomic<bool> closedSeen_{false};
    // Declared last because members are initialised in order of declaration: the thread reads the
    // flags and the counter as soon as it starts.
    std::thread thread_;
};

TEST_F(CommandConcurrency, RemovalWhileAnotherThreadRunsCommands) {
    // Step mode, so that every station has put out its frames before the device goes.
    constexpr std::uint32_t kFramesBeforeRemoval = 3;
    qorzelt_sim::setStepMode(true);
    qorzelt_sim::DeviceConfig config = defaultDevice(3);
    // The device goes after the same number of frames the test delivers below, so the single
    // deliver call both feeds the images and triggers the removal.
    config.removeAfterFrames = kFramesBeforeRemoval;
    qorzelt_sim::Device& device = addFlowDevice(config);
    Watchdog watchdog(std::chrono::seconds(60), "removal while another thread runs commands");
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    std::atomic<int> removals{0};
    // The callback is passed without captures and reaches the counter through the user pointer.
    ASSERT_EQ(camera.QorZELT_RegisterCallback_DeviceRemove(
                  [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); },
                  &removals),
              QOR_SUCCESS);
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    ApplicationWaiter acquirer(camera);
    CommandLoop loop(camera);
    // Lets several rounds complete first, so the removal meets a loop that is already running.
    ASSERT_TRUE(waitUntil([&] { return loop.calls() >= 3; }));
    qorzelt_sim::deliver(device, kFramesBeforeRemoval);
    EXPECT_TRUE(device.removed());
    // The callback fires once per station and not once per camera, so the count must reach the
    // station count.
    EXPECT_TRUE(waitUntil([&] { return removals.load() == device.stationCount(); }));
    EXPECT_TRUE(waitUntil([&] { return loop.closedSeen(); }))
        << "commands still reach a removed station";
    loop.end();
    // All frames delivered before the removal must still reach the waiting thread, neither fewer
    // nor more.
    EXPECT_TRUE(waitUntil([&] { return acquirer.images() == static_cast<int>(kFramesBeforeRemoval); }))
        << "images before the removal: " << acquirer.images();
    // The removal itself releases the waiter: a station is gone.
    EXPECT_TRUE(waitUntil([&] { return acquirer.done(); }, std::chrono::seconds(5)));
    (void)camera.QorZELT_Cmd_Stop();
    // The acquirer was expected to finish before Stop was called; Stop is there so that the join
    // does not hang if it did not.
    acquirer.join();
    EXPECT_EQ(acquirer.result(), QOR_NOT_OPEN);
    // Closing must still succeed although the device is gone and the commands already report the
    // camera as not open.
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test::flow
