// The library's frame path on a simulated device of 1 to 4 stations, with metadata off and on
// and interleave off and on (LED trigger mode 7 with multi-trigger), fed with pre-built frames
// in step mode. Each figure is reported with its baseline, measured in the same run, and their
// ratio; nothing is gated.
//
//   BM_FrameHandler     time in the frame-ready handler per station frame, against copying the
//                       same bytes row by row into the same ring of slots, on one thread and on
//                       one thread per station at once (as the boards' threads run the handlers)
//   BM_FramesPerSecond  composite frames per second through the handlers and QorZELT_AcquireImage
//                       (seam blending included), against one memcpy of the composite's bytes,
//                       the stations' rows copied row by row, and those rows copied on one
//                       thread per station; beside it the simulation's own part of a frame
//                       (delivery_ns, the same deliveries with the handlers skipped) and the
//                       library's rest
//   (with segmented 1: the same on a segmented 1800-dpi model of 1 or 2 stations, through the
//   segment handler and, for frames per second, the sensor stitch)
//   BM_HandOverLatency  from the last station's hand-over to QorZELT_AcquireImage's return,
//                       median and p99, against a bare mutex and condition-variable hand-off
//                       between two threads whose waiter sat idle as long (waiter_idle_ns) as
//                       the acquisition did
//   BM_FreeRunFrames    composite frames per second with the boards running free while the
//                       benchmark thread acquires, against the same baselines
//   BM_FusedFrames      composite frames per second with the photometric-stereo fusion on and
//                       off (LED trigger mode 3, two light images), against one memcpy of the
//                       composite's bytes; the fusion's own run time per frame beside it
//
// The benchmark works in a temporary folder of its own, since the library writes its logs and
// board configuration files relative to the working directory.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/qor_zelt_hw_driver.h"
#include "frame_path_probe.h"
#include "frame_path_rig.h"
#include "qorzelt_sim/frame_delivery.h"

