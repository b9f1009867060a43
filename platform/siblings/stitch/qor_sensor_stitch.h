#pragma once

// Our stand-in for the sibling sensor-stitch library: it places the strips (sensor segments) of
// a mono image by their per-strip offsets into an output image. A single pass, nearest
// neighbour, no allocation.
//
// Placement: n = max(1, round(in.width / unit)) strips; strip s covers columns
// [s * in.width / n, (s + 1) * in.width / n). Output pixel (r, x) of strip s, with u = x - the
// strip's first column and w its width, takes the input at row r * sy + dy[s] + shear[s] * u / w
// (rounded to the nearest) and column x + dx[s] (dx rounded to the nearest); 0 outside the
// input. sy = scalingY / newScalingY when both are finite and above 0, else 1; a non-finite
// dx, dy or shear counts as 0. Rows 0 to
// min(out.height, in.height / sy) - 1 are written; the result is {0, those rows, in.width}.
//
// Checks: unit > 0, non-null data, one channel, widths within the strides, heights and strides
// not negative; otherwise kFailed and nothing is written, the result left as it was.
//
// The arrays hold n values each (one per strip). Thread-safe for distinct outputs; the test
// hooks are process-wide.

#include <cstdint>

struct QorImageStitch {
    std::int32_t width = 0;     // bytes of image data per row
    std::int32_t height = 0;    // rows
    std::int32_t stride = 0;    // bytes from one row to the next
    std::int32_t channels = 1;  // always 1
    std::uint8_t* data = nullptr;
};

struct QorOutSitchParams {
    std::int32_t firstRow = 0;  // output row where the stitched image begins
    std::int32_t height = 0;    // rows of the stitched image
    std::int32_t width = 0;     // bytes per row of the stitched image
};

enum class RunStatus : std::int32_t { kOk = 0, kFailed = 1 };

RunStatus RunSensorStitchMono(QorImageStitch& input, int unit, float* dx, float* dy, float* shear,
                              float scalingY, float newScalingY, QorImageStitch& output,
                              QorOutSitchParams& result);

namespace qorzelt_stitch {

// What the last call was given (copies of up to kRecordedValues array entries).
inline constexpr int kRecordedValues = 16;
struct StitchCall {
    int calls = 0;  // calls since the last resetStitchHooks
    QorImageStitch input;
    QorImageStitch output;
    int unit = 0;
    int strips = 0;  // values copied from each array
    float dx[kRecordedValues] = {};
    float dy[kRecordedValues] = {};
    float shear[kRecordedValues] = {};
    float scalingY = 0.0f;
    float newScalingY = 0.0f;
};

// Test hooks. setStitchFails: every later call fails, writing nothing. setStitchResultOverride:
// every later call that succeeds reports this result instead of its own (a result out of
// range). lastStitchCall: what the last call was given. resetStitchHooks: all of it undone.
void setStitchFails(bool fail);
void setStitchResultOverride(bool on, QorOutSitchParams result = {});
StitchCall lastStitchCall();
void resetStitchHooks();

}  // namespace qorzelt_stitch
