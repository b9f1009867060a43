#pragma once

// Our stand-in for the two photometric-stereo fusion libraries: the processor library (calls
// ending in _CPU) and the graphics-card library (_CUDA). Both compute the same Lambertian result
// on this machine; they differ in their handles and their call sets, as the SDK expects.
//
// A tool is made for the geometry of its parameter record: Initial...Image prepares working
// images of linesPerImage x width; Set...Image then takes the three light images of one run in
// order (8-bit, one channel, of that size; the tool keeps headers over the caller's memory, no
// copy) and a run fuses them into result images that the caller owns. A result image is
// (re)allocated only when its size or type differs from what it holds.
//
// Results (1 to 9, of which a run fills 1 to 7 and 9):
//   1 albedo (32-bit float), 2 to 4 the normal's x, y, z (float), 5 and 6 the gradients
//   -nx / nz and -ny / nz (float; 0 where nz is 0), 7 the mean of the three inputs (8-bit),
//   9 the albedo x 257 (16-bit, saturated).
//
// Calls on one tool are not synchronised: the caller serialises them. Different tools may be
// used from different threads.

#include <cstddef>
#include <cstdint>

#include <opencv2/core/mat.hpp>

// A {double, int32} pair of the record (the 4 bytes after the integer carry nothing).
struct FusionParamPair {
    double real;
    std::int32_t integer;
};

// The tool's parameter record: 200 bytes, little-endian, natural alignment, passed by value.
// The tool reads the geometry (width, linesPerImage); every other field is passed through.
struct TopoLuxUnCalibrationToolParam {
    std::int32_t imageCount;
    std::int32_t width;
    std::int32_t linesPerImage;
    std::int32_t composedWidth;
    std::int32_t options[8];
    double doubleParam;
    std::int32_t fixedInt;
    std::int32_t intParams[3];
    FusionParamPair pairs[8];
};

static_assert(sizeof(TopoLuxUnCalibrationToolParam) == 200);

// ---- Processor library --------------------------------------------------------------------
void CreateTopoLuxUnCalibrationToolPtr_CPU(void** tool);
void SetTopoLuxUnCalibrationToolParam_CPU(void* tool, TopoLuxUnCalibrationToolParam param);
void InitialTopoLuxUnCalibrationToolImage_CPU(void* tool);
void ReleaseTopoLuxUnCalibrationToolImage_CPU(void* tool);
void DestroyTopoLuxUnCalibrationToolPtr_CPU(void* tool);
// 1 taken; 0 refused: an empty, non-8-bit or multi-channel image, one not linesPerImage x
// width, a fourth image before a run, or a tool whose images are not initialised. A refusal
// forgets the images taken so far, so the next run starts again with its first image.
int SetTopoLuxUnCalibrationToolImage_CPU(void* tool, const cv::Mat& image);
// The calibrated and the plain uncalibrated run (both over every pixel), and the uncalibrated
// run on the first `rows` rows or the first `cols` columns only (the rest of each result 0).
// Without three images taken a run leaves the results as they are.
void RunTopoLuxUnCalibration_CPU_cali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                      cv::Mat& normalY, cv::Mat& normalZ, cv::Mat& gradientX,
                                      cv::Mat& gradientY, cv::Mat& mean, cv::Mat& albedo16);
void RunTopoLuxUnCalibration_CPU_uncali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                        cv::Mat& normalY, cv::Mat& normalZ, cv::Mat& gradientX,
                                        cv::Mat& gradientY, cv::Mat& mean, cv::Mat& albedo16);
void RunTopoLuxUnCalibration_CPU_partrows_uncali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                                 cv::Mat& normalY, cv::Mat& normalZ,
                                                 cv::Mat& gradientX, cv::Mat& gradientY,
                                                 cv::Mat& mean, cv::Mat& albedo16,
                                                 std::int32_t rows);
void RunTopoLuxUnCalibration_CPU_partcols_uncali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                                 cv::Mat& normalY, cv::Mat& normalZ,
                                                 cv::Mat& gradientX, cv::Mat& gradientY,
                                                 cv::Mat& mean, cv::Mat& albedo16,
                                                 std::int32_t cols);

// ---- Graphics-card library (the same computation, its own handles) ------------------------
void CreateTopoLuxUnCalibrationToolPtr_CUDA(void** tool);
void SetTopoLuxUnCalibrationToolParam_CUDA(void* tool, TopoLuxUnCalibrationToolParam param);
void InitialTopoLuxUnCalibrationToolImage_CUDA(void* tool);
void ReleaseTopoLuxUnCalibrationToolImage_CUDA(void* tool);
void DestroyTopoLuxUnCalibrationToolPtr_CUDA(void* tool);
int SetTopoLuxUnCalibrationToolImage_CUDA(void* tool, const cv::Mat& image);
void RunTopoLuxUnCalibration_CUDA(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                  cv::Mat& normalY, cv::Mat& normalZ, cv::Mat& gradientX,
                                  cv::Mat& gradientY, cv::Mat& mean, cv::Mat& albedo16);
