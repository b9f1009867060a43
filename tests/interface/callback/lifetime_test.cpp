// The callback thread's lifetime: it has fired END and ended before Stop, Close or destruction
// return, also while a callback is running; Stop, Close and Start from inside its own callbacks
// and Stop from the device-removed callback neither deadlock nor leave it reading freed state;
// a failed thread creation is reported; and a run whose acquisitions can no longer succeed ends.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interface/callback/callback_rig.h"
#include "interface/qor_zelt_callback_thread.h"
#include "support/log_capture.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

// Ends a run in different ways and from different threads, then checks that the callback thread
// fired END and went away. The usual path is to register the recorder, start the camera, deliver
// frames, end the run and compare the recorded events with their thread ids. When the ending call
// comes from another thread, END is checked as soon as that call returns; when it comes from
// inside a callback, the thread cannot wait for itself, so the test waits for END instead. Two
// groups go below the public calls: one replaces the function that launches the thread, the other
// runs the thread's main function on a context of its own.
class CallbackLifetimeTest : public CallbackCameraTest {};

// Destroy gives no result code and leaves no private camera state to look at, so only the recorder
// can show that the thread ended properly.
enum class Ending { Stop, Close, Destroy };

std::string endingName(const ::testing::TestParamInfo<Ending>& info) {
    switch (info.param) {
    case Ending::Stop: return "Stop";
    case Ending::Close: return "Close";
    case Ending::Destroy: return "Destroy";
    }
    // Reached only by a value outside the enumeration; the function then still returns a name.
    return "Unknown";
}

// Two stations with FRAME and END recorded; the recorder outlives the camera.
class EndingTest : public CallbackLifetimeTest, public ::testing::WithParamInterface<Ending> {
protected:
    void openWithFrameAndEnd() {
        openGigE(2);
        recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME, QOR_CALLBACK_END});
    }
    CallbackRecorder recorder;
};

class EndingWhileFrameSleeps : public EndingTest {};

// The callback is held for 100 ms while the main thread ends the run. The flag and the event list
// are read right after the ending call, without waiting, so a call that returned before the thread
// had ended would be caught with frameReturned still false or END missing.
TEST_P(EndingWhileFrameSleeps, EndHasFiredAndTheThreadEndedWhenItReturns) {
    openWithFrameAndEnd();
    std::atomic<bool> inFrame{false};
    std::atomic<bool> frameReturned{false};
    recorder.onEvent(QOR_CALLBACK_FRAME, [&](QorZELTCamera&, const CallbackEvent&) {
        inFrame = true;
        std::this_thread::sleep_for(100ms);
        frameReturned = true;
    });
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliver(1);
    // Makes sure the ending call meets a callback in progress; otherwise it might come before
    // FRAME was entered.
    ASSERT_TRUE(waitUntil([&] { return inFrame.load(); }, kWatchdog));

    switch (GetParam()) {
    case Ending::Stop:
        EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
        EXPECT_FALSE(cameraPrivate().callbackWorker.joinable());
        break;
    case Ending::Close:
        EXPECT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
        EXPECT_FALSE(cameraPrivate().callbackWorker.joinable());
        break;
    // cameraPrivate() must not be used after this, so unlike the other two cases there is no check
    // of the worker.
    case Ending::Destroy:
        destroyCamera();
        break;
    }
    EXPECT_TRUE(frameReturned.load());
    EXPECT_EQ(recorder.kinds(),
              (std::vector<std::uint32_t>{QOR_CALLBACK_FRAME, QOR_CALLBACK_END}));
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingWhileFrameSleeps,
                         ::testing::Values(Ending::Stop, Ending::Close, Ending::Destroy),
                         endingName);

class EndingFromInsideFrame : public EndingTest {};

