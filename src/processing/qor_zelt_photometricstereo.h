#pragma once

// The photometric-stereo fusion object of an opened device: the tool of the active fusion
// library (processor, or graphics card), the parameter record the tool receives, the options
// that choose the processor run, a ring of five result slots and the lock that guards them.
//
// The record is handed to the tool by value and its layout is the tool's: 200 bytes, natural
// alignment, pinned below field by field.
//
// Threads and locks. Application threads set and read the parameters and switch the tool;
// image acquisition runs the fusion (application thread or callback thread) under the camera's
// frame mutex, which orders before `mutex`. `mutex` guards the record, the options, the tool
// handles and their created flags; it is never held across a create or destroy called from
// setParam. `switchMutex` is held by setParam for the whole of a switch (never by a run), so
// switches asked for on several threads at once take turns and leave one tool. The slots and
// slotIndex belong to image acquisition alone (one at a time, under the frame mutex).

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include <opencv2/core/mat.hpp>

#include "qorzelt/qorzelt_records.h"
#include "siblings/topolux_fusion.h"

static_assert(sizeof(FusionParamPair) == 16);
static_assert(offsetof(FusionParamPair, integer) == 8);
static_assert(sizeof(TopoLuxUnCalibrationToolParam) == 200);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, imageCount) == 0);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, width) == 4);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, linesPerImage) == 8);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, composedWidth) == 12);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, options) == 16);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, doubleParam) == 48);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, fixedInt) == 56);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, intParams) == 60);
static_assert(offsetof(TopoLuxUnCalibrationToolParam, pairs) == 72);

namespace qorzelt {

// The record a new fusion object starts with.
inline constexpr TopoLuxUnCalibrationToolParam kDefaultFusionToolParam{
    3,    8656, 8656, 8656, {1, 1, 1, 0, 1, 1, 1, 0}, 1.0, 1, {1, 10, 0},
    {{1.0, 128}, {200.0, 0}, {100.0, 128}, {200.0, 128}, {200.0, 0}, {1.0, 0}, {1.0, 0}, {1.0, 0}}};

inline constexpr int kFusionSlotCount = 5;
// Result images 1 to 9 of a run (8 is the 8-bit conversion of 9).
inline constexpr std::size_t kFusionResultImages = 9;
// Outputs handed out per run: results 1 to 8.
inline constexpr std::size_t kFusionOutputs = 8;
inline constexpr std::size_t kFusionInputs = 3;

}  // namespace qorzelt

class qor_zelt_photometricstereo {
public:
    // The defaults, empty slots, whether a graphics card is present, and the processor tool
    // (also on a computer with a graphics card).
    qor_zelt_photometricstereo();
    // Destroys whichever tool exists.
    ~qor_zelt_photometricstereo();
    qor_zelt_photometricstereo(const qor_zelt_photometricstereo&) = delete;
    qor_zelt_photometricstereo& operator=(const qor_zelt_photometricstereo&) = delete;

    // Under `mutex`: make the tool (handing it the record and initialising its images) unless
    // it exists; release its images and destroy it if it exists.
    void createTool_CPU();
    void createTool_CUDA();
    void destroyTool_CPU();
    void destroyTool_CUDA();

    // Copies the application's record into the record and the options (under `mutex`), then
    // switches the tool when record.UseGpu (any non-zero byte) asks for the other one. 1 done;
    // 0 the graphics card was asked for and none is present ("No GPU detected" logged; the
    // copied values stay, the tool stays).
    int setParam(const QorZELT_PMSFusionParam& record);
    // The inverse copy, under `mutex`; UseGpu tells whether the graphics-card tool is active.
    void getParam(QorZELT_PMSFusionParam& record);
    // Hands the record again to the tool in use, under `mutex`; with no created tool of the
    // active kind nothing is sent. Always 1.
    int updateParam();

    // One fusion run over the light images of one composite frame: `lights` (2 or 3) images
    // of rows x cols bytes packed one below the other from `frame`, the first `remainder` of
    // them one row longer (that row left out). With two lights the first image is also the
    // third input. outputs[0..7] receive results 1 to 8 of the slot used (the graphics-card run
    // leaves the eighth empty), valid until the fifth run after this one; runTimeMs the library
    // run's duration on the clock facility. 1 completed; 0 the tool is not created (a switch
    // came between) or refused an input ("set image {k} error!"), with the outputs, the run
    // time and the slot ring unchanged. Allocates nothing once the slots have their sizes.
    // Definitions: qor_zelt_photometricstereo_run.cpp.
    int testTopoLuxUncalibration_CPU(std::uint8_t* frame, std::int32_t lights, std::int32_t rows,
                                     std::int32_t cols, std::int32_t remainder,
                                     cv::Mat** outputs, std::int64_t& runTimeMs);
    int testTopoLuxUncalibration_CUDA(std::uint8_t* frame, std::int32_t lights,
                                      std::int32_t rows, std::int32_t cols,
                                      std::int32_t remainder, cv::Mat** outputs,
                                      std::int64_t& runTimeMs);

    // ---- Fields (guarded by `mutex` unless said otherwise) ---------------------------------

    TopoLuxUnCalibrationToolParam param = qorzelt::kDefaultFusionToolParam;
    // The graphics-card tool is the active one.
    bool useGpu = false;
    // The processor run: calibrated, else part rows, else part columns, else the plain run.
    bool runCali = false;
    bool runPartRows = false;
    bool runPartCols = false;
    std::int32_t partRowsArg = 1000;
    std::int32_t partColsArg = 1000;
    // Image acquisition's alone: per slot the nine result images and the three input headers.
    std::array<std::array<cv::Mat, qorzelt::kFusionResultImages>, qorzelt::kFusionSlotCount>
        outputSlots;  // results 1 to 9 at 0 to 8
    std::array<std::array<cv::Mat, qorzelt::kFusionInputs>, qorzelt::kFusionSlotCount>
        inputSlots;
    void* cpuTool = nullptr;
    void* cudaTool = nullptr;
    bool cpuToolCreated = false;
    bool cudaToolCreated = false;
    std::int32_t slotCount = qorzelt::kFusionSlotCount;
    std::int32_t slotIndex = 0;  // image acquisition's alone
    // Plain and non-recursive; image acquisition takes it after the frame mutex.
    std::mutex mutex;
    // Taken by setParam only, before `mutex`.
    std::mutex switchMutex;
    // At construction: whether the computer information reported a graphics card.
    bool gpuPresent = false;

private:
    // Wraps the light images of a frame into the input headers of slot s (no copy).
    void wrapInputs(std::size_t s, std::uint8_t* frame, std::int32_t lights, std::int32_t rows,
                    std::int32_t cols, std::int32_t remainder);
    using Results = std::array<cv::Mat, qorzelt::kFusionResultImages>;
    // Under `mutex`: when the tool's created flag is set, hands it the three inputs of slot s
    // (the first refusal logged with its index) and runs run(handle, results of slot s), timed.
    // false when the tool is gone or refused an input.
    template <typename SetImage, typename Run>
    bool runTool(std::size_t s, bool qor_zelt_photometricstereo::*created,
                 void* qor_zelt_photometricstereo::*tool, SetImage setImage, Run run,
                 std::int64_t& runTimeMs);
    // Results 1 to 8 of slot s to the caller; the ring moves on.
    void handOut(std::size_t s, cv::Mat** outputs);
};
