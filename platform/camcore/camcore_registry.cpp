#include "camcore/camcore_registry.h"

#include <algorithm>
#include <atomic>

namespace qorzelt_camcore {

namespace {

// Handles are opaque numbers that are never reused in a process, so a stale handle (closed, or
// from before a network reset) is refused instead of reaching another camera.
constexpr std::uintptr_t kHandleBase = 0xCA0000;
std::atomic<std::uint64_t> nextCameraId{1};

CamHandle handleOf(std::uint64_t id) {
    return reinterpret_cast<CamHandle>(kHandleBase + static_cast<std::uintptr_t>(id));
}

std::uint64_t idOf(CamHandle handle) {
    const auto raw = reinterpret_cast<std::uintptr_t>(handle);
    return raw > kHandleBase ? static_cast<std::uint64_t>(raw - kHandleBase) : 0;
}

}  // namespace

CameraRegistry& CameraRegistry::instance() {
    static CameraRegistry registry;
    return registry;
}

CameraRegistry::CameraRegistry() {
    qorzelt_sim::NetworkObserver observer;
    observer.deviceRemoved = [this](qorzelt_sim::Device& device) { deviceRemoved(device); };
    observer.stationRemoved = [this](qorzelt_sim::Station& station) { stationRemoved(station); };
    observer.beforeReset = [this] { reset(); };
    observer_ = qorzelt_sim::addObserver(std::move(observer));
}

CameraRegistry::~CameraRegistry() {
    qorzelt_sim::removeObserver(observer_);
    reset();
}

CamStatus CameraRegistry::open(std::uint32_t index, CamHandle* handle) {
    qorzelt_sim::Station* station = qorzelt_sim::network().gigeStation(index);
    if (station == nullptr) return CAM_ERR_NOT_FOUND;
    if (!station->tryOpen(qorzelt_sim::Resource::Camera)) return CAM_ERR_BUSY;
    const std::uint64_t id = nextCameraId.fetch_add(1);
    {
        std::lock_guard lock(mutex_);
        cameras_[id].station = station;
    }
    *handle = handleOf(id);
    return CAM_OK;
}

CamStatus CameraRegistry::close(CamHandle handle) {
    const std::uint64_t id = idOf(handle);
    std::unique_lock lock(mutex_);
    auto it = cameras_.find(id);
    if (it == cameras_.end()) return CAM_ERR_INVALID_ARGUMENT;
    qorzelt_sim::Station* station = it->second.station;
    cameras_.erase(it);
    std::erase(pending_, id);
    waitForHandler(lock, id);
    lock.unlock();
    station->close(qorzelt_sim::Resource::Camera);
    return CAM_OK;
}

qorzelt_sim::Station* CameraRegistry::station(CamHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = cameras_.find(idOf(handle));
    return it == cameras_.end() ? nullptr : it->second.station;
}

CamStatus CameraRegistry::setRemoveHandler(CamHandle handle, CamEventHandler handler,
                                           void* context) {
    std::unique_lock lock(mutex_);
    if (!ensureEventThread(lock)) return CAM_ERR_BUSY;
    // Looked up after the thread is ready: starting it may have released the lock.
    auto it = cameras_.find(idOf(handle));
    if (it == cameras_.end()) return CAM_ERR_INVALID_ARGUMENT;
    it->second.handler = handler;
    it->second.context = context;
    return CAM_OK;
}

CamStatus CameraRegistry::clearRemoveHandler(CamHandle handle) {
    const std::uint64_t id = idOf(handle);
    std::unique_lock lock(mutex_);
    auto it = cameras_.find(id);
    if (it == cameras_.end()) return CAM_ERR_INVALID_ARGUMENT;
    it->second.handler = nullptr;
    it->second.context = nullptr;
    std::erase(pending_, id);
    waitForHandler(lock, id);
    return CAM_OK;
}

void CameraRegistry::waitForHandler(std::unique_lock<std::mutex>& lock, std::uint64_t id) {
    // From inside a handler the running one is the caller itself: waiting would deadlock.
    if (std::this_thread::get_id() == eventThreadId_) return;
    // Not bounded: the handler is application code, and returning while it still runs would
    // break the promise that no removal is reported after close or unregister returns.
    handlerDone_.wait(lock, [&] { return running_ != id; });
}

bool CameraRegistry::ensureEventThread(std::unique_lock<std::mutex>& lock) {
    if (eventThread_.joinable() && stopping_) {
        // A reset from inside a handler left the old thread to finish; it cannot join itself.
        if (eventThreadId_ == std::this_thread::get_id()) return false;
        std::thread old = std::move(eventThread_);
        lock.unlock();
        old.join();
        lock.lock();
    }
    if (eventThread_.joinable()) return true;
    stopping_ = false;
    eventThread_ = std::thread([this] { eventLoop(); });
    eventThreadId_ = eventThread_.get_id();
    return true;
}

void CameraRegistry::deviceRemoved(qorzelt_sim::Device& device) {
    queueRemovals([&device](const qorzelt_sim::Station& s) { return &s.device() == &device; });
}

void CameraRegistry::stationRemoved(qorzelt_sim::Station& station) {
    queueRemovals([&station](const qorzelt_sim::Station& s) { return &s == &station; });
}

void CameraRegistry::queueRemovals(const std::function<bool(const qorzelt_sim::Station&)>& gone) {
    std::lock_guard lock(mutex_);
    bool queued = false;
    for (const auto& [id, camera] : cameras_) {
        if (camera.handler != nullptr && gone(*camera.station)) {
            pending_.push_back(id);
            queued = true;
        }
    }
    if (queued) wake_.notify_all();
}

void CameraRegistry::reset() {
    std::thread old;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cameras_.clear();
        pending_.clear();
        wake_.notify_all();
        if (eventThreadId_ != std::this_thread::get_id()) old = std::move(eventThread_);
    }
    if (old.joinable()) old.join();
    std::lock_guard lock(mutex_);
    if (!eventThread_.joinable()) {
        stopping_ = false;
        eventThreadId_ = {};
    }
}

void CameraRegistry::eventLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Not bounded: the idle event thread waits for a removal or for its stop.
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        const std::uint64_t id = pending_.front();
        pending_.pop_front();
        auto it = cameras_.find(id);
        if (it == cameras_.end() || it->second.handler == nullptr) continue;
        const CamEventHandler handler = it->second.handler;
        void* const context = it->second.context;
        running_ = id;
        lock.unlock();
        try {
            handler(context);
        } catch (...) {
            // An exception from the application's handler must not end the event thread.
        }
        lock.lock();
        running_ = 0;
        handlerDone_.notify_all();
    }
}

}  // namespace qorzelt_camcore