TEST_P(EndingFromInsideFrame, TheThreadFiresEndAndEndsByItself) {
    openWithFrameAndEnd();
    // Starts at a value that tells an action that never ran from one that returned QOR_SUCCESS.
    std::atomic<int> result{-1};
    const Ending ending = GetParam();
    recorder.onEvent(QOR_CALLBACK_FRAME, [&](QorZELTCamera& cam, const CallbackEvent& e) {
        // Acts on the second image, so that one ordinary FRAME comes first and events[1] below is
        // the callback that ended the run.
        if (e.status.acquireCalls != 2) return;
        // Whatever is not Stop is treated as Close, which is why the suite below is instantiated
        // with these two values only.
        result = ending == Ending::Stop ? cam.QorZELT_Cmd_Stop() : cam.QorZELT_Cmd_Close();
    });
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 2);
    // The ending call ran on the callback thread and could not wait for END, so it may still be on
    // its way when the frames have been taken.
    ASSERT_TRUE(recorder.waitFor(QOR_CALLBACK_END, 1));
    EXPECT_EQ(result.load(), QOR_SUCCESS);
    const std::vector<CallbackEvent> events = recorder.events();
    // FRAME, FRAME, END: after the ending the thread fires no further image.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back().kind, QOR_CALLBACK_END);
    // After a close there is no station 1 to read: the status keeps its last figures.
    if (ending == Ending::Close) {
        // Shows that the rates were really filled in, so the two comparisons below do not pass
        // merely because both sides are zero.
        EXPECT_GT(events[1].status.lineRate, 0.0);
        EXPECT_EQ(events.back().status.lineRate, events[1].status.lineRate);
        EXPECT_EQ(events.back().status.dataRate, events[1].status.dataRate);
    }

    if (ending == Ending::Stop) {
        // The next start joins the thread that ended by itself and runs a new one.
        ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
        deliverTaken(recorder, 1);
        ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
        // One END from the run that stopped itself and one from the run just stopped.
        EXPECT_EQ(recorder.count(QOR_CALLBACK_END), 2u);
    } else {
        // The close made inside the callback was complete, so a second one finds nothing open.
        EXPECT_EQ(camera().QorZELT_Cmd_Close(), QOR_NOT_OPEN);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingFromInsideFrame,
                         ::testing::Values(Ending::Stop, Ending::Close), endingName);

TEST_F(CallbackLifetimeTest, StopThenStartAtOnceRunsOneThreadPerStart) {
    openGigE(2);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END});
    constexpr std::size_t kCycles = 30;
    for (std::size_t cycle = 1; cycle <= kCycles; ++cycle) {
        ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS) << "cycle " << cycle;
        // Every other cycle stops at once, before the thread may even have fired START.
        if (cycle % 2 == 0) deliverTaken(recorder, 1);
        ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS) << "cycle " << cycle;
        // Checked straight after Stop in each cycle: an END still outstanding would leave the
        // count one behind.
        ASSERT_EQ(recorder.count(QOR_CALLBACK_END), cycle) << "cycle " << cycle;
    }
    // A run stopped at once still fires START, so all 30 cycles count here, while only the 15 even
    // cycles delivered a frame.
    EXPECT_EQ(recorder.count(QOR_CALLBACK_START), kCycles);
    EXPECT_EQ(recorder.count(QOR_CALLBACK_FRAME), kCycles / 2);
    // Each run has its own thread; each START comes before its run's END.
    std::vector<std::thread::id> runs;
    // Compares each END with the latest START instead of asking for 30 different ids, because the
    // system may reuse a thread's id once that thread has been joined.
    for (const CallbackEvent& e : recorder.events()) {
        if (e.kind == QOR_CALLBACK_START) runs.push_back(e.thread);
        if (e.kind == QOR_CALLBACK_END) {
            ASSERT_FALSE(runs.empty());
            EXPECT_EQ(e.thread, runs.back());
        }
    }
}

