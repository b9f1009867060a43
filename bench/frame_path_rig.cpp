/*
 * Opens a simulated camera, feeds it frames on demand and can copy matching rows by hand, so
 * handler time can be set against plain copies. The constructor starts the camera once, because
 * the handlers registered by that start are how it finds the stations. From then on the order is
 * configure, start, deliver, stop; the copies belong between a stop and the next start and need
 * the sources that configure fills. The first failure stays in error_ and makes configure and
 * start refuse. Network, step mode and probe table are global, so two rigs must not overlap.
 */
#include "frame_path_rig.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include <benchmark/benchmark.h>

#include "driver/qor_zelt_frame_layout.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network.h"

namespace qorzelt_bench {
namespace {

constexpr std::uint32_t kSettingTimeoutMs = 1000;
constexpr std::int32_t kInterleavedLedMode = 7;  // three lights, rows dealt into three images
constexpr std::uint8_t kSourceByte = 0x5A;

// The segmented 1800-dpi models of one and two stations.
constexpr const char* kSegmentedModels[] = {"QOR-VRD-125-10GM-18L", "QOR-VRD-170-10GM-18L"};

// The default model when it has room for the stations, else the first mono model that does.
std::string modelWith(int stations, bool segmented) {
    if (segmented) return kSegmentedModels[stations > 1 ? 1 : 0];
    const auto fallback = std::string(qorzelt_sim::kDefaultModel);
    const auto preferred = qorzelt_sim::findModel(qorzelt_sim::kDefaultModel);
    if (preferred && preferred->maxStations() >= stations) return fallback;
    for (const auto& model : qorzelt_sim::builtInModels()) {
        if (!model.colour && model.maxStations() >= stations) return model.model;
    }
    // With no model large enough the default is still returned; the constructor compares the
    // stations it finds with the number asked for.
    return fallback;
}

}  // namespace

// Failures return early instead of throwing, so the destructor still runs. managerUp_, opened_ and
// started_ record how far the set-up came and select what has to be undone.
FramePathRig::FramePathRig(int stations, bool segmented)
    : stationCount_(stations), segmented_(segmented) {
    forgetProbes();
    qorzelt_sim::NetworkConfig config;
    config.delivery = qorzelt_sim::Delivery::Fast;
    qorzelt_sim::DeviceConfig device;
    device.model = modelWith(stations, segmented);
    device.stations = stations;
    config.devices.push_back(device);
    qorzelt_sim::setStepMode(true);
    qorzelt_sim::resetNetwork(config);
    device_ = &qorzelt_sim::network().device(0);

    if (QorZELTCamera::QorZELT_Initialize() != QOR_SUCCESS) {
        fail("QorZELT_Initialize failed");
        return;
    }
    managerUp_ = true;
    auto list = std::make_unique<QorZELT_DeviceInfoList>();
    if (QorZELTCamera::QorZELT_FindDevice(list.get()) != QOR_SUCCESS || list->Count < 1) {
        fail("QorZELT_FindDevice found no device");
        return;
    }
    camera_ = std::make_unique<QorZELTCamera>();
    const QOR_Result opened = camera_->QorZELT_Cmd_Open(0);
    if (opened != QOR_SUCCESS) {
        fail("QorZELT_Cmd_Open returned " + std::to_string(opened));
        return;
    }
    opened_ = true;

    // The first start registers the handlers: their contexts are the stations.
    if (!start()) return;
    const auto active = activeProbes();
    if (active.empty() || stationOf(*active.front()) == nullptr) {
        fail("no frame-ready handler was registered");
        return;
    }
    // private_ is borrowed from the camera, as are the station pointers below; none of them may be
    // used once camera_ is reset.
    private_ = stationOf(*active.front())->m_camera;
    for (const auto& station : private_->stations) {
        HandlerProbe* probe = probeOf(station->m_hBoard);
        // Each station must be the context of its own board's handler, or stations_[i] and
        // probes_[i] would describe different stations.
        if (probe == nullptr || stationOf(*probe) != station.get()) {
            fail("a station's frame-ready handler was not registered with it");
            return;
        }
        stations_.push_back(station.get());
        probes_.push_back(probe);
        // Noted before configure can change it, so that a later run without interleave can put the
        // station's own mode back.
        originalLedModes_.push_back(station->m_param.m_ledTriggerMode);
    }
    if (static_cast<int>(stations_.size()) != stations) {
        fail("the camera has " + std::to_string(stations_.size()) + " stations");
        return;
    }
    stop();
}

// The stop comes first because the relay may only change while no board grabs. The stations must
// let go of unobservedReady_, a member of this rig, before it is destroyed, and the camera goes
// before the manager and the simulated network under it.
FramePathRig::~FramePathRig() {
    if (started_) stop();
    for (Operator* station : stations_) station->m_frameReady = &private_->frameReady;
    relayWakeUps(nullptr, 0);
    if (opened_) (void)camera_->QorZELT_Cmd_Close();
    camera_.reset();
    if (managerUp_) (void)QorZELTCamera::QorZELT_Terminate();
    qorzelt_sim::setStepMode(false);
    qorzelt_sim::resetNetwork(qorzelt_sim::NetworkConfig{});
    forgetProbes();
}

// Keeps the first message, since later failures are often its consequences. Returns false so that
// callers can write `return fail(...)`.
bool FramePathRig::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
}

