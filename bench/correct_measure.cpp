// The software corrections' measurement: one row-major pass that gathers every column's 64-bit
// sum and minimum over a captured buffer (w x rows bytes), then every block measured from them,
// against a memcpy of the same bytes in the same run. Reports, never gates.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "processing/qor_zelt_correct.h"

namespace {

constexpr std::int32_t kWidth = 7380;  // one 36-channel station at 300 dpi

// A correction whose update does nothing: only the measurement is timed.
class MeasureOnly : public PixelCorrect {
public:
    bool updateValue() override { return true; }
};

void fillBuffer(BaseCorrect& c) {
    std::uint8_t* b = c.frameBuffer.get();
    for (std::size_t i = 0; i < std::size_t{c.w} * c.h; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
}

void BM_ColumnMeasurement(benchmark::State& state) {
    MeasureOnly correct;
    const auto rows = static_cast<std::int32_t>(state.range(0));
    correct._init(nullptr, kWidth, rows, 1, 0, kWidth - 1);
    fillBuffer(correct);
    correct.blockCount = kWidth;
    correct.blockWidth = 1;
    correct.darkPhase = true;
    const std::size_t bytes = std::size_t{correct.w} * correct.h;
    auto target = std::make_unique<std::uint8_t[]>(bytes);
    double measureNs = 0.0;
    double copyNs = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        correct.measureColumns();
        for (std::int32_t i = 0; i < correct.blockCount; ++i) {
            double v = 0.0;
            const auto x = static_cast<std::uint32_t>(i);
            (void)correct.measureValue({x, 0, x + 1, correct.h}, v, i);
            benchmark::DoNotOptimize(v);
        }
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(target.get(), correct.frameBuffer.get(), bytes);
        benchmark::DoNotOptimize(target.get());
        auto t2 = std::chrono::steady_clock::now();
        measureNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["measure_vs_memcpy"] = copyNs > 0.0 ? measureNs / copyNs : 0.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    correct.releaseBuffer();
}

BENCHMARK(BM_ColumnMeasurement)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
