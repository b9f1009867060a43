// The callback thread: once per start with a callback registered, it acquires image after image
// and calls the application's callbacks with the image, its status and the user pointer. Owned
// by the private camera object: Stop ends it and joins it (unless Stop runs on it), and the
// next start, closing and destruction join it before its context goes.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "interface/qor_zelt_callback_thread.h"
#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "interface/qor_zelt_link_rate.h"
#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt_image.h"
#include "registers/qor_zelt_register_keys.h"
#include "registers/qor_zelt_register_type.h"

namespace {

// The context of the run on the calling thread; null on every other thread.
thread_local const CallbackThreadContext* tRunningContext = nullptr;

constexpr std::size_t kInitialWindowRoom = 256;
constexpr std::int64_t kWindowMs = 1000;
constexpr std::uint64_t kErrorTextBytes = sizeof(CallbackStatus{}.errorText);

std::int64_t nowMs() {
    return qorzelt::nowNs() / std::chrono::nanoseconds(std::chrono::milliseconds(1)).count();
}

// Logs that the callback of kind threw; a line that cannot be written changes nothing.
void reportCallbackFailure(std::uint32_t kind, const char* what) noexcept {
    try {
        QOR_OP_ERROR("callback of kind {} failed: {}", kind, what);
    } catch (...) {
    }
}

// Calls the callback registered for kind, if any, with a copy of its slot taken under the slot
// lock, so that registering meanwhile changes only the next call. The thread goes on whatever
// the callback throws.
void fire(CallbackThreadContext& context, std::uint32_t kind) noexcept {
    const CallbackSlot slot = context.cameraPrivate->callbackSlot(kind);
    if (!slot.registered || slot.callback == nullptr) return;
    try {
        slot.callback(context.camera, &context.status, &context.buffer, slot.user);
    } catch (const std::exception& error) {
        // The text lives only as long as the exception: logged here.
        reportCallbackFailure(kind, error.what());
    } catch (...) {
        reportCallbackFailure(kind, "unknown exception");
    }
}

// Erases the first entry equal to the call count from a frame-count list; true when one was.
bool takeFrameCount(QorZELTCamera_p& camera, qorzelt::FrameCountList& list, std::int64_t calls) {
    std::lock_guard lock(camera.frameCountMutex);
    return list.takeFirst(calls);
}

// "NETWORK_PORTS" of station 1's register map; 0 without a station or a map.
std::int32_t stationOnePortCount(const QorZELTCamera_p& camera) noexcept {
    if (camera.stations.empty() || !camera.stations.front()->m_registerManager) return 0;
    const std::uint32_t ports =
        camera.stations.front()->m_registerManager->getAddress(qorzelt::kKeyNetworkPorts);
    return static_cast<std::int32_t>(ports);
}

// Results after which no later acquisition can succeed: the camera was closed (26) or has no
// ring (7). The loop ends instead of spinning on them.
constexpr bool endsTheRun(std::int32_t result) noexcept {
    return result == QOR_NOT_OPEN || result == QOR_RESOURCE_MISSING;
}

bool orphaned(const CallbackThreadContext& context) noexcept {
    return context.orphaned.load(std::memory_order_acquire);
}

void runLoop(CallbackThreadContext& context) {
    QorZELTCamera_p& camera = *context.cameraPrivate;
    context.updateStatus();
    fire(context, QOR_CALLBACK_START);
    if (orphaned(context)) return;
    while (!context.stop.load(std::memory_order_acquire)) {
        context.frameRate = context.window.add(nowMs());
        ++context.calls;
        context.lastResult = context.camera->QorZELT_AcquireImage(&context.buffer);
        if (context.lastResult != QOR_SUCCESS) {
            context.window.dropNewest();
            if (endsTheRun(context.lastResult)) break;
            continue;
        }
        context.updateStatus();
        if (takeFrameCount(camera, camera.lostFrameCounts, context.calls)) {
            fire(context, QOR_CALLBACK_FRAME_LOST);
            if (orphaned(context)) return;
        }
        if (takeFrameCount(camera, camera.timeoutFrameCounts, context.calls)) {
            fire(context, QOR_CALLBACK_TIMEOUT);
            if (orphaned(context)) return;
        }
        fire(context, QOR_CALLBACK_FRAME);
        if (orphaned(context)) return;
    }
    context.updateStatus();
    fire(context, QOR_CALLBACK_END);
}

}  // namespace

namespace qorzelt {

StartTimeWindow::StartTimeWindow() : times_(kInitialWindowRoom) {}

std::int32_t StartTimeWindow::add(std::int64_t nowMs) {
    if (count_ == times_.size()) {
        // A rate never seen before: unroll into a ring twice the size.
        std::vector<std::int64_t> larger(times_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) larger[i] = at(i);
        times_ = std::move(larger);
        head_ = 0;
    }
    at(count_) = nowMs;
    ++count_;
    while (count_ > 1 && at(count_ - 1) - at(0) >= kWindowMs) {
        head_ = (head_ + 1) % times_.size();
        --count_;
    }
    return static_cast<std::int32_t>(count_);
}

void StartTimeWindow::dropNewest() noexcept {
    if (count_ > 0) --count_;
}

}  // namespace qorzelt

