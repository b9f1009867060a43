#pragma once

// A camera opened on a simulated device with frames delivered in step mode and the fake clock
// installed (the shared camera fixture), and a recorder of the image callbacks the callback
// thread fires: their kind, the status they were given and the thread they ran on, with an
// optional action per kind run inside the callback (on the callback thread, no lock held).

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/device.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {

// The smallest frame height every model accepts: small frames keep the tests fast.
inline constexpr std::int32_t kFrameRows = 64;

// What a wait or a watchdog allows at most before it fails the test instead of hanging.
inline constexpr std::chrono::seconds kWatchdog{20};

struct CallbackEvent {
    std::uint32_t kind = 0;
    CallbackStatus status{};
    std::uint64_t frameNumber = 0;  // of the buffer handed over
    // The buffer as handed over; its image pointers hold only while the callback runs.
    QorZELT_Buffer buffer{};
    std::thread::id thread;
    void* user = nullptr;
};

class CallbackRecorder {
public:
    using Action = std::function<void(QorZELTCamera& camera, const CallbackEvent& event)>;

    // Registers this recorder for each kind (0 to 4); expects every registration to give 0.
    void registerKinds(QorZELTCamera& camera, std::initializer_list<std::uint32_t> kinds);
    // Runs after the event of kind is recorded, inside the callback. Set before the thread
    // starts.
    void onEvent(std::uint32_t kind, Action action) { actions_.at(kind) = std::move(action); }

    // Wait (real time, bounded by the watchdog) until `count` callbacks of kind were entered,
    // respectively have returned (their action included); false when they never did.
    bool waitFor(std::uint32_t kind, std::size_t count);
    bool waitReturned(std::uint32_t kind, std::size_t count);
    std::vector<CallbackEvent> events() const;
    std::vector<std::uint32_t> kinds() const;
    std::size_t count(std::uint32_t kind) const;

    static QorZELTImageCallback callbackOf(std::uint32_t kind);

private:
    template <std::uint32_t Kind>
    static void record(QorZELTCamera* camera, CallbackStatus* status, QorZELT_Buffer* buffer,
                       void* user);
    void add(std::uint32_t kind, QorZELTCamera& camera, const CallbackStatus& status,
             const QorZELT_Buffer& buffer, void* user);
    void markReturned(std::uint32_t kind);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CallbackEvent> events_;
    std::array<std::size_t, 5> returned_{};
    std::array<Action, 5> actions_{};
};

class CallbackCameraTest : public SimCameraTest {
protected:
    // Adds a GigE device of the given stations with frames of kFrameRows rows, finds it and
    // opens it. The configuration's stations field is overwritten.
    qorzelt_sim::Device& openGigE(int stations, qorzelt_sim::DeviceConfig config = {});
    // The same device opened into a camera the test owns instead (deliver() feeds it).
    qorzelt_sim::Device& openGigE(QorZELTCamera& owned, int stations,
                                  qorzelt_sim::DeviceConfig config = {});
    // Adds a CameraLink device of the model (with its station count), registers it and opens it.
    qorzelt_sim::Device& openCameraLink(const char* model, std::int32_t deviceType, int stations);

    qorzelt_sim::Device& device() { return *device_; }

    // Delivers frames one at a time, each once the FRAME callback of the previous one has
    // returned (the thread then asks for the next); fails the test on a stall.
    void deliverTaken(CallbackRecorder& recorder, std::size_t frames);
    void deliver(std::uint32_t frames);

private:
    qorzelt_sim::Device* device_ = nullptr;
};

}  // namespace qorzelt::test
