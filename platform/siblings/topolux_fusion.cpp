// The fusion stand-in: per pixel, the three light samples I and the light directions L (one
// row per input) give g = pinv(L) . I, the albedo |g| and the normal g / |g| (straight up where
// g is 0). The pseudo-inverse keeps two distinct lights (the third input repeating the first)
// finite. Both call sets share the tools and the computation; only the names differ.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "qorzelt_sim/lambert_scene.h"
#include "siblings/topolux_fusion.h"
#include "siblings/topolux_fusion_control.h"

namespace {

using topolux_stand_in::Direction;
using topolux_stand_in::JournalEntry;

// The pixel loop and the 3x3 matrix are written for exactly three inputs, so this number cannot
// change alone.
constexpr std::size_t kInputs = 3;

// One tool's working state. The parameters take effect at initialisation, which fixes the
// geometry; then three images are handed in and a run uses them up. When taken is 3, the geometry
// is set and all three inputs match it, which the run relies on.
struct Tool {
    TopoLuxUnCalibrationToolParam param{};
    // The geometry the working images were prepared for; 0 rows: not initialised.
    int rows = 0;
    int cols = 0;
    cv::Mat work;  // the tool's working image (one float per pixel)
    // Headers that share pixels with the caller's images. Those pixels must stay valid and
    // unchanged until the run has read them.
    std::array<cv::Mat, kInputs> inputs;
    // Both the number of images accepted so far and the slot for the next one.
    int taken = 0;
};

std::array<Direction, kInputs> defaultDirections() {
    const auto lights = qorzelt_sim::defaultLightDirections();
    std::array<Direction, kInputs> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {lights[i].x, lights[i].y, lights[i].z};
    return out;
}

// pinv(L) of the directions, one row each; worked out when they are set, so a run allocates
// nothing for it.
cv::Matx33d pseudoInverse(const std::array<Direction, kInputs>& directions) {
    // Row i belongs to input i, so images must be handed in using the same order as the
    // directions.
    cv::Matx33d lights;
    for (std::size_t i = 0; i < kInputs; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            lights(static_cast<int>(i), static_cast<int>(j)) = directions[i][j];
        }
    }
    cv::Matx33d inverse;
    // An ordinary inverse does not exist when two lights coincide; the SVD then gives the
    // least-squares solution of smallest length.
    cv::invert(lights, inverse, cv::DECOMP_SVD);
    return inverse;
}

// Shared by all tools of both call sets. The mutex guards these members, but initialise, release
// and run work on the tool itself after letting it go, so calls on one tool must not overlap.
struct State {
    std::mutex mutex;
    std::vector<JournalEntry> journal;
    // A handle is looked up here by address before it is cast, so an unknown one is not
    // dereferenced.
    std::set<const void*> live;
    // Position within the set of three that is turned down; -1 matches no position.
    int refuse = -1;
    bool failCreate = false;
    // Set by any call on a handle that is not alive, null included, and kept until reset.
    bool destroyedUsed = false;
    // Off until a test asks (reset or keepJournal): an application fusing frame after frame
    // would otherwise keep every call it ever made.
    bool journalOn = false;
    std::array<Direction, kInputs> directions = defaultDirections();
    // Has to be recomputed whenever directions changes, since the run reads only this matrix.
    cv::Matx33d inverse = pseudoInverse(defaultDirections());  // of the directions
};

State& state() {
    static State instance;
    return instance;
}

// Journals a call (the state's mutex held); nothing is built while the journal is off.
void append(State& s, const char* call, const void* tool, const void* image = nullptr,
            int result = 1, const TopoLuxUnCalibrationToolParam* param = nullptr) {
    if (!s.journalOn) return;
    JournalEntry entry{call, tool, {}, image, result};
    if (param != nullptr) {
        // The parameters are stored as raw bytes, a snapshot that later changes to the tool do not
        // affect.
        entry.record.resize(sizeof *param);
        std::memcpy(entry.record.data(), param, sizeof *param);
    }
    s.journal.push_back(std::move(entry));
}

// The tool behind a handle, journalled under the call's name; null (and flagged) for a handle
// that is not alive, so nothing reaches freed memory.
Tool* lookup(void* handle, const char* call) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Journalled before the check, so calls on dead handles appear as well. The lock ends on
    // return, and the caller then uses the tool without it.
    append(s, call, handle);
    if (s.live.count(handle) == 0) {
        s.destroyedUsed = true;
        return nullptr;
    }
    return static_cast<Tool*>(handle);
}

