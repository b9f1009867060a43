/*
 * Builds an output image strip by strip, taking each strip's pixels from an input position moved
 * by that strip's offsets. A call first logs its arguments and copies the test settings under a
 * mutex, then checks the images, and only then writes pixels without holding the lock. Strips
 * without shear are copied a row at a time, sheared ones pixel by pixel, and both fill positions
 * outside the input with 0. The test hooks can make calls fail or replace the reported result, but
 * they do not change the pixels written.
 */
#include "siblings/stitch/qor_sensor_stitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qorzelt_stitch {
namespace {

// Shared by the whole process; the mutex covers every member. The forced result matters only while
// overrideResult is set, which is why a reset need not clear it.
struct Hooks {
    std::mutex mutex;
    bool fail = false;
    bool overrideResult = false;
    QorOutSitchParams result;
    StitchCall last;
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

// A null array counts as offset 0 for every strip.
float finiteOr0(const float* values, int s) {
    if (values == nullptr) return 0.0f;
    const float v = values[s];
    return std::isfinite(v) ? v : 0.0f;
}

// The nearest integer of a position, kept within a range where every later sum stays exact.
std::int64_t nearest(double position) {
    // Halves round away from zero: 0.5 becomes row 1, -0.5 becomes row -1 and thus lies outside
    // the input.
    return std::llround(std::clamp(position, -1.0e12, 1.0e12));
}

// Output columns [begin, end) of one row from input row sr shifted by `shift` columns; 0 where
// the source lies outside the input.
void copyShifted(const QorImageStitch& input, std::int64_t sr, std::int64_t shift,
                 std::int64_t begin, std::int64_t end, std::uint8_t* out) {
    std::int64_t from = begin;
    std::int64_t to = end;
    if (sr < 0 || sr >= input.height) {
        from = to = end;
    } else {
        // With a shift of -5, an input 1000 wide and the strip [0, 333), from is 5 and to is 333:
        // five zeros, then a copy of input columns 0 to 327. Using from as the lower bound of to
        // keeps all three lengths from going negative.
        from = std::clamp<std::int64_t>(-shift, begin, end);
        to = std::clamp<std::int64_t>(input.width - shift, from, end);
    }
    std::memset(out + begin, 0, static_cast<std::size_t>(from - begin));
    if (to > from) {
        std::memcpy(out + from, input.data + sr * input.stride + from + shift,
                    static_cast<std::size_t>(to - from));
    }
    std::memset(out + to, 0, static_cast<std::size_t>(end - to));
}

// Zero width or height passes, provided data is not null; such a call succeeds with nothing to
// write.
bool valid(const QorImageStitch& image) {
    return image.data != nullptr && image.channels == 1 && image.width >= 0 &&
           image.height >= 0 && image.stride >= image.width;
}

}  // namespace

void setStitchFails(bool fail) {
    std::lock_guard lock(hooks().mutex);
    hooks().fail = fail;
}

void setStitchResultOverride(bool on, QorOutSitchParams result) {
    std::lock_guard lock(hooks().mutex);
    hooks().overrideResult = on;
    hooks().result = result;
}

StitchCall lastStitchCall() {
    std::lock_guard lock(hooks().mutex);
    return hooks().last;
}

void resetStitchHooks() {
    std::lock_guard lock(hooks().mutex);
    hooks().fail = false;
    hooks().overrideResult = false;
    hooks().last = StitchCall{};
}

}  // namespace qorzelt_stitch

RunStatus RunSensorStitchMono(QorImageStitch& input, int unit, float* dx, float* dy, float* shear,
                              float scalingY, float newScalingY, QorImageStitch& output,
                              QorOutSitchParams& result) {
    using namespace qorzelt_stitch;
    const std::int64_t width = input.width;
    // A width of 1000 with unit 300 gives 3.33, so 3 strips.
    const std::int64_t strips =
        unit > 0 ? std::max<std::int64_t>(1, std::llround(static_cast<double>(width) / unit)) : 0;
    bool fail = false;
    bool overrideResult = false;
    QorOutSitchParams forced;
    {
        Hooks& h = hooks();
        std::lock_guard lock(h.mutex);
        StitchCall& last = h.last;
        // Logged before the checks, so failed calls count as well. The images are kept as
        // descriptors: their data pointers are copied, not their pixels.
        ++last.calls;
        last.input = input;
        last.output = output;
        last.unit = unit;
        last.strips = static_cast<int>(std::min<std::int64_t>(strips, kRecordedValues));
        // Reads the caller's arrays even if the call is rejected further down, so non-null arrays
        // must hold their values in that case too.
        for (int s = 0; s < last.strips; ++s) {
            last.dx[s] = dx != nullptr ? dx[s] : 0.0f;
            last.dy[s] = dy != nullptr ? dy[s] : 0.0f;
            last.shear[s] = shear != nullptr ? shear[s] : 0.0f;
        }
        last.scalingY = scalingY;
        last.newScalingY = newScalingY;
        fail = h.fail;
        overrideResult = h.overrideResult;
        forced = h.result;
    }
    // Every written row covers the full input width, so a narrower output would be overrun.
    // Columns beyond that width are left untouched.
    if (fail || unit <= 0 || !valid(input) || !valid(output) || output.width < input.width) {
        return RunStatus::kFailed;
    }

    const bool scaled = std::isfinite(scalingY) && std::isfinite(newScalingY) && scalingY > 0.0f &&
                        newScalingY > 0.0f;
    // Input rows per output row: scalingY 2 and newScalingY 1 give 2, so 100 input rows make 50
    // output rows.
    const double sy = scaled ? static_cast<double>(scalingY) / newScalingY : 1.0;
    const auto inRows = static_cast<std::int64_t>(std::floor(input.height / sy));
    const std::int64_t rows = std::clamp<std::int64_t>(inRows, 0, output.height);

    for (std::int64_t s = 0; s < strips; ++s) {
        // Multiplying before dividing makes neighbouring strips meet without gap or overlap: 1000
        // columns in 3 strips split at 333 and 666.
        const std::int64_t begin = s * width / strips;
        const std::int64_t end = (s + 1) * width / strips;
        const std::int64_t w = std::max<std::int64_t>(end - begin, 1);
        const double sdx = finiteOr0(dx, static_cast<int>(s));
        const double sdy = finiteOr0(dy, static_cast<int>(s));
        const double sshear = finiteOr0(shear, static_cast<int>(s));
        for (std::int64_t r = 0; r < rows; ++r) {
            std::uint8_t* out = output.data + r * output.stride;
            if (sshear == 0.0) {
                // One source row and one column shift for the whole strip row.
                const std::int64_t sr = nearest(static_cast<double>(r) * sy + sdy);
                const std::int64_t shift = nearest(sdx);
                copyShifted(input, sr, shift, begin, end, out);
                continue;
            }
            for (std::int64_t x = begin; x < end; ++x) {
                const double u = static_cast<double>(x - begin);
                // The shear builds up across the strip: with shear 4 and width 100, column 0 adds
                // 0 rows and column 50 adds 2.
                const std::int64_t sr = nearest(static_cast<double>(r) * sy + sdy + sshear * u / w);
                const std::int64_t sc = x + nearest(sdx);
                // The limits are those of the whole input, so a shifted strip may take pixels that
                // belong to its neighbour.
                const bool inside = sr >= 0 && sr < input.height && sc >= 0 && sc < width;
                out[x] = inside ? input.data[sr * input.stride + sc] : 0;
            }
        }
    }
    result = overrideResult ? forced
                            : QorOutSitchParams{0, static_cast<std::int32_t>(rows), input.width};
    return RunStatus::kOk;
}
