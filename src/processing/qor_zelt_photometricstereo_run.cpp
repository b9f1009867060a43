// The fusion runs of the photometric-stereo object, called by image acquisition under the
// camera's frame mutex, once per composite frame while fusion is on.
//
// In the order a run takes: the light images are wrapped in place as input headers of the
// current slot (no copy); under `mutex` the run checks that its tool still exists (a tool
// switch may have come between the caller's choice and the run), hands the three inputs over
// and runs the library, timed on the clock facility; outside the lock the processor run turns
// result 9 into the 8-bit result 8, and the slot's results are handed out. Nothing allocates
// once the slot's images have their sizes. A refused input or a missing tool ends the run
// with 0 and leaves the outputs, the run time and the slot ring as they were.
#include <algorithm>
#include <cstddef>

#include "base/qor_zelt_clock.h"
#include "base/qor_zelt_log.h"
#include "processing/qor_zelt_photometricstereo.h"

namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
// Result 9 (16-bit) to result 8 (8-bit): 65535 becomes 255.
constexpr double kSixteenToEightBits = 1.0 / 257.0;

}  // namespace

void qor_zelt_photometricstereo::wrapInputs(std::size_t s, std::uint8_t* frame,
                                            std::int32_t lights, std::int32_t rows,
                                            std::int32_t cols, std::int32_t remainder) {
    auto& inputs = inputSlots[s];
    const auto bytesPerImage = static_cast<std::ptrdiff_t>(rows) * cols;
    for (std::int32_t k = 0; k < lights && k < static_cast<std::int32_t>(inputs.size()); ++k) {
        std::uint8_t* start =
            frame + k * bytesPerImage + static_cast<std::ptrdiff_t>(cols) * std::min(k, remainder);
        inputs[static_cast<std::size_t>(k)] =
            cv::Mat(rows, cols, CV_8UC1, start, static_cast<std::size_t>(cols));
    }
    // Two lights: the first image is the third input too, so the tool always takes three.
    if (lights == 2) inputs[2] = inputs[0];
}

template <typename SetImage, typename Run>
bool qor_zelt_photometricstereo::runTool(std::size_t s, bool qor_zelt_photometricstereo::*created,
                                         void* qor_zelt_photometricstereo::*tool,
                                         SetImage setImage, Run run, std::int64_t& runTimeMs) {
    std::int64_t t0 = 0;
    {
        std::lock_guard lock(mutex);
        if (!(this->*created)) return false;
        void* handle = this->*tool;
        for (std::size_t k = 0; k < qorzelt::kFusionInputs; ++k) {
            if (setImage(handle, inputSlots[s][k]) == 0) {
                QOR_OP_ERROR("set image {} error!", k);
                return false;
            }
        }
        t0 = qorzelt::nowNs();
        run(handle, outputSlots[s]);
    }
    runTimeMs = (qorzelt::nowNs() - t0) / kNanosecondsPerMillisecond;
    return true;
}

void qor_zelt_photometricstereo::handOut(std::size_t s, cv::Mat** outputs) {
    for (std::size_t i = 0; i < qorzelt::kFusionOutputs; ++i) outputs[i] = &outputSlots[s][i];
    slotIndex = (slotIndex + 1) % slotCount;
}

int qor_zelt_photometricstereo::testTopoLuxUncalibration_CPU(
    std::uint8_t* frame, std::int32_t lights, std::int32_t rows, std::int32_t cols,
    std::int32_t remainder, cv::Mat** outputs, std::int64_t& runTimeMs) {
    const auto s = static_cast<std::size_t>(slotIndex);
    wrapInputs(s, frame, lights, rows, cols, remainder);
    // The options are read under the mutex, with the run they choose.
    const auto run = [this](void* tool, Results& r) {
        if (runCali) {
            RunTopoLuxUnCalibration_CPU_cali(tool, r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                                             r[8]);
        } else if (runPartRows) {
            RunTopoLuxUnCalibration_CPU_partrows_uncali(tool, r[0], r[1], r[2], r[3], r[4], r[5],
                                                        r[6], r[8], partRowsArg);
        } else if (runPartCols) {
            RunTopoLuxUnCalibration_CPU_partcols_uncali(tool, r[0], r[1], r[2], r[3], r[4], r[5],
                                                        r[6], r[8], partColsArg);
        } else {
            RunTopoLuxUnCalibration_CPU_uncali(tool, r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                                               r[8]);
        }
    };
    if (!runTool(s, &qor_zelt_photometricstereo::cpuToolCreated,
                 &qor_zelt_photometricstereo::cpuTool, SetTopoLuxUnCalibrationToolImage_CPU, run,
                 runTimeMs)) {
        return 0;
    }
    // Same size and type as the last run: no allocation.
    Results& r = outputSlots[s];
    r[8].convertTo(r[7], CV_8U, kSixteenToEightBits, 0.0);
    handOut(s, outputs);
    return 1;
}

int qor_zelt_photometricstereo::testTopoLuxUncalibration_CUDA(
    std::uint8_t* frame, std::int32_t lights, std::int32_t rows, std::int32_t cols,
    std::int32_t remainder, cv::Mat** outputs, std::int64_t& runTimeMs) {
    const auto s = static_cast<std::size_t>(slotIndex);
    wrapInputs(s, frame, lights, rows, cols, remainder);
    const auto run = [](void* tool, Results& r) {
        RunTopoLuxUnCalibration_CUDA(tool, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[8]);
    };
    if (!runTool(s, &qor_zelt_photometricstereo::cudaToolCreated,
                 &qor_zelt_photometricstereo::cudaTool, SetTopoLuxUnCalibrationToolImage_CUDA, run,
                 runTimeMs)) {
        return 0;
    }
    // No 8-bit result on the graphics card: the eighth output is the slot's empty image (one
    // left by a processor run before a tool switch is freed once, not per frame).
    outputSlots[s][7].release();
    handOut(s, outputs);
    return 1;
}