// A null out pointer is ignored and not journalled. A forced failure stores null in it and
// journals a null tool, which later calls treat as not alive.
void create(void** out, const char* call) {
    if (out == nullptr) return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    Tool* tool = s.failCreate ? nullptr : new Tool();
    *out = tool;
    if (tool != nullptr) s.live.insert(tool);
    append(s, call, tool);
}

void destroy(void* handle, const char* call) {
    // lookup locks and unlocks on its own; the mutex is not recursive, so the second lock has to
    // come after it.
    Tool* tool = lookup(handle, call);
    if (tool == nullptr) return;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // Erased before the memory is freed. The other way round, another thread could create a
        // tool at the same address and have its entry removed here.
        s.live.erase(tool);
    }
    delete tool;
}

// Does its own check instead of calling lookup, so that one journal entry can carry the
// parameters. Rows and columns keep their old values until the next initialisation.
void setParam(void* handle, const TopoLuxUnCalibrationToolParam& param, const char* call) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    append(s, call, handle, nullptr, 1, &param);
    if (s.live.count(handle) == 0) {
        s.destroyedUsed = true;
        return;
    }
    static_cast<Tool*>(handle)->param = param;
}

void initialise(void* handle, const char* call) {
    Tool* tool = lookup(handle, call);
    if (tool == nullptr) return;
    tool->rows = std::max(0, tool->param.linesPerImage);
    tool->cols = std::max(0, tool->param.width);
    // Negative sizes were raised to 0 above. If either side is 0, rows becomes 0, and setImage
    // then refuses every image.
    if (tool->rows == 0 || tool->cols == 0) {
        tool->rows = 0;
        tool->work.release();
    } else {
        tool->work.create(tool->rows, tool->cols, CV_32FC1);
    }
    // Images handed in before this call no longer count, as their size may not match the new
    // geometry.
    tool->taken = 0;
}

// The tool stays alive and keeps its parameters, so it can be initialised again.
void release(void* handle, const char* call) {
    Tool* tool = lookup(handle, call);
    if (tool == nullptr) return;
    tool->work.release();
    tool->rows = 0;
    tool->cols = 0;
    tool->inputs = {};
    tool->taken = 0;
}

int setImage(void* handle, const cv::Mat& image, const char* call) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Tool* tool = s.live.count(handle) != 0 ? static_cast<Tool*>(handle) : nullptr;
    if (tool == nullptr) s.destroyedUsed = true;
    // The null test comes first because the later terms read the tool. A fourth image is refused
    // too, as taken is then already 3.
    const bool fits = tool != nullptr && tool->rows > 0 &&
                      tool->taken < static_cast<int>(kInputs) && !image.empty() &&
                      image.type() == CV_8UC1 && image.rows == tool->rows &&
                      image.cols == tool->cols && tool->taken != s.refuse;
    if (fits) {
        tool->inputs[static_cast<std::size_t>(tool->taken++)] = image;  // a header, no copy
    } else if (tool != nullptr) {
        // One refusal discards the whole set. If the second image is turned down, the next one
        // accepted becomes input 0, so the caller must start the set again.
        tool->taken = 0;
        tool->inputs = {};
    }
    // Journalled last, because the entry carries the outcome; that is why lookup is not used here.
    append(s, call, handle, image.data, fits ? 1 : 0);
    return fits ? 1 : 0;
}

// References, so allocating a result here reaches the caller's own image. The eight must be
// different images, or one result would overwrite another.
struct Outputs {
    cv::Mat& albedo;
    cv::Mat& normalX;
    cv::Mat& normalY;
    cv::Mat& normalZ;
    cv::Mat& gradientX;
    cv::Mat& gradientY;
    cv::Mat& mean;
    cv::Mat& albedo16;
};

// Allocates only what has another size or type. A run that covers every pixel writes each
// result in full, so only a part run zeroes them first (leaving 0 outside its part).
void prepareOutputs(const Outputs& out, int rows, int cols, bool part) {
    for (cv::Mat* m : {&out.albedo, &out.normalX, &out.normalY, &out.normalZ, &out.gradientX,
                       &out.gradientY}) {
        m->create(rows, cols, CV_32FC1);
        if (part) m->setTo(0);
    }
    out.mean.create(rows, cols, CV_8UC1);
    out.albedo16.create(rows, cols, CV_16UC1);
    if (part) {
        out.mean.setTo(0);
        out.albedo16.setTo(0);
    }
}

