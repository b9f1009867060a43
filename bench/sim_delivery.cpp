// The simulation's share of the frame path: a pre-built frame handed through a board's delivery
// thread to an empty frame-ready handler, in step mode, against memcpy of the same bytes in the
// same run. The library's own frame-path benchmark sits on top of this cost, so it must stay a
// small fraction of a copy of the frame.
//
// Frames are 256 rows (the ramp repeats every 256 lines), so each buffer's picture is made once
// and later frames only get their row trailers written, as in every run of the library.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "fgboard/fgboard.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"

namespace {

constexpr std::int64_t kHeight = 256;

void emptyHandler(FgHandle, void*) {}

// A network with one device of `stations` stations, every board grabbing with an empty
// handler; everything is closed again at the end of the scope.
class DeliveryRig {
public:
    explicit DeliveryRig(int stations) {
        qorzelt_sim::NetworkConfig config;
        config.delivery = qorzelt_sim::Delivery::Fast;
        qorzelt_sim::DeviceConfig device;
        device.stations = stations;
        config.devices.push_back(device);
        qorzelt_sim::resetNetwork(config);
        qorzelt_sim::setStepMode(true);
        device_ = &qorzelt_sim::network().device(0);
        for (int p = 1; p <= stations; ++p) {
            qorzelt_sim::Station& station = device_->station(p);
            const FgHandle board = FgOpenGVB(0, static_cast<std::int32_t>(station.boardIndex()), nullptr);
            FgSetInfo(board, FG_INFO_WIDTH, station.geometry().rowPitch);
            FgSetInfo(board, FG_INFO_HEIGHT, kHeight);
            FgSetInfo(board, FG_INFO_BUFFER_COUNT, 4);
            FgSetInfo(board, FG_INFO_AUTO_CLEAR, 1);
            FgRegisterCallback(board, FG_EVENT_FRAME_READY, emptyHandler, nullptr);
            FgStartGrab(board, 0);
            station.setCameraOutputting(true);
            boards_.push_back(board);
            frameBytes_ += static_cast<std::size_t>(kHeight) * station.geometry().rowPitch;
        }
    }
    ~DeliveryRig() {
        for (FgHandle board : boards_) FgClose(board);
        qorzelt_sim::setStepMode(false);
        qorzelt_sim::resetNetwork(qorzelt_sim::NetworkConfig{});
    }

    qorzelt_sim::Device& device() { return *device_; }
    std::size_t bytesPerDelivery() const { return frameBytes_; }

private:
    qorzelt_sim::Device* device_ = nullptr;
    std::vector<FgHandle> boards_;
    std::size_t frameBytes_ = 0;
};

// Nanoseconds one memcpy of `bytes` takes, averaged over `copies`.
double memcpyNanoseconds(std::size_t bytes, std::int64_t copies) {
    std::vector<std::uint8_t> from(bytes, 0x5A);
    std::vector<std::uint8_t> to(bytes);
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < copies; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(copies);
}

// Arguments: stations of the device, frames per deliver() call. A batch of 1 pays the hand-over
// to the board thread and back for every frame; larger batches show the board thread's own
// cost per frame. Times and the ratio are per frame (of every station).
void BM_SimDelivery(benchmark::State& state) {
    DeliveryRig rig(static_cast<int>(state.range(0)));
    const auto batch = static_cast<std::uint32_t>(state.range(1));
    qorzelt_sim::deliver(rig.device(), 4);  // every buffer holds its picture from here on
    std::uint64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        frames += qorzelt_sim::deliver(rig.device(), batch).framesOut;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto deliveries = static_cast<std::int64_t>(state.iterations()) * batch;
    if (frames != static_cast<std::uint64_t>(deliveries * state.range(0))) {
        state.SkipWithError("frames went missing");
        return;
    }
    const double deliveryNs =
        std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(deliveries);
    const double copyNs = memcpyNanoseconds(rig.bytesPerDelivery(), std::max<std::int64_t>(deliveries, 8));
    state.SetBytesProcessed(deliveries * static_cast<std::int64_t>(rig.bytesPerDelivery()));
    state.counters["frame_ns"] = deliveryNs;
    state.counters["memcpy_ns"] = copyNs;
    state.counters["ratio_to_memcpy"] = deliveryNs / copyNs;
}
BENCHMARK(BM_SimDelivery)
    ->ArgsProduct({{1, 3}, {1, 16}})
    ->ArgNames({"stations", "batch"})
    ->UseRealTime();

// The reference on its own: memcpy of one frame of the default model's first station.
void BM_MemcpyFrame(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(kHeight) * 7448 * static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> from(bytes, 0x5A);
    std::vector<std::uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFrame)->Arg(1)->Arg(3)->ArgName("stations");

}  // namespace

BENCHMARK_MAIN();