namespace qorzelt_bench {
namespace {

// Frames per delivery while the handlers are timed: well inside the ring of ten slots.
constexpr std::uint32_t kHandlerBatch = 4;
// Before each latency sample the producer lets the consumer settle into its wait.
constexpr std::chrono::microseconds kConsumerSettle{100};
// Bounds every wait of a latency sample; a frame path that stalls ends the run with an error.
constexpr std::chrono::seconds kSampleLimit{10};
constexpr std::size_t kMostSamples = 1 << 20;
// LED trigger mode 3 deals the rows into two light images: 256 rows give two of 128.
constexpr std::int32_t kTwoLightMode = 3;
constexpr std::uint32_t kSettingTimeoutMs = 100;

// One rig at a time, kept across benchmark runs of the same station count (opening costs more
// than a run of the smoke test).
std::unique_ptr<FramePathRig> g_rig;

FramePathRig* rigFor(benchmark::State& state) {
    const int stations = static_cast<int>(state.range(2));
    const bool segmented = state.range(3) != 0;
    if (!g_rig || g_rig->stationCount() != stations || g_rig->segmented() != segmented ||
        !g_rig->error().empty()) {
        g_rig.reset();
        g_rig = std::make_unique<FramePathRig>(stations, segmented);
    }
    if (!g_rig->error().empty()) {
        state.SkipWithError(g_rig->error().c_str());
        return nullptr;
    }
    return g_rig.get();
}

// Configures and starts the rig for the run's metadata and interleave arguments.
FramePathRig* startedRig(benchmark::State& state, bool relayWakeUps = false) {
    FramePathRig* rig = rigFor(state);
    if (rig == nullptr) return nullptr;
    if (!rig->configure(state.range(0) != 0, state.range(1) != 0, relayWakeUps) ||
        !rig->start()) {
        state.SkipWithError(rig->error().c_str());
        if (rig->started()) rig->stop();
        return nullptr;
    }
    return rig;
}

// The frames of a frames-per-second run: one per iteration, at least one.
std::uint32_t frameCountOf(const benchmark::State& state) {
    return static_cast<std::uint32_t>(std::max<std::int64_t>(state.iterations(), 1));
}

double elapsedNs(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - from)
        .count();
}

void BM_FrameHandler(benchmark::State& state) {
    FramePathRig* rig = startedRig(state);
    if (rig == nullptr) return;
    bool delivered = rig->deliver(kHandlerBatch);  // every buffer holds its picture from here
    resetProbes();
    for (auto _ : state) {
        if (!delivered) break;
        delivered = rig->deliver(kHandlerBatch);
    }
    const std::uint64_t calls = rig->handlerCalls();
    const auto handlerNs = static_cast<double>(rig->handlerNs());
    rig->stop();
    const auto stations = static_cast<std::uint64_t>(rig->stationCount());
    const std::uint64_t frames = static_cast<std::uint64_t>(state.iterations()) * kHandlerBatch;
    if (!delivered || calls != frames * stations || calls == 0) {
        state.SkipWithError("frames went missing");
        return;
    }
    const auto copies = static_cast<std::uint32_t>(std::max<std::uint64_t>(frames, 8));
    const auto copyStart = std::chrono::steady_clock::now();
    const std::int64_t frameBytes = rig->copyStationFrames(copies);
    const double copyNs = elapsedNs(copyStart) / static_cast<double>(copies * stations);
    if (frameBytes <= 0) {
        state.SkipWithError("no ring to copy into");
        return;
    }
    // The stations' handlers run at the same time on their boards' threads and share the
    // memory's bandwidth: the same copies, one thread per station at once, give what a station's
    // frame costs when they all copy.
    const auto parallelStart = std::chrono::steady_clock::now();
    const std::int64_t parallelBytes = rig->copyStationFramesInParallel(copies);
    const double parallelNs = elapsedNs(parallelStart) / static_cast<double>(copies);
    const double perFrameNs = handlerNs / static_cast<double>(calls);
    state.SetBytesProcessed(static_cast<std::int64_t>(frames) * frameBytes);
    state.counters["handler_ns"] = perFrameNs;
    state.counters["memcpy_ns"] = copyNs;
    state.counters["ratio_to_memcpy"] = perFrameNs / copyNs;
    if (parallelBytes > 0) {
        state.counters["parallel_memcpy_ns"] = parallelNs;
        state.counters["ratio_to_parallel_memcpy"] = perFrameNs / parallelNs;
    }
}

// What the simulated boards and the step delivery cost per frame, without the library: `frames`
// single-frame deliveries with the handlers skipped, as the frames-per-second loops deliver them.
// Negative when a delivery failed.
double deliveryOnlyNs(FramePathRig& rig, std::uint32_t frames) {
    skipHandlers(true);
    bool delivered = true;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t f = 0; f < frames && delivered; ++f) delivered = rig.deliver(1);
    const double ns = elapsedNs(start);
    skipHandlers(false);
    return delivered ? ns / static_cast<double>(std::max<std::uint32_t>(frames, 1)) : -1.0;
}

