#pragma once

// Our stand-in for the sibling flat-field fitting library. It fits, per pixel, how the image
// level depends on what the pixel saw, from a folder of calibration images:
//
// - The folder holds 8-bit grey PNG files, one per illumination level, read in name order; every
//   image is `pixelCount` wide (any number of rows).
// - Per image k and pixel p: x = the mean of p over the rows; the level y_k = the mean of x over
//   the reference pixels (mode 5: the index list; mode 4: the pixels inside the runs).
// - The threshold T_p is the rounded x of pixel p in the image of the middle level (the images
//   ordered by level, index count / 2), clamped to 0..255. Segment 0 fits the points with
//   x <= T_p, segment 1 those with x >= T_p, by least squares of degree min(fitParameter,
//   points - 1); coefficient c multiplies x^c. Coincident points lower the degree, and every
//   result is finite.
//
// SetFlatFieldCorrectionParameters rejects (false) a missing folder, fewer than 2 images, an
// image of another width, an index outside [0, pixelCount) or a fitParameter other than 1 or 2.
// Instances are counted and never released; the stand-in is deterministic. Calls on distinct
// instances may run on several threads; the test hooks are process-wide.

#include <cstdint>
#include <string>
#include <vector>

using FlatFieldPolynomials = std::vector<std::vector<std::vector<float>>>;

bool CreateFlatFieldCorrectionInstance(void** instance);
bool SetFlatFieldCorrectionParameters(void* instance, std::string folder,
                                      std::vector<int>& pixelIndices, int fitParameter,
                                      int pixelCount);
bool RunFlatFieldCorrectionTool_autosegment(void* instance, int mode,
                                            std::vector<std::vector<int>> indexRuns);
bool GetFlatFieldCorrectionPolyval_Seg_2(void* instance, FlatFieldPolynomials& polynomials,
                                         std::vector<int>& thresholds);

namespace qorzelt_flatfield {

// What the calls were given, in order.
struct FitCall {
    std::string name{};  // the library call
    std::string folder{};
    std::vector<int> pixelIndices{};
    int fitParameter = 0;
    int pixelCount = 0;
    int mode = 0;
    std::vector<std::vector<int>> indexRuns{};
};

// Faults of the results: a rejected parameter set, one threshold entry too few or too many (the
// coefficients likewise), a NaN coefficient in the first entry, a first entry of the wrong shape
// (one segment), or coefficient and threshold lists of different lengths.
enum class FitFault { None, Reject, OneTooFew, OneTooMany, NanCoefficient, WrongShape, Unequal };

void setFitFault(FitFault fault);
// Queues a result that the next GetFlatFieldCorrectionPolyval_Seg_2 delivers in place of the
// computed one (one queued result per call, in order).
void queueFitResult(FlatFieldPolynomials polynomials, std::vector<int> thresholds);
std::vector<FitCall> fitCalls();
int instancesCreated();
// Clears the calls, the fault and the queued results (the instance count stays: instances are
// never released).
void resetFitHooks();

}  // namespace qorzelt_flatfield
