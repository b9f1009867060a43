/*
 * Records image callbacks as they arrive and drives simulated devices that cause them. Each
 * registered callback enters through a static function for its kind, which stores an event, runs
 * an optional action and then counts the callback as returned. Tests wait on those two stages
 * separately, through one mutex and one condition variable shared with the callback thread. The
 * camera fixture must open a device first, because delivery uses the device remembered by the
 * open.
 */
#include "interface/callback/callback_rig.h"

#include "qorzelt_sim/frame_delivery.h"

namespace qorzelt::test {

// ---- CallbackRecorder ------------------------------------------------------------------------

template <std::uint32_t Kind>
void CallbackRecorder::record(QorZELTCamera* camera, CallbackStatus* status,
                              QorZELT_Buffer* buffer, void* user) {
    // The kind is fixed by the template argument, since the callback's parameters do not carry it.
    // The pointers are dereferenced unchecked, so all must be non-null.
    auto* self = static_cast<CallbackRecorder*>(user);
    self->add(Kind, *camera, *status, *buffer, user);
}

// Kinds 0 to 4 have an entry; at() throws std::out_of_range for a larger one.
QorZELTImageCallback CallbackRecorder::callbackOf(std::uint32_t kind) {
    static constexpr std::array<QorZELTImageCallback, 5> kCallbacks = {
        &record<0>, &record<1>, &record<2>, &record<3>, &record<4>};
    return kCallbacks.at(kind);
}

void CallbackRecorder::registerKinds(QorZELTCamera& camera,
                                     std::initializer_list<std::uint32_t> kinds) {
    for (const std::uint32_t kind : kinds) {
        // The recorder itself is the user pointer, so it must outlive the registration. A failed
        // registration is reported and the remaining kinds are still tried.
        EXPECT_EQ(camera.QorZELT_RegisterCallback(kind, callbackOf(kind), this), QOR_SUCCESS)
            << "kind " << kind;
    }
}

void CallbackRecorder::add(std::uint32_t kind, QorZELTCamera& camera,
                           const CallbackStatus& status, const QorZELT_Buffer& buffer,
                           void* user) {
    CallbackEvent event;
    event.kind = kind;
    event.status = status;
    event.frameNumber = buffer.FrameNumber;
    event.buffer = buffer;
    event.thread = std::this_thread::get_id();
    event.user = user;
    {
        // The lock ends before the notification and the action, so an action can call events() or
        // count() on this recorder.
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    changed_.notify_all();
    // A throwing action leaves the callback too (the thread under test must survive it).
    try {
        // actions_ is read without the lock and must not change while callbacks can run.
        if (actions_.at(kind)) actions_.at(kind)(camera, event);
    } catch (...) {
        // Counted before rethrowing, so waitReturned() also sees callbacks that ended by an
        // exception.
        markReturned(kind);
        throw;
    }
    markReturned(kind);
}

void CallbackRecorder::markReturned(std::uint32_t kind) {
    {
        std::lock_guard lock(mutex_);
        ++returned_.at(kind);
    }
    changed_.notify_all();
}

// The total counts from the start, not from this call; false means the watchdog time ran out
// first.
bool CallbackRecorder::waitReturned(std::uint32_t kind, std::size_t wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWatchdog, [&] { return returned_.at(kind) >= wanted; });
}

// Satisfied once the events are stored, while the action of the last one may still be running; use
// waitReturned() when it must have finished.
bool CallbackRecorder::waitFor(std::uint32_t kind, std::size_t wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWatchdog, [&] {
        std::size_t n = 0;
        for (const CallbackEvent& e : events_) n += e.kind == kind ? 1 : 0;
        return n >= wanted;
    });
}

// Returns a copy, so callers can iterate while new events arrive.
std::vector<CallbackEvent> CallbackRecorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::uint32_t> CallbackRecorder::kinds() const {
    std::vector<std::uint32_t> out;
    for (const CallbackEvent& e : events()) out.push_back(e.kind);
    return out;
}

std::size_t CallbackRecorder::count(std::uint32_t kind) const {
    std::size_t n = 0;
    for (const CallbackEvent& e : events()) n += e.kind == kind ? 1 : 0;
    return n;
}

// ---- CallbackCameraTest ----------------------------------------------------------------------

qorzelt_sim::Device& CallbackCameraTest::openGigE(int stations, qorzelt_sim::DeviceConfig config) {
    // Overrides whatever station count the passed configuration held.
    config.stations = stations;
    device_ = &addDevice(config);
    setFrameRows(*device_, kFrameRows);
    openFound();
    return *device_;
}

qorzelt_sim::Device& CallbackCameraTest::openGigE(QorZELTCamera& owned, int stations,
                                                  qorzelt_sim::DeviceConfig config) {
    config.stations = stations;
    device_ = &addDevice(config);
    setFrameRows(*device_, kFrameRows);
    openFound(owned);
    return *device_;
}

qorzelt_sim::Device& CallbackCameraTest::openCameraLink(const char* model,
                                                        std::int32_t deviceType, int stations) {
    device_ = &addDevice(cameraLinkDevice(model, stations, 41));
    // Stays -1 if registration does not set it, and the open is still attempted because EXPECT
    // does not stop the function.
    std::int32_t index = -1;
    EXPECT_EQ(registerCameraLink(*device_, deviceType, index), QOR_SUCCESS);
    EXPECT_EQ(camera().QorZELT_Cmd_Open(index), QOR_SUCCESS);
    return *device_;
}

void CallbackCameraTest::deliver(std::uint32_t frames) {
    const qorzelt_sim::DeliveryReport report = qorzelt_sim::deliver(*device_, frames);
    (void)report;
}

void CallbackCameraTest::deliverTaken(CallbackRecorder& recorder, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        // With three callbacks recorded so far, this waits until four have returned, so frames go
        // out one at a time.
        const std::size_t taken = recorder.count(QOR_CALLBACK_FRAME);
        deliver(1);
        ASSERT_TRUE(recorder.waitReturned(QOR_CALLBACK_FRAME, taken + 1))
            << "the FRAME callback of frame " << taken + 1 << " never returned";
    }
}

}  // namespace qorzelt::test