// The frames-per-second counters of a loop of loopNs over the run's frames, against copying
// the composite's bytes as often (at least 8 times) in the same run. deliveryNs is the
// simulation's own part of a frame (deliveryOnlyNs); the rest is the library's, reported beside
// the whole. false (and the run marked) when there is no ring to copy into.
bool reportAgainstMemcpy(benchmark::State& state, FramePathRig& rig, double loopNs,
                         double deliveryNs) {
    const std::uint32_t frames = frameCountOf(state);
    const auto copies = std::max<std::uint32_t>(frames, 8);
    const auto copyStart = std::chrono::steady_clock::now();
    const std::int64_t compositeBytes = rig.copyComposites(copies);
    const double copyNs = elapsedNs(copyStart) / static_cast<double>(copies);
    if (compositeBytes <= 0) {
        state.SkipWithError("no ring to copy into");
        return false;
    }
    // The stations' rows copied row by row into their columns, as the handlers must (the rows
    // carry trailers and land a composite stride apart): the copy the frame path cannot avoid,
    // which a single memcpy of the composite does not have to make.
    const auto rowStart = std::chrono::steady_clock::now();
    const std::int64_t rowBytes = rig.copyStationFrames(copies);
    const double rowCopyNs = elapsedNs(rowStart) / static_cast<double>(copies);
    const auto parallelStart = std::chrono::steady_clock::now();
    const std::int64_t parallelBytes = rig.copyStationFramesInParallel(copies);
    const double parallelNs = elapsedNs(parallelStart) / static_cast<double>(copies);
    const double frameNs = loopNs / static_cast<double>(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(frames) * compositeBytes);
    state.counters["frames_per_s"] = 1e9 / frameNs;
    state.counters["frame_ns"] = frameNs;
    state.counters["memcpy_ns"] = copyNs;
    state.counters["ratio_to_memcpy"] = frameNs / copyNs;
    if (rowBytes > 0) {
        state.counters["row_copy_ns"] = rowCopyNs;
        state.counters["ratio_to_row_copy"] = frameNs / rowCopyNs;
    }
    // One thread per station copying its own rows, the same bytes: what the machine does in
    // parallel (threads started inside the timed part; their start is small against the frames).
    if (parallelBytes > 0) {
        state.counters["parallel_memcpy_ns"] = parallelNs;
        state.counters["ratio_to_parallel_memcpy"] = frameNs / parallelNs;
    }
    if (deliveryNs >= 0.0) {
        state.counters["delivery_ns"] = deliveryNs;
        state.counters["library_ns"] = frameNs - deliveryNs;
        state.counters["library_ratio_to_memcpy"] = (frameNs - deliveryNs) / copyNs;
    }
    return true;
}

void BM_FramesPerSecond(benchmark::State& state) {
    FramePathRig* rig = startedRig(state);
    if (rig == nullptr) return;
    QorZELT_Buffer buffer{};
    bool ok = rig->deliver(1) && rig->camera().QorZELT_AcquireImage(&buffer) == QOR_SUCCESS;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!ok) break;
        ok = rig->deliver(1) && rig->camera().QorZELT_AcquireImage(&buffer) == QOR_SUCCESS;
    }
    const double loopNs = elapsedNs(start);
    const double deliveryNs = ok ? deliveryOnlyNs(*rig, frameCountOf(state)) : -1.0;
    rig->stop();
    if (!ok) {
        state.SkipWithError("a frame was not delivered or not acquired");
        return;
    }
    reportAgainstMemcpy(state, *rig, loopNs, deliveryNs);
}

// A producer thread that runs one job per request from the consumer (the benchmark thread) and
// reports its end. Every wait is bounded by kSampleLimit.
class Producer {
public:
    template <typename Job>
    explicit Producer(Job job) : thread_([this, job] { run(job); }) {}
    ~Producer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    void request() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
            finished_ = false;
        }
        changed_.notify_all();
    }
    // Waits until the requested job has run; false when it did not within the limit.
    bool awaitFinished() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kSampleLimit, [this] { return finished_; });
    }

private:
    template <typename Job>
    void run(Job job) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return requested_ || quit_; });  // quit ends it
            if (quit_) return;
            requested_ = false;
            lock.unlock();
            job();
            lock.lock();
            finished_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool requested_ = false;
    bool finished_ = false;
    bool quit_ = false;
    std::thread thread_;  // last: starts once the state above exists
};

struct Spread {
    double median = 0.0;
    double p99 = 0.0;
};

Spread spreadOf(std::vector<std::int64_t> samples) {
    Spread spread;
    if (samples.empty()) return spread;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1));
        return static_cast<double>(samples[index]);
    };
    spread.median = at(0.5);
    spread.p99 = at(0.99);
    return spread;
}

