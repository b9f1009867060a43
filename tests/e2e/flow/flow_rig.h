#pragma once

// Shared pieces of the image-flow tests on simulated devices: a fixture that builds a device
// with a chosen frame height and opens it, the composite layout the simulation's own model
// description predicts, the ramp and seam checks of a delivered frame, bounded waits and a
// watchdog that ends a hanging test instead of letting it block the suite.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network_config.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test::flow {

// The camera's FPGA height register (rows - 1), read when a station opens.
inline constexpr std::uint32_t kFpgaHeightRegister = 0x01030010;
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

// Polls pred every millisecond until it holds or the limit passes; true when it held.
bool waitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

// Ends the process with a message when it is still alive after the limit: a hang in library
// code (a wait without a bound by design) then fails the test within seconds.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A network with "fast" delivery, the library's device manager initialised and the fake clock
// for the library's settling waits. Step mode is off unless a test turns it on.
class FlowTest : public SimNetworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the device; every station opens with `height` rows, and the line period acquisition
    // 1's setter writes paces the station's lines and clock stamps, as on the camera.
    qorzelt_sim::Device& addFlowDevice(const qorzelt_sim::DeviceConfig& config,
                                       std::uint32_t height = kSmallHeight);
    // Discovery, then opening of device 0 (fails the test on any error).
    void openDevice(QorZELTCamera& camera);
    // The device type the open camera reports.
    std::int32_t deviceTypeOf(QorZELTCamera& camera);
    // AcquireError's total and text.
    std::pair<std::uint32_t, std::string> acquireError(QorZELTCamera& camera);

    ScopedFakeClock clock_;
};

// A device of the default model with the given number of stations.
qorzelt_sim::DeviceConfig defaultDevice(int stations);

// A device of the catalogue entry: its first model string, described by the entry itself (so
// the older 392 board is the older one), with every station the entry has.
qorzelt_sim::DeviceConfig catalogueDevice(const qorzelt_sim::ModelGroup& group);

}  // namespace qorzelt::test::flow
