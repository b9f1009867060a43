#pragma once

// Shared pieces of the image-flow tests on simulated devices: a fixture that builds a device
// with a chosen frame height and opens it, the composite layout the simulation's own model
// description predicts and the ramp and seam checks of a delivered frame.

#include <chrono>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network_config.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test::flow {

// The smallest frame every catalogue model accepts.
inline constexpr std::uint32_t kSmallHeight = 64;

// One station's strip in the composite image (metadata off, no flip).
struct Strip {
    int station = 1;          // position, 1-based
    std::int64_t column = 0;  // first composite column
    std::int64_t width = 0;   // bytes per row
};

// Where the simulation's description of a device puts the stations' image bytes: side by side
// in station order, each as wide as its picture at the current resolution; seams are blended
// unless the device type is one of the segmented ones.
struct CompositeLayout {
    std::vector<Strip> strips;
    std::int64_t stride = 0;
    bool blended = true;
};
CompositeLayout layoutOf(qorzelt_sim::Device& device, std::int32_t deviceType);

// The eight segmented device types, which are never blended.
bool isSegmentedType(std::int32_t deviceType);

// The line identifier (modulo 256) that row `row` of strip `strip` carries when every byte of
// the row that blending leaves alone follows the ramp; empty when the bytes disagree.
std::optional<std::uint8_t> stripRowPhase(const std::uint8_t* image, const CompositeLayout& layout,
                                          std::size_t strip, std::int64_t row);
// Blended seam bytes of the row that differ from 2/3 of their own side's outer neighbour plus
// 1/3 of the other side's (0 when the layout is not blended).
int wrongSeamBytes(const std::uint8_t* image, const CompositeLayout& layout, std::int64_t row);

// A whole frame against the ramp: rows whose strips do not carry the expected identifier, or
// whose seams are wrong. Empty when the frame is right, else a description of the first fault.
std::string compositeFault(const std::uint8_t* image, const CompositeLayout& layout,
                           std::int64_t rows,
                           const std::function<std::uint32_t(std::int64_t row)>& lineIdOfRow);

// A network with "fast" delivery, the library's device manager initialised and the fake clock
// for the library's settling waits. Step mode is off unless a test turns it on.
class FlowTest : public SimLibraryTest {
protected:
    // Adds the device; every station opens with `height` rows, and the line period acquisition
    // 1's setter writes paces the station's lines and clock stamps, as on the camera.
    qorzelt_sim::Device& addFlowDevice(const qorzelt_sim::DeviceConfig& config,
                                       std::uint32_t height = kSmallHeight);
    // The device type the open camera reports.
    std::int32_t deviceTypeOf(QorZELTCamera& camera);
    // AcquireError's total and text.
    std::pair<std::uint32_t, std::string> acquireError(QorZELTCamera& camera);
};

// A device of the default model with the given number of stations.
qorzelt_sim::DeviceConfig defaultDevice(int stations);

// A device of the catalogue entry: its first model string, described by the entry itself (so
// the older 392 board is the older one), with every station the entry has.
qorzelt_sim::DeviceConfig catalogueDevice(const qorzelt_sim::ModelGroup& group);

// An application thread that acquires until an acquisition fails, keeping the record fields a
// test compares with what the camera was set to and whether a frame number ever went back.
class ApplicationWaiter {
public:
    explicit ApplicationWaiter(QorZELTCamera& camera)
        : thread_([this, &camera] {
              QorZELT_Buffer buffer{};
              QOR_Result r = QOR_SUCCESS;
              while ((r = camera.QorZELT_AcquireImage(&buffer)) == QOR_SUCCESS) {
                  if (buffer.FrameNumber < lastFrameNumber_.load()) decreased_ = true;
                  lastFrameNumber_ = buffer.FrameNumber;
                  lastWidth_ = buffer.Width;
                  lastHeight_ = buffer.Height;
                  images_++;
              }
              result_ = r;
              done_ = true;
          }) {}
    ~ApplicationWaiter() {
        if (thread_.joinable()) thread_.join();
    }
    ApplicationWaiter(const ApplicationWaiter&) = delete;
    ApplicationWaiter& operator=(const ApplicationWaiter&) = delete;

    bool done() const { return done_.load(); }
    void join() { thread_.join(); }
    int images() const { return images_.load(); }
    QOR_Result result() const { return result_.load(); }
    bool frameNumberDecreased() const { return decreased_.load(); }
    std::int32_t lastWidth() const { return lastWidth_.load(); }
    std::int32_t lastHeight() const { return lastHeight_.load(); }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> images_{0};
    std::atomic<QOR_Result> result_{QOR_SUCCESS};
    std::atomic<std::uint64_t> lastFrameNumber_{0};
    std::atomic<std::int32_t> lastWidth_{0};
    std::atomic<std::int32_t> lastHeight_{0};
    std::atomic<bool> decreased_{false};
    std::thread thread_;
};

}  // namespace qorzelt::test::flow