// A refusal part-way leaves the earlier stations with their new settings; error_ then blocks any
// further configure or start.
bool FramePathRig::configure(bool metadata, bool interleave, bool relay) {
    if (!error_.empty()) return false;
    if (started_) return fail("configure while started");
    for (Operator* station : stations_) {
        station->m_frameReady = relay ? &unobservedReady_ : &private_->frameReady;
    }
    relayWakeUps(relay ? &private_->frameReady : nullptr, stations_.size());
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        Operator& station = *stations_[i];
        const QOR_Result height =
            station.Op_QorZELT_Set_Img_TransHeight(kFrameHeight, kSettingTimeoutMs);
        if (height != QOR_SUCCESS) return fail("height refused: " + std::to_string(height));
        const std::int32_t mode = interleave ? kInterleavedLedMode : originalLedModes_[i];
        // The command is sent only on a change. After an interleaved run the mode is 7, so
        // configure with interleave off sends the original mode once, and a repeat sends nothing.
        if (station.m_param.m_ledTriggerMode != mode) {
            const QOR_Result led = station.Op_QorZELT_Set_LED_TriggerMode(mode, kSettingTimeoutMs);
            if (led != QOR_SUCCESS) return fail("LED trigger mode refused: " + std::to_string(led));
        }
        // The metadata state and the multi-trigger flag are cached station state that the
        // handlers and the acquisition read; their own commands belong to other families.
        station.m_multiTrigger = interleave;
        station.m_param.m_metaDataState = metadata ? 1 : 0;
    }
    sources_.resize(stations_.size());
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        // Sized after the height commands, from the values the stations now hold: a height of 256
        // and a row pitch of 7448 give 1906688 bytes.
        const auto bytes = static_cast<std::size_t>(stations_[i]->m_height) *
                           static_cast<std::size_t>(stations_[i]->m_rowPitch);
        sources_[i].assign(bytes, kSourceByte);
    }
    // The composite at the new height; the ring itself is sized again at the next start.
    const Operator& first = *stations_.front();
    // A negative stride is clamped to 0 below; cast to size_t unclamped, it would ask for an
    // enormous buffer.
    const std::int64_t stride = qorzelt::compositePlacementOf(*private_, first).stride;
    compositeSource_.assign(static_cast<std::size_t>(std::max<std::int64_t>(stride, 0)) *
                                static_cast<std::size_t>(first.m_height),
                            kSourceByte);
    return true;
}

bool FramePathRig::start() {
    if (!error_.empty()) return false;
    const QOR_Result result = camera_->QorZELT_Cmd_Start();
    started_ = true;  // a failed start may leave stations started: stop in any case
    if (result != QOR_SUCCESS) return fail("QorZELT_Cmd_Start returned " + std::to_string(result));
    return true;
}

// Does not look at error_, so a rig that has failed can still be stopped. started_ is cleared even
// when the stop is refused, which keeps the destructor from trying again.
bool FramePathRig::stop() {
    const QOR_Result result = camera_->QorZELT_Cmd_Stop();
    started_ = false;
    if (result != QOR_SUCCESS) return fail("QorZELT_Cmd_Stop returned " + std::to_string(result));
    return true;
}

bool FramePathRig::deliver(std::uint32_t frames) {
    const auto report = qorzelt_sim::deliver(*device_, frames);
    // framesOut adds up all stations: 16 frames on 3 stations must give 48. The cast makes the
    // product 64 bits wide.
    return report.framesOut == static_cast<std::uint64_t>(frames) * stations_.size();
}

std::uint64_t FramePathRig::handlerCalls() const {
    std::uint64_t calls = 0;
    for (const HandlerProbe* probe : probes_) calls += probe->calls.load();
    return calls;
}

// Adds up handlers that may overlap on their boards' threads, so the sum can exceed the elapsed
// time: three handlers of 2 ms each count as 6 ms even when they run together.
std::int64_t FramePathRig::handlerNs() const {
    std::int64_t total = 0;
    for (const HandlerProbe* probe : probes_) total += probe->totalNs.load();
    return total;
}