// The baseline: the producer sets a flag under a mutex and notifies; the consumer waits for it.
// Each sample is the time from just before the producer's notify to the consumer's return from
// its wait. The producer first lets the consumer wait `idle`: how long a waiter sat idle changes
// how long the machine takes to wake it, so the baseline idles as long as the library's waiter.
std::vector<std::int64_t> bareHandOvers(std::size_t count, std::chrono::nanoseconds idle) {
    std::mutex mutex;
    std::condition_variable ready;
    bool flag = false;
    std::int64_t handedOverAt = 0;
    std::vector<std::int64_t> samples;
    samples.reserve(count);
    Producer producer([&] {
        std::this_thread::sleep_for(idle);
        {
            std::lock_guard<std::mutex> lock(mutex);
            flag = true;
            handedOverAt = nowNs();
        }
        ready.notify_all();
    });
    for (std::size_t i = 0; i < count; ++i) {
        producer.request();
        std::int64_t returnedAt = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!ready.wait_for(lock, kSampleLimit, [&] { return flag; })) break;
            flag = false;
        }
        returnedAt = nowNs();
        if (!producer.awaitFinished()) break;
        std::lock_guard<std::mutex> lock(mutex);
        samples.push_back(returnedAt - handedOverAt);
    }
    return samples;
}

// The hand-over time is the moment the relay notifies the camera's condition for the last
// station of a frame (frame_path_probe.h), just after that station's own hand-over.
void BM_HandOverLatency(benchmark::State& state) {
    FramePathRig* rig = startedRig(state, true);
    if (rig == nullptr) return;
    std::vector<std::int64_t> samples;
    std::vector<std::int64_t> idles;  // how long the acquisition waited before each hand-over
    samples.reserve(std::min<std::size_t>(static_cast<std::size_t>(state.max_iterations),
                                          kMostSamples));
    idles.reserve(samples.capacity());
    std::atomic<bool> delivered{true};
    {
        // A frame that does not arrive would keep the acquisition waiting: the producer then
        // stops the camera, which releases it.
        Producer producer([&] {
            std::this_thread::sleep_for(kConsumerSettle);
            delivered = rig->deliver(1);
            if (!delivered) (void)rig->camera().QorZELT_Cmd_Stop();
        });
        QorZELT_Buffer buffer{};
        for (auto _ : state) {
            armRelay();
            const std::int64_t waitFrom = nowNs();
            producer.request();
            const QOR_Result result = rig->camera().QorZELT_AcquireImage(&buffer);
            const std::int64_t returnedAt = nowNs();
            if (!producer.awaitFinished() || result != QOR_SUCCESS || !delivered) {
                delivered = false;
                break;
            }
            if (samples.size() < kMostSamples) {
                samples.push_back(returnedAt - relayedWakeNs());
                idles.push_back(relayedWakeNs() - waitFrom);
            }
        }
    }
    rig->stop();
    if (!delivered || samples.empty()) {
        state.SkipWithError("a frame was not delivered or not acquired");
        return;
    }
    const Spread library = spreadOf(samples);
    const Spread idle = spreadOf(idles);
    const Spread bare = spreadOf(bareHandOvers(
        samples.size(), std::chrono::nanoseconds(static_cast<std::int64_t>(idle.median))));
    state.counters["waiter_idle_ns"] = idle.median;
    state.counters["median_ns"] = library.median;
    state.counters["p99_ns"] = library.p99;
    state.counters["bare_median_ns"] = bare.median;
    state.counters["bare_p99_ns"] = bare.p99;
    state.counters["median_ratio"] = bare.median > 0.0 ? library.median / bare.median : 0.0;
    state.counters["p99_ratio"] = bare.p99 > 0.0 ? library.p99 / bare.p99 : 0.0;
}

void frameArguments(benchmark::internal::Benchmark* bench) {
    // The first argument changes fastest: stations last, so a rig serves four runs in a row.
    bench->ArgsProduct({{0, 1}, {0, 1}, {1, 2, 3, 4}, {0}})
        ->ArgNames({"metadata", "interleave", "stations", "segmented"})
        ->UseRealTime();
}

