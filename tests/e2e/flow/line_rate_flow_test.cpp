// The line rate a camera is set to is the line rate its frames carry: for each line trigger
// source of acquisition 1, set through the trigger commands (or, for the inputs, the pulses the
// simulated camera receives), the clock stamps of the delivered rows measure it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "e2e/flow/flow_rig.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/frame_delivery.h"

namespace qorzelt::test::flow {
namespace {

// Carries results from the frame callback to the test. The rate is a plain double, so both sides
// take the mutex; the counter is atomic, so the test can poll it without the lock.
struct Recorder {
    std::mutex mutex;
    double lineRate = 0;
    std::atomic<int> frames{0};

    // Static, so that it can be registered as a plain callback; the recorder comes back through
    // the user pointer given at registration.
    static void onFrame(QorZELTCamera*, CallbackStatus* status, QorZELT_Buffer*, void* user) {
        auto& r = *static_cast<Recorder*>(user);
        {
            std::lock_guard lock(r.mutex);
            r.lineRate = status->lineRate;
        }
        // Counted only after the rate is stored: once the test sees f frames, the rate of frame f
        // is already in place.
        r.frames++;
    }
};

struct SourceCase {
    const char* name;
    QorZELT_LineTriggerSource source;
    // Called after the trigger source is set and before the start. It gets both the camera and the
    // simulated device, because the internal sources are set by a command and the input sources by
    // pulses.
    std::function<QOR_Result(QorZELTCamera&, qorzelt_sim::Device&)> setRate;
    double linesPerSecond;
};

class LineRateFlow : public FlowTest, public ::testing::WithParamInterface<SourceCase> {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        qorzelt_sim::setStepMode(true);
    }
};

TEST_P(LineRateFlow, FramesMeasureTheSetLineRate) {
    const SourceCase& c = GetParam();
    // Two stations, so one delivered frame must count as two in framesOut.
    qorzelt_sim::Device& device = addFlowDevice(defaultDevice(2));
    Watchdog watchdog(std::chrono::seconds(40), std::string("the line rate of ") + c.name);
    QorZELTCamera camera;
    ASSERT_NO_FATAL_FAILURE(openFound(camera));
    ASSERT_EQ(camera.QorZELT_Set_Acq_TrigSource(c.source, 1000), QOR_SUCCESS);
    ASSERT_EQ(c.setRate(camera, device), QOR_SUCCESS);
    Recorder recorder;
    ASSERT_EQ(camera.QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, &Recorder::onFrame, &recorder),
              QOR_SUCCESS);
    ASSERT_EQ(camera.QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Frames are delivered one at a time and each callback is awaited before the next, so the rate
    // compared at the end is that of the second frame or a later callback, not of a frame still on
    // its way.
    for (int f = 1; f <= 2; ++f) {
        EXPECT_EQ(qorzelt_sim::deliver(device, 1).framesOut, 2u);
        ASSERT_TRUE(waitUntil([&] { return recorder.frames.load() >= f; }));
    }
    EXPECT_EQ(camera.QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS);
    std::lock_guard lock(recorder.mutex);
    // The margin is 0.01 lines per second even at 50000, so the stamps must give the set rate
    // almost exactly.
    EXPECT_NEAR(recorder.lineRate, c.linesPerSecond, 0.01);
}

// Pulses reaching both stations' inputs every `ticks` (5 ns each).
QOR_Result pulsesEvery(qorzelt_sim::Device& device, std::uint32_t ticks) {
    // Stations count from 1. At 5 ns a tick, 4000 ticks are 20 microseconds, which makes 50000
    // lines per second; 8000 ticks are 40 microseconds and make 25000.
    for (int p = 1; p <= device.stationCount(); ++p) device.station(p).setInputPulseTicks(ticks);
    return QOR_SUCCESS;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LineRateFlow,
    ::testing::Values(
        SourceCase{"InternalTimer", QorZELT_Trigger_Internal,
                   [](QorZELTCamera& c, qorzelt_sim::Device&) {
                       // The argument works as kilohertz, whatever the command's name suggests:
                       // 10.0 must give 10000 lines per second, where a period of 10 microseconds
                       // would give 100000.
                       return c.QorZELT_Set_Acq_Intern_TrigPeriod(10.0F, 1000);
                   },
                   10000.0},
        SourceCase{"TestPattern", QorZELT_Trigger_FakeFPGA,
                   [](QorZELTCamera& c, qorzelt_sim::Device&) {
                       // In kilohertz as well: 40.0 gives 40000 lines per second.
                       return c.QorZELT_Set_Acq_Fake_FPGA_Period(40.0F, 1000);
                   },
                   40000.0},
        SourceCase{"IoInput", QorZELT_Trigger_IO,
                   [](QorZELTCamera&, qorzelt_sim::Device& d) { return pulsesEvery(d, 4000); },
                   50000.0},
        SourceCase{"Encoder", QorZELT_Trigger_Encoder,
                   [](QorZELTCamera&, qorzelt_sim::Device& d) { return pulsesEvery(d, 8000); },
                   25000.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test::flow