// Guards the copies' `f % slots` against zero and their m_buffers index against running past the
// end. With no stations all_of is true, so copyComposites also depends on compositeBytes returning
// 0.
bool FramePathRig::ringPresent() const {
    if (private_ == nullptr || !private_->imageBlock || private_->ringSlots <= 0) return false;
    return std::all_of(stations_.begin(), stations_.end(), [this](const Operator* station) {
        return station->m_buffers.size() >= static_cast<std::size_t>(private_->ringSlots);
    });
}

std::int64_t FramePathRig::compositeBytes() const {
    if (private_ == nullptr || stations_.empty()) return 0;
    const Operator& first = *stations_.front();
    const std::int64_t stride = qorzelt::compositePlacementOf(*private_, first).stride;
    const std::int64_t slotBytes =
        static_cast<std::int64_t>(stations_.size()) * private_->stationBytes;
    // Capped at the slot, which holds stationBytes for each station: with 2 stations of 1000
    // bytes, a stride of 10 and 256 rows, 2560 is cut to 2000.
    return std::min<std::int64_t>(stride * first.m_height, std::max<std::int64_t>(slotBytes, 0));
}

// Callers must have checked ringPresent() and the size of sources_. Frames cycle through the ring:
// with 4 slots, frame 5 goes to slot 1.
std::int64_t FramePathRig::copyStationRows(std::size_t s, std::uint32_t first,
                                           std::uint32_t frames) {
    const auto slots = static_cast<std::uint32_t>(private_->ringSlots);
    const std::int64_t slotBytes =
        static_cast<std::int64_t>(stations_.size()) * private_->stationBytes;
    const Operator& station = *stations_[s];
    const qorzelt::CompositePlacement at = qorzelt::compositePlacementOf(*private_, station);
    const std::uint8_t* source = sources_[s].data();
    std::int64_t frameBytes = 0;
    for (std::uint32_t f = first; f < first + frames; ++f) {
        std::uint8_t* slot = station.m_buffers[f % slots];
        for (std::int64_t row = 0; row < station.m_height; ++row) {
            // With a stride of 300 and a column of 100, row 2 lands at byte 700 of the slot.
            const std::int64_t to = row * at.stride + at.column;
            const std::int64_t from = row * station.m_rowPitch + at.sourceSkip;
            // Ends the frame at the first row that would pass the end of the slot or of the
            // source; the rows after it lie further on still.
            if (to + at.rowBytes > slotBytes ||
                from + at.rowBytes > station.m_height * station.m_rowPitch) {
                break;
            }
            std::memcpy(slot + to, source + from, static_cast<std::size_t>(at.rowBytes));
            if (f == first) frameBytes += at.rowBytes;
        }
        // Makes the compiler treat the slot as read, so that it cannot drop the copies.
        benchmark::DoNotOptimize(slot);
        benchmark::ClobberMemory();
    }
    return frameBytes;
}

std::int64_t FramePathRig::copyStationFrames(std::uint32_t frames) {
    if (!ringPresent() || sources_.size() != stations_.size()) return 0;
    std::int64_t frameBytes = 0;
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (std::size_t s = 0; s < stations_.size(); ++s) {
            // One frame per call, so all stations finish a frame before the next begins.
            const std::int64_t bytes = copyStationRows(s, f, 1);
            if (f == 0) frameBytes += bytes;
        }
    }
    return frameBytes;
}

std::int64_t FramePathRig::copyStationFramesInParallel(std::uint32_t frames) {
    if (!ringPresent() || sources_.size() != stations_.size()) return 0;
    std::vector<std::int64_t> bytes(stations_.size(), 0);
    std::vector<std::thread> copiers;
    for (std::size_t s = 0; s < stations_.size(); ++s) {
        // Each thread writes only its own element of bytes, which is sized beforehand, so no lock
        // is needed; the joins come before the sum. The threads do not wait for each other between
        // frames, and a caller's timing includes starting and joining them.
        copiers.emplace_back([this, &bytes, s, frames] { bytes[s] = copyStationRows(s, 0, frames); });
    }
    for (std::thread& copier : copiers) copier.join();
    std::int64_t frameBytes = 0;
    for (const std::int64_t b : bytes) frameBytes += b;
    return frameBytes;
}

std::int64_t FramePathRig::copyComposites(std::uint32_t frames) {
    const std::int64_t bytes = compositeBytes();
    if (!ringPresent() || bytes <= 0 || compositeSource_.size() < static_cast<std::size_t>(bytes)) {
        return 0;
    }
    const auto slots = static_cast<std::uint32_t>(private_->ringSlots);
    const Operator& first = *stations_.front();
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The first station's buffer pointer is taken as the start of the whole slot, and one
        // memcpy covers all stations.
        std::uint8_t* slot = first.m_buffers[f % slots];
        std::memcpy(slot, compositeSource_.data(), static_cast<std::size_t>(bytes));
        benchmark::DoNotOptimize(slot);
        benchmark::ClobberMemory();
    }
    return bytes;
}

}  // namespace qorzelt_bench
