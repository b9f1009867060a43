#pragma once

// The photometric-stereo fusion object of an opened device: the parameter record its fusion tool
// receives, the options that choose the tool's run, and the lock that guards both.
//
// The record is handed to the tool by value and its layout is the tool's: 200 bytes, natural
// alignment, pinned below field by field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace cv {
class Mat;
}
class QorZELTCamera_p;

// A {double, int32} pair of the record (the 4 bytes after the integer carry nothing).
struct FusionParamPair {
    double real = 0.0;
    std::int32_t integer = 0;
};

struct TopoLuxUnCalibrationToolParam {
    std::int32_t imageCount = 3;       // light images per frame; constant
    std::int32_t width = 8656;         // image width (ROI width while the ROI is on)
    std::int32_t linesPerImage = 8656;
    std::int32_t composedWidth = 8656;  // the second image width
    std::array<std::int32_t, 8> options{1, 1, 1, 0, 1, 1, 1, 0};
    double doubleParam = 1.0;
    std::int32_t fixedInt = 1;  // constant; no API field reaches it
    std::array<std::int32_t, 3> intParams{1, 10, 0};
    std::array<FusionParamPair, 8> pairs{{{1.0, 128},
                                          {200.0, 0},
                                          {100.0, 128},
                                          {200.0, 128},
                                          {200.0, 0},
                                          {1.0, 0},
                                          {1.0, 0},
                                          {1.0, 0}}};
};

static_assert(sizeof(FusionParamPair) == 16);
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
static_assert(offsetof(FusionParamPair, integer) == 8);

class qor_zelt_photometricstereo {
public:
    // The defaults of the record and the options; no tool exists yet.
    qor_zelt_photometricstereo() = default;
    qor_zelt_photometricstereo(const qor_zelt_photometricstereo&) = delete;
    qor_zelt_photometricstereo& operator=(const qor_zelt_photometricstereo&) = delete;

    // Hands the record again to the tool in use, under `mutex`; with no created tool of the
    // active kind nothing is sent. Always 1.
    int updateParam();

    // One fusion run over the line-interleaved light images of one composite frame: `lights`
    // (2 or 3) images of rows x cols bytes packed one below the other from `frame`, the first
    // `remainder` of them one row longer. Writes the eight output images to outputs[0..7] and
    // the run time in milliseconds; 1 when the run completed. Throws std::runtime_error when the
    // fusion library cannot take the images; the image acquisition catches it. The processor
    // run also gets the private camera object; the graphics-card run does not need it.
    // Definitions: qor_zelt_photometricstereo_run.cpp.
    int testTopoLuxUncalibration_CPU(std::uint8_t* frame, std::int32_t lights, std::int32_t rows,
                                     std::int32_t cols, std::int32_t remainder,
                                     cv::Mat** outputs, std::int64_t& runTimeMs,
                                     QorZELTCamera_p* camera);
    int testTopoLuxUncalibration_CUDA(std::uint8_t* frame, std::int32_t lights,
                                      std::int32_t rows, std::int32_t cols,
                                      std::int32_t remainder, cv::Mat** outputs,
                                      std::int64_t& runTimeMs);

    // Guarded by `mutex`, like every field below.
    TopoLuxUnCalibrationToolParam param;
    // The graphics-card tool is the active one.
    bool useGpu = false;
    // The processor run: calibrated, else part rows, else part columns, else the plain run.
    bool runCali = false;
    bool runPartRows = false;
    bool runPartCols = false;
    std::int32_t partRowsArg = 1000;
    std::int32_t partColsArg = 1000;
    bool cpuToolCreated = false;
    bool cudaToolCreated = false;
    // Plain and non-recursive; image acquisition takes it after the frame mutex.
    std::mutex mutex;
};