// Uses up the three images, so each run needs a new set. A limit at or above the image size means
// the whole side.
void run(void* handle, const Outputs& out, int rowLimit, int colLimit, const char* call) {
    Tool* tool = lookup(handle, call);
    if (tool == nullptr) return;
    // An incomplete set is dropped and the outputs are left as they were, neither resized nor
    // cleared.
    if (tool->taken != static_cast<int>(kInputs)) {
        tool->taken = 0;
        return;
    }
    cv::Matx33d inverse;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        // Copied under the lock, so a change of lights during the run affects the next run and not
        // the rest of this image.
        inverse = s.inverse;
    }

    const int rows = tool->rows;
    const int cols = tool->cols;
    // With 100 rows, a limit of 40 processes 40, a limit of 500 processes 100 and a negative one
    // none. The outputs have the full size in each case.
    const int rowEnd = std::clamp(rowLimit, 0, rows);
    const int colEnd = std::clamp(colLimit, 0, cols);
    prepareOutputs(out, rows, cols, rowEnd < rows || colEnd < cols);
    for (int y = 0; y < rowEnd; ++y) {
        const std::uint8_t* in0 = tool->inputs[0].ptr<std::uint8_t>(y);
        const std::uint8_t* in1 = tool->inputs[1].ptr<std::uint8_t>(y);
        const std::uint8_t* in2 = tool->inputs[2].ptr<std::uint8_t>(y);
        float* albedoRow = out.albedo.ptr<float>(y);
        float* normalXRow = out.normalX.ptr<float>(y);
        float* normalYRow = out.normalY.ptr<float>(y);
        float* normalZRow = out.normalZ.ptr<float>(y);
        float* gradientXRow = out.gradientX.ptr<float>(y);
        float* gradientYRow = out.gradientY.ptr<float>(y);
        std::uint8_t* meanRow = out.mean.ptr<std::uint8_t>(y);
        std::uint16_t* albedo16Row = out.albedo16.ptr<std::uint16_t>(y);
        for (int x = 0; x < colEnd; ++x) {
            const cv::Vec3d samples(in0[x], in1[x], in2[x]);
            // If the inverse were the identity, samples (0, 3, 4) would give albedo 5, normal (0,
            // 0.6, 0.8), gradients 0 and -0.75, mean 2 and a 16-bit albedo of 1285.
            const cv::Vec3d g = inverse * samples;
            const double albedo = cv::norm(g);
            const cv::Vec3d n = albedo > 0.0 ? g / albedo : cv::Vec3d(0.0, 0.0, 1.0);
            albedoRow[x] = static_cast<float>(albedo);
            normalXRow[x] = static_cast<float>(n[0]);
            normalYRow[x] = static_cast<float>(n[1]);
            normalZRow[x] = static_cast<float>(n[2]);
            // A normal lying in the image plane has no finite slope, so the gradient is set to 0
            // instead of dividing by zero.
            gradientXRow[x] = n[2] != 0.0 ? static_cast<float>(-n[0] / n[2]) : 0.0F;
            gradientYRow[x] = n[2] != 0.0 ? static_cast<float>(-n[1] / n[2]) : 0.0F;
            meanRow[x] =
                cv::saturate_cast<std::uint8_t>((samples[0] + samples[1] + samples[2]) / 3.0);
            // 255 * 257 is 65535, so an albedo of 255 fills the 16-bit range exactly and larger
            // ones saturate.
            albedo16Row[x] = cv::saturate_cast<std::uint16_t>(albedo * 257.0);
        }
    }
    // Lets go of the caller's pixels, which the headers would otherwise keep in memory until the
    // next set.
    tool->inputs = {};
    tool->taken = 0;
}

}  // namespace

namespace topolux_stand_in {

// Returns a copy, so the caller can read it while other threads go on journalling.
std::vector<JournalEntry> journal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.journal;
}

void clearJournal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
}

// Switching off stops new entries but keeps those already made.
void keepJournal(bool on) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journalOn = on;
}

// Applies to every tool and every set until changed or reset; a negative value refuses nothing.
void refuseInput(int k) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.refuse = k;
}

void failCreate(bool fail) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.failCreate = fail;
}

bool destroyedHandleUsed() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.destroyedUsed;
}

// Affects every tool from its next run on, even if its images were handed in before.
void setLightDirections(const std::array<Direction, 3>& directions) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.directions = directions;
    s.inverse = pseudoInverse(directions);
}

// Turns the journal on, unlike the state at program start. Existing tools stay alive and keep
// their parameters, geometry and images.
void reset() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.clear();
    s.refuse = -1;
    s.failCreate = false;
    s.destroyedUsed = false;
    s.journalOn = true;
    s.directions = defaultDirections();
    // Must follow the line that restores the directions, since it is computed from them.
    s.inverse = pseudoInverse(s.directions);
}

}  // namespace topolux_stand_in