// Start is called while the old thread is still inside its callback, so for a while two threads
// exist. The old one must still fire its own END and take no more frames, and the new one must
// fire START and serve the rest.
TEST_F(CallbackLifetimeTest, StopAndStartFromInsideFrameHandOverToANewThread) {
    openGigE(1);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END});
    std::atomic<int> stopResult{-1};
    std::atomic<int> startResult{-1};
    std::atomic<bool> restarted{false};
    recorder.onEvent(QOR_CALLBACK_FRAME, [&](QorZELTCamera& cam, const CallbackEvent&) {
        // Only the first FRAME restarts the camera. Without this guard the new thread's frames
        // would stop and start it again each time.
        if (restarted.exchange(true)) return;
        stopResult = cam.QorZELT_Cmd_Stop();
        startResult = cam.QorZELT_Cmd_Start();
    });
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 1);
    EXPECT_EQ(stopResult.load(), QOR_SUCCESS);
    EXPECT_EQ(startResult.load(), QOR_SUCCESS);
    // Both waits come before further frames are delivered: the new thread is then running and the
    // old one has fired END. Their relative order is left open.
    ASSERT_TRUE(recorder.waitFor(QOR_CALLBACK_START, 2));
    ASSERT_TRUE(recorder.waitFor(QOR_CALLBACK_END, 1));
    deliverTaken(recorder, 2);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);

    std::vector<std::thread::id> starts;
    std::vector<std::thread::id> ends;
    for (const CallbackEvent& e : recorder.events()) {
        if (e.kind == QOR_CALLBACK_START) starts.push_back(e.thread);
        if (e.kind == QOR_CALLBACK_END) ends.push_back(e.thread);
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[0], starts[1]);
    // Holds in this order because the old thread's END was awaited before the final Stop let the
    // new thread fire its own.
    EXPECT_EQ(ends, starts);
    const std::vector<CallbackEvent> events = recorder.events();
    EXPECT_EQ(events.back().kind, QOR_CALLBACK_END);
    // The last event is END, so the one before it is the last FRAME.
    EXPECT_EQ(events[events.size() - 2].thread, starts[1]) << "the new thread takes the frames";
}

// Here Stop is called from the removal callback, not from the callback thread, so it can wait for
// that thread. END must therefore already be recorded when Stop returns inside the removal
// callback.
TEST_F(CallbackLifetimeTest, ARemovalCallbackThatStopsEndsTheThreadBeforeItReturns) {
    openGigE(2);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME, QOR_CALLBACK_END});
    struct Removal {
        QorZELTCamera* camera = nullptr;
        CallbackRecorder* recorder = nullptr;
        std::atomic<int> calls{0};
        std::atomic<std::size_t> endsSeen{0};
        static void onRemoved(void* user) {
            auto* self = static_cast<Removal*>(user);
            (void)self->camera->QorZELT_Cmd_Stop();
            // Taken between Stop and the call count: once the test has seen both calls, this value
            // has been written.
            self->endsSeen = self->recorder->count(QOR_CALLBACK_END);
            self->calls.fetch_add(1);
        }
    } removal;
    removal.camera = &camera();
    removal.recorder = &recorder;
    ASSERT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove(&Removal::onRemoved, &removal),
              QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 1);
    device().remove();
    // One call per station; the first already found the thread ended.
    ASSERT_TRUE(waitUntil([&] { return removal.calls.load() == 2; }, kWatchdog));
    // Still 1 after both stations called Stop: stopping a run that has already ended fires no
    // second END.
    EXPECT_EQ(removal.endsSeen.load(), 1u);
    EXPECT_FALSE(cameraPrivate().acquisitionStarted.load());
    EXPECT_EQ(recorder.kinds(),
              (std::vector<std::uint32_t>{QOR_CALLBACK_FRAME, QOR_CALLBACK_END}));
}

TEST_F(CallbackLifetimeTest, StopEndsTheThreadWhileAnApplicationThreadWaitsToo) {
    // One station: one stop flag, which whichever waiter wakes first could take from the other.
    openGigE(1);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME, QOR_CALLBACK_END});
    // Which of the two waiters wakes first can differ from run to run, so the race is repeated ten
    // times.
    for (std::size_t cycle = 1; cycle <= 10; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
        deliverTaken(recorder, 1);
        // Both the callback thread and this second waiter wait for the next image.
        std::atomic<int> waiterResult{-1};
        std::thread waiter([&] {
            QorZELT_Buffer buffer{};
            waiterResult = camera().QorZELT_AcquireImage(&buffer);
        });
        // Gives the second waiter time to enter the acquisition before Stop is called.
        std::this_thread::sleep_for(2ms);
        {
            // Stop and the join below have separate watchdogs, so a hang is reported with the name
            // of the side that was stuck.
            Watchdog guard(kWatchdog, "Stop with a second waiter");
            EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
        }
        EXPECT_EQ(recorder.count(QOR_CALLBACK_END), cycle);
        {
            Watchdog guard(kWatchdog, "the second waiter");
            waiter.join();
        }
        // No second image was delivered, so the waiter can only have been released by Stop, which
        // it sees as a failed acquisition.
        EXPECT_EQ(waiterResult.load(), QOR_FAILED);
    }
}

