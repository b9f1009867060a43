#ifndef QORZELT_PLATFORM_CAMCORE_REGISTRY_H
#define QORZELT_PLATFORM_CAMCORE_REGISTRY_H

// The camera library's open cameras and their "DeviceRemove" registrations, and the event thread
// that reports removals. One instance per process (per copy of the stand-in).
//
// Locking: one mutex guards the table, the pending events and the event thread's state. It is
// never held while a handler runs. Closing a camera or unregistering its event waits until its
// running handler has returned, unless the call comes from inside a handler (the event thread),
// so "DeviceRemove" is never reported after either call returns.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "camcore/camcore.h"
#include "qorzelt_sim/network.h"

namespace qorzelt_camcore {

class CameraRegistry {
public:
    static CameraRegistry& instance();
    ~CameraRegistry();
    CameraRegistry(const CameraRegistry&) = delete;
    CameraRegistry& operator=(const CameraRegistry&) = delete;

    // Opens the GigE station of the enumeration index; CAM_ERR_BUSY when it is open already.
    CamStatus open(std::uint32_t index, CamHandle* handle);
    // Closes the camera and drops its registration.
    CamStatus close(CamHandle handle);
    // The station behind an open camera, or null for a handle that is not open.
    qorzelt_sim::Station* station(CamHandle handle);

    CamStatus setRemoveHandler(CamHandle handle, CamEventHandler handler, void* context);
    CamStatus clearRemoveHandler(CamHandle handle);

private:
    struct Camera {
        qorzelt_sim::Station* station = nullptr;
        CamEventHandler handler = nullptr;
        void* context = nullptr;
    };

    CameraRegistry();
    void deviceRemoved(qorzelt_sim::Device& device);
    void stationRemoved(qorzelt_sim::Station& station);
    // Queues the removal event of every camera with a handler whose station is gone.
    void queueRemovals(const std::function<bool(const qorzelt_sim::Station&)>& gone);
    void reset();
    // Starts the event thread unless it runs; false when it cannot (see the .cpp).
    bool ensureEventThread(std::unique_lock<std::mutex>& lock);
    void waitForHandler(std::unique_lock<std::mutex>& lock, std::uint64_t id);
    void eventLoop();

    std::mutex mutex_;
    std::condition_variable wake_;         // the event thread: work to do, or stop
    std::condition_variable handlerDone_;  // closers: the running handler has returned
    std::unordered_map<std::uint64_t, Camera> cameras_;
    std::deque<std::uint64_t> pending_;    // cameras with a removal to report
    std::uint64_t running_ = 0;            // camera whose handler runs now (0: none)
    bool stopping_ = false;
    std::thread eventThread_;
    std::thread::id eventThreadId_;
    qorzelt_sim::ObserverId observer_ = 0;
};

}  // namespace qorzelt_camcore

#endif