// The segmented models: their handler, and their acquisition with the stitch on.
void segmentArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgsProduct({{0, 1}, {0, 1}, {1, 2}, {1}})
        ->ArgNames({"metadata", "interleave", "stations", "segmented"})
        ->UseRealTime();
}

// Acquisition of interleaved frames (two light images) with fusion off (0) or on (1): the same
// pre-built frames, the cost of the fusion run on top of the frame path.
void BM_FusedFrames(benchmark::State& state) {
    FramePathRig* rig = rigFor(state);
    if (rig == nullptr) return;
    const bool fused = state.range(0) != 0;
    if (!rig->configure(false, true)) {
        state.SkipWithError(rig->error().c_str());
        return;
    }
    std::int32_t width = 0;
    for (Operator* station : rig->stations()) {
        (void)station->Op_QorZELT_Set_LED_TriggerMode(kTwoLightMode, kSettingTimeoutMs);
        station->m_multiTrigger = true;
        width += station->GetDpiParam(Operator::kDpiStationWidth, -1);
    }
    // The fusion works on the width of all the model's stations unless the ROI says otherwise;
    // a rig of fewer stations than its model has narrows it to the stations it has.
    QorZELTCamera& camera = rig->camera();
    if (camera.QorZELT_Set_ROI_Rangle(0, width - 1, 0) != QOR_SUCCESS ||
        camera.QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0) != QOR_SUCCESS ||
        camera.QorZELT_Set_PMSFusion_Enable(fused ? QorZELT_Func_Enable : QorZELT_Func_Disable, 0) !=
            QOR_SUCCESS ||
        !rig->start()) {
        state.SkipWithError("fusion could not be set up");
        if (rig->started()) rig->stop();
        return;
    }
    QorZELT_Buffer buffer{};
    bool ok = rig->deliver(1) && rig->camera().QorZELT_AcquireImage(&buffer) == QOR_SUCCESS;
    std::int64_t fusionMs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!ok) break;
        ok = rig->deliver(1) && rig->camera().QorZELT_AcquireImage(&buffer) == QOR_SUCCESS &&
             buffer.FusionValid == fused;
        fusionMs += buffer.FusionTimeMs;
    }
    const double loopNs = elapsedNs(start);
    const double deliveryNs = ok ? deliveryOnlyNs(*rig, frameCountOf(state)) : -1.0;
    rig->stop();
    (void)camera.QorZELT_Set_PMSFusion_Enable(QorZELT_Func_Disable, 0);
    (void)camera.QorZELT_Set_ROI_Enable(QorZELT_Func_Disable, 0);
    if (!ok) {
        state.SkipWithError("a frame was not delivered, acquired or fused");
        return;
    }
    if (!reportAgainstMemcpy(state, *rig, loopNs, deliveryNs)) return;
    const std::uint32_t frames = frameCountOf(state);
    state.counters["fusion_ms_per_frame"] =
        static_cast<double>(fusionMs) / static_cast<double>(frames);
}

// A watchdog for loops that wait on frames the boards make on their own: when `progress` has not
// moved for kSampleLimit it stops the camera, which releases a waiting acquisition with a
// failure that ends the loop.
class StallGuard {
public:
    StallGuard(QorZELTCamera& camera, const std::atomic<std::uint64_t>& progress)
        : camera_(camera), progress_(progress), thread_([this] { watch(); }) {}
    ~StallGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    StallGuard(const StallGuard&) = delete;
    StallGuard& operator=(const StallGuard&) = delete;

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::uint64_t seen = progress_.load();
        while (!changed_.wait_for(lock, kSampleLimit, [this] { return done_; })) {
            const std::uint64_t now = progress_.load();
            if (now == seen) {
                (void)camera_.QorZELT_Cmd_Stop();
                return;
            }
            seen = now;
        }
    }

    QorZELTCamera& camera_;
    const std::atomic<std::uint64_t>& progress_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the state above exists
};