void CallbackThreadContext::updateStatus() noexcept {
    status.lastResult = lastResult;
    status.acquireCalls = calls;
    status.frameRate = frameRate;
    // Closing from a callback of this thread empties the station list under it.
    if (!cameraPrivate->stations.empty()) {
        const Operator& first = *cameraPrivate->stations.front();
        const double lineRate = first.m_lineRate.load();
        status.flag = static_cast<std::uint8_t>(first.m_param.m_metaDataState);
        status.lineRate = lineRate;
        status.dataRate = qorzelt::linkDataRate(first.m_rowPitch, lineRate, status.portCount);
    }
    std::uint32_t total = 0;
    (void)camera->QorZELT_AcquireError(total, status.errorText, kErrorTextBytes);
    status.errorCode = static_cast<std::int32_t>(total);
}

void CallbackThreadMain(CallbackThreadContext* context) noexcept {
    if (context == nullptr) return;
    tRunningContext = context;
    try {
        runLoop(*context);
    } catch (...) {
        try {
            QOR_OP_ERROR("callback thread ended by an exception");
        } catch (...) {
            // Nothing may leave the thread.
        }
    }
    tRunningContext = nullptr;
    // The camera let this context go when it was destroyed from inside a callback.
    if (context->orphaned.load(std::memory_order_acquire)) delete context;
}

std::thread QorZELTCamera_p::launchCallbackWorker(CallbackThreadContext* context) {
    return std::thread(&CallbackThreadMain, context);
}

bool QorZELTCamera_p::callbackThreadStopping() const noexcept {
    const CallbackThreadContext* running = tRunningContext;
    return running != nullptr && running->cameraPrivate == this &&
           running->stop.load(std::memory_order_acquire);
}

void QorZELTCamera_p::requestCallbackThreadStop() noexcept {
    std::lock_guard lock(frameMutex);
    if (callbackThread) callbackThread->stop.store(true, std::memory_order_release);
}

void QorZELTCamera_p::joinCallbackThread() noexcept {
    const std::thread::id self = std::this_thread::get_id();
    std::thread worker;
    std::thread retired;
    std::unique_ptr<CallbackThreadContext> retiredContext;
    {
        std::lock_guard lock(callbackWorkerMutex);
        // The calling thread cannot join itself; it ends by itself once its callback returns.
        if (callbackWorker.joinable() && callbackWorker.get_id() != self) {
            worker = std::move(callbackWorker);
        }
        if (retiredCallbackWorker.joinable() && retiredCallbackWorker.get_id() != self) {
            retired = std::move(retiredCallbackWorker);
            retiredContext = std::move(retiredCallbackThread);
        }
    }
    // A join lasts at most as long as the callback the thread is in.
    if (worker.joinable()) worker.join();
    if (retired.joinable()) retired.join();
}

QOR_Result QorZELTCamera_p::startCallbackThread() noexcept {
    std::int32_t registeredKinds = 0;
    for (std::uint32_t kind = 0; kind < qorzelt::kCallbackSlotCount; ++kind) {
        if (isCallbackRegistered(kind)) ++registeredKinds;
    }
    callbackCount = registeredKinds;
    if (registeredKinds == 0) return QOR_SUCCESS;

    try {
        joinCallbackThread();
        // Still there after the join: the run that ends is the calling thread's own (a start
        // from inside its callback). It keeps its context until a later join.
        bool retireCaller = false;
        {
            std::lock_guard lock(callbackWorkerMutex);
            if (callbackWorker.joinable()) {
                if (retiredCallbackWorker.joinable()) {
                    QOR_OP_ERROR("callback thread start failed: an earlier thread still runs");
                    return QOR_FAILED;
                }
                retiredCallbackWorker = std::move(callbackWorker);
                retireCaller = true;
            }
        }

        auto fresh = std::make_unique<CallbackThreadContext>(owner, this);
        fresh->status.portCount = stationOnePortCount(*this);
        CallbackThreadContext* const context = fresh.get();
        std::unique_ptr<CallbackThreadContext> previous;
        {
            std::lock_guard lock(frameMutex);
            previous = std::move(callbackThread);
            callbackThread = std::move(fresh);
        }
        if (retireCaller) {
            if (previous) previous->stop.store(true, std::memory_order_release);
            std::lock_guard lock(callbackWorkerMutex);
            retiredCallbackThread = std::move(previous);
        }
        // Otherwise the previous context's thread has been joined and it goes here.
        previous.reset();

        // Launched and stored under the lock: the new thread may stop and start again from its
        // first callback, and must then find itself as the worker, never a context without
        // its thread (which a start would take for joined and free under it).
        std::lock_guard lock(callbackWorkerMutex);
        callbackWorker = launchCallbackThread(context);
        return QOR_SUCCESS;
    } catch (const std::exception& error) {
        QOR_OP_ERROR("callback thread start failed: {}", error.what());
    } catch (...) {
        QOR_OP_ERROR("callback thread start failed: unknown exception");
    }
    return QOR_FAILED;
}
