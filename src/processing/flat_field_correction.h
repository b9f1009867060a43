#pragma once

// The flat-field object of a camera: whether its FPGA offers the flat-field function (the probe
// it derives from sets `supported` at opening), the fit's inputs and results, and the progress of
// a fit and upload, which any thread may read as a device parameter.

#include <cstdint>
#include <mutex>
#include <string>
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
    // Adds a step unless the progress is negative (a failure stays a failure) or the sum would
    // reach 100 (only the end of an upload sets 100).
    void addProgress(float step);

    // ---- Fitting (flat_field_fit.cpp) -------------------------------------------------------
    // Each runs on the calling thread, drives the fitting library in its fixed order, keeps the
    // results in polynomials/polyThreshold and returns true when they fit the camera's width.
    // The mono fit and the single fit of a colour device.
    bool calcaute(const std::string& folder, std::int32_t blockSize);
    // The per-sensor fit of the segmented device types: one width per sensor, all stations.
    bool calcaute(const std::string& folder, std::int32_t blockSize,
                  const std::vector<std::int32_t>& segmentWidths);
    // The fit of one colour channel ('R', 'G' or 'B': names the result file).
    bool calcaute_color(const std::string& folder, std::int32_t blockSize, char channel);
    // The three-channel fit from folder + "R/", "G/", "B/", merged block by block.
    bool calcaute_color(const std::string& folder, std::int32_t blockSize);

    // ---- Upload (flat_field_upload.cpp) -----------------------------------------------------
    // Write the fitted coefficients into the camera's flat-field memory; the outcome shows in
    // the progress (100 done, -1 failed). The mono and segment uploads run one worker per
    // network port (port i on station i) and return once every worker has ended.
    void enable_mono();
    void enable_color();
    void enable_sensor(std::vector<std::int32_t> segmentWidths,
                       const std::vector<std::int32_t>& segmentOffsets);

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