// The boards run free ("fast": a new frame as soon as the handler gave its buffer back) while
// the benchmark thread acquires: what a station sustains with the handlers and the acquisition
// overlapping as they do on a running camera, without the step delivery's two thread hand-offs
// per frame. handler_ns is the handlers' time per station frame meanwhile; frames_skipped counts
// composites the acquisition did not keep up with.
void BM_FreeRunFrames(benchmark::State& state) {
    FramePathRig* rig = rigFor(state);
    if (rig == nullptr) return;
    if (!rig->configure(state.range(0) != 0, state.range(1) != 0)) {
        state.SkipWithError(rig->error().c_str());
        return;
    }
    qorzelt_sim::setStepMode(false);
    if (!rig->start()) {
        state.SkipWithError(rig->error().c_str());
        if (rig->started()) rig->stop();
        qorzelt_sim::setStepMode(true);
        return;
    }
    resetProbes();
    QorZELT_Buffer buffer{};
    std::atomic<std::uint64_t> acquired{0};
    bool ok = true;
    std::uint64_t firstFrame = 0;
    std::uint64_t lastFrame = 0;
    double loopNs = 0.0;
    {
        const StallGuard guard(rig->camera(), acquired);
        ok = rig->camera().QorZELT_AcquireImage(&buffer) == QOR_SUCCESS;
        firstFrame = buffer.FrameNumber;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (!ok) break;
            ok = rig->camera().QorZELT_AcquireImage(&buffer) == QOR_SUCCESS;
            acquired.fetch_add(1, std::memory_order_relaxed);
        }
        loopNs = elapsedNs(start);
        lastFrame = buffer.FrameNumber;
    }
    const std::uint64_t calls = rig->handlerCalls();
    const auto handlerNs = static_cast<double>(rig->handlerNs());
    rig->stop();
    qorzelt_sim::setStepMode(true);
    if (!ok) {
        state.SkipWithError("the acquisition failed or the frames stopped");
        return;
    }
    if (!reportAgainstMemcpy(state, *rig, loopNs, -1.0)) return;
    if (calls > 0) state.counters["handler_ns"] = handlerNs / static_cast<double>(calls);
    const auto frames = static_cast<double>(frameCountOf(state));
    state.counters["frames_skipped"] =
        lastFrame > firstFrame ? static_cast<double>(lastFrame - firstFrame) - frames : 0.0;
}

void fusionArguments(benchmark::internal::Benchmark* bench) {
    // The rig reads its station count and model kind from arguments 2 and 3, as for the others.
    bench->ArgsProduct({{0, 1}, {0}, {1, 2}, {0}})
        ->ArgNames({"fusion", "", "stations", "segmented"})
        ->UseRealTime();
}

BENCHMARK(BM_FrameHandler)->Apply(frameArguments);
BENCHMARK(BM_FramesPerSecond)->Apply(frameArguments);
BENCHMARK(BM_HandOverLatency)->Apply(frameArguments);
BENCHMARK(BM_FreeRunFrames)->Apply(frameArguments);
BENCHMARK(BM_FrameHandler)->Apply(segmentArguments);
BENCHMARK(BM_FramesPerSecond)->Apply(segmentArguments);
BENCHMARK(BM_FusedFrames)->Apply(fusionArguments);

// A fresh temporary folder as the working directory for the run, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        const auto base = std::filesystem::temp_directory_path(error);
        if (error) return;
        std::string pattern = (base / "qorzelt_frame_path_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        previous_ = std::filesystem::current_path(error);
        std::filesystem::current_path(path_, error);
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        std::error_code error;
        std::filesystem::current_path(previous_, error);
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace
}  // namespace qorzelt_bench

int main(int argc, char** argv) {
    qorzelt_bench::ScratchFolder scratch;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qorzelt_bench::g_rig.reset();  // closes the camera before the scratch folder goes
    return 0;
}