// ---- The two call sets ----------------------------------------------------------------------

#define QORZELT_TOPOLUX_OUTPUTS \
    Outputs { albedo, normalX, normalY, normalZ, gradientX, gradientY, mean, albedo16 }

// __func__ is taken here, in the exported function, so the journal shows the name the caller used
// rather than that of the shared helper.
void CreateTopoLuxUnCalibrationToolPtr_CPU(void** tool) { create(tool, __func__); }
void SetTopoLuxUnCalibrationToolParam_CPU(void* tool, TopoLuxUnCalibrationToolParam param) {
    setParam(tool, param, __func__);
}
void InitialTopoLuxUnCalibrationToolImage_CPU(void* tool) { initialise(tool, __func__); }
void ReleaseTopoLuxUnCalibrationToolImage_CPU(void* tool) { release(tool, __func__); }
void DestroyTopoLuxUnCalibrationToolPtr_CPU(void* tool) { destroy(tool, __func__); }
int SetTopoLuxUnCalibrationToolImage_CPU(void* tool, const cv::Mat& image) {
    return setImage(tool, image, __func__);
}
// The output macro picks up the parameters by name, so they must be spelled alike in every run
// function.
void RunTopoLuxUnCalibration_CPU_cali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                      cv::Mat& normalY, cv::Mat& normalZ, cv::Mat& gradientX,
                                      cv::Mat& gradientY, cv::Mat& mean, cv::Mat& albedo16) {
    run(tool, QORZELT_TOPOLUX_OUTPUTS, INT32_MAX, INT32_MAX, __func__);
}
// Gives the same result as the cali call; only the journalled name tells them apart.
void RunTopoLuxUnCalibration_CPU_uncali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                        cv::Mat& normalY, cv::Mat& normalZ, cv::Mat& gradientX,
                                        cv::Mat& gradientY, cv::Mat& mean, cv::Mat& albedo16) {
    run(tool, QORZELT_TOPOLUX_OUTPUTS, INT32_MAX, INT32_MAX, __func__);
}
// Computes the first rows only. The rest of each output is 0, unless the limit covers the whole
// image.
void RunTopoLuxUnCalibration_CPU_partrows_uncali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                                 cv::Mat& normalY, cv::Mat& normalZ,
                                                 cv::Mat& gradientX, cv::Mat& gradientY,
                                                 cv::Mat& mean, cv::Mat& albedo16,
                                                 std::int32_t rows) {
    run(tool, QORZELT_TOPOLUX_OUTPUTS, rows, INT32_MAX, __func__);
}
// Limits the columns in the same way, with every row processed up to that column.
void RunTopoLuxUnCalibration_CPU_partcols_uncali(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                                 cv::Mat& normalY, cv::Mat& normalZ,
                                                 cv::Mat& gradientX, cv::Mat& gradientY,
                                                 cv::Mat& mean, cv::Mat& albedo16,
                                                 std::int32_t cols) {
    run(tool, QORZELT_TOPOLUX_OUTPUTS, INT32_MAX, cols, __func__);
}

// These calls share the tools and the live set with the CPU ones, so a handle from either set
// works in both, and the computation is the same CPU loop.
void CreateTopoLuxUnCalibrationToolPtr_CUDA(void** tool) { create(tool, __func__); }
void SetTopoLuxUnCalibrationToolParam_CUDA(void* tool, TopoLuxUnCalibrationToolParam param) {
    setParam(tool, param, __func__);
}
void InitialTopoLuxUnCalibrationToolImage_CUDA(void* tool) { initialise(tool, __func__); }
void ReleaseTopoLuxUnCalibrationToolImage_CUDA(void* tool) { release(tool, __func__); }
void DestroyTopoLuxUnCalibrationToolPtr_CUDA(void* tool) { destroy(tool, __func__); }
int SetTopoLuxUnCalibrationToolImage_CUDA(void* tool, const cv::Mat& image) {
    return setImage(tool, image, __func__);
}
// Covers the full image; this set has no part-row or part-column form.
void RunTopoLuxUnCalibration_CUDA(void* tool, cv::Mat& albedo, cv::Mat& normalX,
                                  cv::Mat& normalY, cv::Mat& normalZ, cv::Mat& gradientX,
                                  cv::Mat& gradientY, cv::Mat& mean, cv::Mat& albedo16) {
    run(tool, QORZELT_TOPOLUX_OUTPUTS, INT32_MAX, INT32_MAX, __func__);
}

#undef QORZELT_TOPOLUX_OUTPUTS
