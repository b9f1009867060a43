#pragma once

// The flat-field object of a camera: whether its FPGA offers the flat-field function (the probe
// it derives from sets `supported` at opening), the fit's inputs and results, and the progress of
// a fit and upload, which any thread may read as a device parameter.

#include <cstdint>
#include <mutex>
#include <vector>

#include "driver/check_function.h"

class QorZELTCamera_p;

class FlatfieldCorrectBase : public check_fpga_function_support {
public:
    // A flat-field object of the camera `camera` (not owned), with nothing fitted.
    explicit FlatfieldCorrectBase(QorZELTCamera_p* camera);
    FlatfieldCorrectBase(const FlatfieldCorrectBase&) = delete;
    FlatfieldCorrectBase& operator=(const FlatfieldCorrectBase&) = delete;

    // The progress under progressMutex: 0 to 100 while a fit and upload run, -1 after a failure.
    void setProgress(float value);
    float readProgress() const;

    // Pixels per line of the calibration images (all channels together on colour devices) and
    // the library's second integer, both set by the calculation command before each fit.
    std::int32_t pixelCount = 0;
    std::int32_t fitParameter = 0;
    // The pixel indices and the runs of consecutive indices handed to the library.
    std::vector<std::int32_t> pixelIndices;
    std::vector<std::vector<std::int32_t>> indexRuns;
    // Per pixel two segments of three coefficients, and the threshold between the segments.
    std::vector<std::vector<std::vector<float>>> polynomials;
    std::vector<std::int32_t> polyThreshold;
    // The library instance of the last fit; opening clears it.
    void* instance = nullptr;
    // Back pointer: stations, colour mode and the fit's file option.
    QorZELTCamera_p* camera;
    // Block length in pixels of the current fit.
    std::int32_t blockSize = 0;
    // Guarded by progressMutex alone.
    float progress = 0.0f;
    mutable std::mutex progressMutex;
};
