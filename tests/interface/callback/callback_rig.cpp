#include "interface/callback/callback_rig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "driver/qor_board.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"
#include "qorzelt_sim/station.h"

namespace qorzelt::test {

// The camera class holds nothing but the pointer to its private object; a standard-layout
// class shares its address with its first field.
static_assert(std::is_standard_layout_v<QorZELTCamera>);
static_assert(sizeof(QorZELTCamera) == sizeof(QorZELTCamera_p*));

QorZELTCamera_p& privateOf(QorZELTCamera& camera) {
    return **reinterpret_cast<QorZELTCamera_p**>(&camera);
}

bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

HangGuard::HangGuard(const char* what) : what_(what) {
    watcher_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, kWatchdog, [this] { return finished_; })) {
            std::fprintf(stderr, "hang: %s did not return within %lld s\n", what_,
                         static_cast<long long>(kWatchdog.count()));
            std::abort();
        }
    });
}

HangGuard::~HangGuard() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    watcher_.join();
}

// ---- CallbackRecorder ------------------------------------------------------------------------

template <std::uint32_t Kind>
void CallbackRecorder::record(QorZELTCamera* camera, CallbackStatus* status,
                              QorZELT_Buffer* buffer, void* user) {
    auto* self = static_cast<CallbackRecorder*>(user);
    self->add(Kind, *camera, *status, *buffer, user);
}

QorZELTImageCallback CallbackRecorder::callbackOf(std::uint32_t kind) {
    static constexpr std::array<QorZELTImageCallback, 5> kCallbacks = {
        &record<0>, &record<1>, &record<2>, &record<3>, &record<4>};
    return kCallbacks.at(kind);
}

void CallbackRecorder::registerKinds(QorZELTCamera& camera,
                                     std::initializer_list<std::uint32_t> kinds) {
    for (const std::uint32_t kind : kinds) {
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
    event.thread = std::this_thread::get_id();
    event.user = user;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    changed_.notify_all();
    // A throwing action leaves the callback too (the thread under test must survive it).
    try {
        if (actions_.at(kind)) actions_.at(kind)(camera, event);
    } catch (...) {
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

bool CallbackRecorder::waitReturned(std::uint32_t kind, std::size_t wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWatchdog, [&] { return returned_.at(kind) >= wanted; });
}

bool CallbackRecorder::waitFor(std::uint32_t kind, std::size_t wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWatchdog, [&] {
        std::size_t n = 0;
        for (const CallbackEvent& e : events_) n += e.kind == kind ? 1 : 0;
        return n >= wanted;
    });
}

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

void CallbackCameraTest::SetUp() {
    SimNetworkTest::SetUp();
    qorzelt_sim::setStepMode(true);
    ASSERT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
    camera_ = std::make_unique<QorZELTCamera>();
}

void CallbackCameraTest::TearDown() {
    // Destruction stops and closes whatever the test left started or open.
    camera_.reset();
    QorZELTCamera::QorZELT_Terminate();
    SimNetworkTest::TearDown();
    qorzelt_sim::setStepMode(false);
}

qorzelt_sim::Device& CallbackCameraTest::openGigE(int stations, qorzelt_sim::DeviceConfig config) {
    config.stations = stations;
    device_ = &addDevice(config);
    for (int p = 1; p <= stations; ++p) {
        device_->station(p).registers().poke(kFpgaHeightRegister, kFrameRows - 1);
    }
    QorZELT_DeviceInfoList list{};
    EXPECT_EQ(QorZELTCamera::QorZELT_FindDevice(&list), QOR_SUCCESS);
    EXPECT_EQ(camera_->QorZELT_Cmd_Open(0), QOR_SUCCESS);
    return *device_;
}

qorzelt_sim::Device& CallbackCameraTest::openCameraLink(const char* model,
                                                        std::int32_t deviceType, int stations) {
    qorzelt_sim::DeviceConfig config;
    config.model = model;
    config.stations = stations;
    config.link = qorzelt_sim::Link::CameraLink;
    config.boardType = 3;
    config.firstBoardIndex = 4;
    for (int p = 1; p <= stations; ++p) config.serialPorts.push_back("COM" + std::to_string(40 + p));
    device_ = &addDevice(config);

    std::vector<CameraLinkStation> input;
    for (int p = 1; p <= stations; ++p) {
        qorzelt_sim::Station& s = device_->station(p);
        CameraLinkStation station;
        station.boardType = s.boardType();
        station.boardIndex = static_cast<std::int32_t>(s.boardIndex());
        station.station = p;
        const std::string port = qorzelt_sim::serialPeer(s).portText();
        std::memcpy(station.info.PortName, port.data(), port.size());
        input.push_back(station);
    }
    EXPECT_EQ(AddCameraLinkDevice(deviceType, input), QOR_SUCCESS);
    const auto index = static_cast<std::int32_t>(g_foundDevices.size() - 1);
    EXPECT_EQ(camera_->QorZELT_Cmd_Open(index), QOR_SUCCESS);
    return *device_;
}

void CallbackCameraTest::deliver(std::uint32_t frames) {
    const qorzelt_sim::DeliveryReport report = qorzelt_sim::deliver(*device_, frames);
    (void)report;
}

void CallbackCameraTest::deliverTaken(CallbackRecorder& recorder, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t taken = recorder.count(QOR_CALLBACK_FRAME);
        deliver(1);
        ASSERT_TRUE(recorder.waitReturned(QOR_CALLBACK_FRAME, taken + 1))
            << "the FRAME callback of frame " << taken + 1 << " never returned";
    }
}

}  // namespace qorzelt::test