// Stands in for the launch function and throws what the std::thread constructor throws when the
// system has no thread to give.
std::thread refuseThread(CallbackThreadContext*) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread for the test");
}

TEST_F(CallbackLifetimeTest, AThreadThatCannotBeCreatedFailsTheStartWithTheStationsStarted) {
    openGigE(2);
    CallbackRecorder recorder;
    recorder.registerKinds(camera(), {QOR_CALLBACK_FRAME});
    // Replaced before Start, which calls the launcher through this pointer.
    cameraPrivate().launchCallbackThread = &refuseThread;
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Cmd_Start(), QOR_FAILED);
    const auto lines = log.newLinesContaining("callback thread start failed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().level, "error");
    // Start reports a failure, yet the stations keep running. The caller therefore still has to
    // call Stop, as the test does before starting again.
    EXPECT_TRUE(cameraPrivate().acquisitionStarted.load());
    EXPECT_FALSE(cameraPrivate().callbackWorker.joinable());
    // The started stations still deliver to an application that acquires itself.
    deliver(1);
    QorZELT_Buffer buffer{};
    EXPECT_EQ(camera().QorZELT_AcquireImage(&buffer), QOR_SUCCESS);
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);

    // With the real launcher back, the next start must work normally: the failed one left nothing
    // behind that blocks it.
    cameraPrivate().launchCallbackThread = &QorZELTCamera_p::launchCallbackWorker;
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(recorder, 1);
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// A run whose acquisitions fail for good (no device open, no ring yet) ends with END instead
// of calling the acquisition again and again.
struct HopelessCase {
    const char* name;
    // False leaves the camera without a device. True opens one but never starts it, so there is no
    // ring to take images from.
    bool open;
    QOR_Result result;
};

class HopelessRun : public CallbackLifetimeTest,
                    public ::testing::WithParamInterface<HopelessCase> {};

// Runs the thread's main function directly, without Start, since a started camera would not be in
// either of these states. The first acquisition fails with a code that cannot improve, and the
// thread must go to END instead of trying again.
TEST_P(HopelessRun, EndsAfterTheFirstFailedAcquisition) {
    const HopelessCase& c = GetParam();
    if (c.open) openGigE(1);
    CallbackRecorder recorder;
    for (const std::uint32_t kind : {QOR_CALLBACK_START, QOR_CALLBACK_FRAME, QOR_CALLBACK_END}) {
        // Fills the slots directly instead of going through the public registration, because one
        // of the cases has no open device.
        cameraPrivate().setCallbackSlot(kind,
                                        CallbackSlot{true, CallbackRecorder::callbackOf(kind),
                                                     &recorder});
    }
    // Lives on this stack frame and is used by the thread, so the thread has to be joined before
    // the test returns.
    CallbackThreadContext context(&camera(), &cameraPrivate());
    std::thread thread(&CallbackThreadMain, &context);
    const bool ended = recorder.waitFor(QOR_CALLBACK_END, 1);
    context.stop = true;  // lets a spinning thread go, so the failure is reported, not a hang
    thread.join();
    // Asserted only after the join: returning early with a joinable std::thread would terminate
    // the whole test program.
    ASSERT_TRUE(ended) << "the thread kept acquiring";
    const std::vector<CallbackEvent> events = recorder.events();
    // START and END only. The failed acquisition gives no FRAME, but it does count, so
    // acquireCalls is 1 and not 0.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back().status.acquireCalls, 1);
    EXPECT_EQ(events.back().status.lastResult, c.result);
}

INSTANTIATE_TEST_SUITE_P(Results, HopelessRun,
                         ::testing::Values(HopelessCase{"NotOpen", false, QOR_NOT_OPEN},
                                           HopelessCase{"NoRing", true, QOR_RESOURCE_MISSING}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test
