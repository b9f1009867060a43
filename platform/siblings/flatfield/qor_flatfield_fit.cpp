/*
 * Fits, for each pixel, a lower and an upper polynomial that turn the pixel's column mean into the
 * image's reference level. A handle is created once, given a folder and parameters, run, and then
 * asked for its result; running before parameters have been accepted fails, because the run works
 * on the column means stored at that step. A new run replaces the previous result. Beside the
 * instances sits one process-wide set of hooks, behind a mutex, which logs calls, injects faults
 * and can hand out prepared results in place of fitted ones.
 */
#include "siblings/flatfield/qor_flatfield_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <system_error>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

using qorzelt_flatfield::FitCall;
using qorzelt_flatfield::FitFault;

// One fit: the parameters it was given, the per-image column means and the results.
struct Instance {
    // Set together by an accepted parameter call, so every row of columnMeans has pixelCount
    // entries and every stored index lies below it.
    int fitParameter = 0;
    int pixelCount = 0;
    std::vector<int> pixelIndices;
    std::vector<std::vector<double>> columnMeans;  // [image][pixel]
    // Indexed [pixel][segment][power]: segment 0 is the lower fit, 1 the upper, and each holds
    // three coefficients unless a fault altered the list.
    FlatFieldPolynomials polynomials;
    std::vector<int> thresholds;
};

// The mutex covers the members of this struct but not the contents of an Instance, so calls on one
// instance must not overlap.
struct Hooks {
    std::mutex mutex;
    std::vector<FitCall> calls;
    FitFault fault = FitFault::None;
    std::deque<std::pair<FlatFieldPolynomials, std::vector<int>>> queued;
    std::vector<std::unique_ptr<Instance>> instances;  // never released, as the library does
};

// The function-local static is built on first use, and C++ makes that construction thread-safe.
Hooks& hooks() {
    static Hooks h;
    return h;
}

// Takes the mutex itself. It is not recursive, so callers record first and lock afterwards.
void record(FitCall call) {
    std::lock_guard lock(hooks().mutex);
    hooks().calls.push_back(std::move(call));
}

FitFault currentFault() {
    std::lock_guard lock(hooks().mutex);
    return hooks().fault;
}

// The column means of every PNG in the folder, in name order; false when the folder is missing,
// an image does not read as 8-bit grey or has another width.
bool readImages(const std::string& folder, int width, std::vector<std::vector<double>>& means) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return false;
    std::vector<std::filesystem::path> files;
    // If the listing cannot be opened, the iterator equals the end and no files are collected; the
    // caller's minimum of two images then rejects the folder. The extension test is
    // case-sensitive, so ".PNG" is passed over.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified. Sorting makes the image index k repeatable, which also
    // decides ties between equal levels later.
    std::sort(files.begin(), files.end());
    means.clear();
    for (const auto& file : files) {
        // The flag converts colour or deeper images to one 8-bit channel, which the byte-wise row
        // access below relies on.
        const cv::Mat image = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
        if (image.empty() || image.cols != width || image.rows < 1) return false;
        std::vector<double> columns(static_cast<std::size_t>(width), 0.0);
        for (int r = 0; r < image.rows; ++r) {
            const std::uint8_t* row = image.ptr<std::uint8_t>(r);
            for (int c = 0; c < width; ++c) columns[static_cast<std::size_t>(c)] += row[c];
        }
        for (double& value : columns) value /= image.rows;
        means.push_back(std::move(columns));
    }
    return true;
}

// Least squares y = c0 + c1 x + c2 x^2 of at most `degree`, lowered while the points cannot
// determine it (too few distinct x, a singular system). Always finite.
std::array<double, 3> fitPolynomial(const std::vector<std::pair<double, double>>& points,
                                    int degree) {
    std::vector<double> distinct;
    for (const auto& p : points) distinct.push_back(p.first);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // A degree d needs d + 1 distinct x. With degree 2 and x values 10, 10 and 40 there are two
    // distinct ones, so a line is fitted. No points gives -1, which skips the loop and returns
    // zeros.
    degree = std::min<int>(degree, static_cast<int>(distinct.size()) - 1);
    for (; degree >= 0; --degree) {
        const int n = degree + 1;
        // Normal equations as an augmented matrix: a[i][j] sums x^(i+j) and column n sums x^i * y.
        // It is rebuilt for each degree because elimination destroys it.
        double a[3][4] = {};
        for (const auto& [x, y] : points) {
            double powers[5] = {1.0, x, x * x, x * x * x, x * x * x * x};
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) a[i][j] += powers[i + j];
                a[i][n] += powers[i] * y;
            }
        }
        bool singular = false;
        for (int col = 0; col < n && !singular; ++col) {
            int pivot = col;
            for (int r = col + 1; r < n; ++r) {
                if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
            }
            // After choosing the largest pivot, a value this small means the system is treated as
            // singular, and the outer loop retries one degree lower.
            if (std::fabs(a[pivot][col]) < 1e-9) {
                singular = true;
                break;
            }
            std::swap(a[col], a[pivot]);
            // Clears the column above and below the pivot, so the matrix ends up diagonal and each
            // coefficient is one division, with no back substitution.
            for (int r = 0; r < n; ++r) {
                if (r == col) continue;
                const double f = a[r][col] / a[col][col];
                for (int k = col; k <= n; ++k) a[r][k] -= f * a[col][k];
            }
        }
        if (singular) continue;
        // Coefficients above the degree reached stay 0, so callers get three values whatever
        // degree was used.
        std::array<double, 3> c{};
        bool finite = true;
        for (int i = 0; i < n; ++i) {
            c[static_cast<std::size_t>(i)] = a[i][n] / a[i][i];
            finite = finite && std::isfinite(c[static_cast<std::size_t>(i)]);
        }
        if (finite) return c;
    }
    return {0.0, 0.0, 0.0};
}

// Needs at least one image and reference indices inside the pixel range; the run call ensures
// both. An empty reference gives every image level 0, and the fits then describe a constant 0.
void fit(Instance& instance, const std::vector<int>& reference) {
    const std::size_t images = instance.columnMeans.size();
    const auto pixels = static_cast<std::size_t>(instance.pixelCount);
    std::vector<double> level(images, 0.0);
    for (std::size_t k = 0; k < images; ++k) {
        double sum = 0.0;
        for (int p : reference) sum += instance.columnMeans[k][static_cast<std::size_t>(p)];
        level[k] = reference.empty() ? 0.0 : sum / static_cast<double>(reference.size());
    }
    std::vector<std::size_t> order(images);
    std::iota(order.begin(), order.end(), 0);
    // Stable, so images of equal level keep their name order and the middle image is well defined.
    // With 4 images the middle is position 2, with 2 images the brighter one.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return level[a] < level[b]; });
    const std::size_t middle = order[images / 2];

    instance.polynomials.assign(pixels, {});
    instance.thresholds.assign(pixels, 0);
    for (std::size_t p = 0; p < pixels; ++p) {
        // Rounding can put the middle image on one side only: a mean of 100.4 gives t = 100 and
        // counts as above, 99.6 also gives 100 and counts as below. Only x equal to t joins both
        // segments. A segment left without points gets zero coefficients.
        const double t = std::clamp(std::round(instance.columnMeans[middle][p]), 0.0, 255.0);
        std::vector<std::pair<double, double>> below;
        std::vector<std::pair<double, double>> above;
        for (std::size_t k = 0; k < images; ++k) {
            const double x = instance.columnMeans[k][p];
            if (x <= t) below.emplace_back(x, level[k]);
            if (x >= t) above.emplace_back(x, level[k]);
        }
        auto& entry = instance.polynomials[p];
        // The order matters: below is pushed first and becomes segment 0.
        for (const auto* points : {&below, &above}) {
            const std::array<double, 3> c = fitPolynomial(*points, instance.fitParameter);
            entry.push_back({static_cast<float>(c[0]), static_cast<float>(c[1]),
                             static_cast<float>(c[2])});
        }
        instance.thresholds[p] = static_cast<int>(t);
    }
}

// Applied to freshly fitted results, so faults do not pile up over repeated runs. Reject does
// nothing here because the parameter call handles it.
void applyFault(Instance& instance, FitFault fault) {
    auto& polys = instance.polynomials;
    auto& thresholds = instance.thresholds;
    switch (fault) {
        case FitFault::OneTooFew:
            if (!polys.empty()) polys.pop_back();
            if (!thresholds.empty()) thresholds.pop_back();
            break;
        case FitFault::OneTooMany:
            polys.push_back({{0.0F, 1.0F, 0.0F}, {0.0F, 1.0F, 0.0F}});
            thresholds.push_back(0);
            break;
        case FitFault::NanCoefficient:
            if (!polys.empty()) polys.front().front()[1] = std::nanf("");
            break;
        case FitFault::WrongShape:
            if (!polys.empty()) polys.front().resize(1);
            break;
        case FitFault::Unequal:
            if (!polys.empty()) polys.pop_back();
            break;
        case FitFault::None:
        case FitFault::Reject:
            break;
    }
}

}  // namespace

bool CreateFlatFieldCorrectionInstance(void** instance) {
    record({.name = "CreateFlatFieldCorrectionInstance"});
    if (instance == nullptr) return false;
    auto fresh = std::make_unique<Instance>();
    *instance = fresh.get();
    std::lock_guard lock(hooks().mutex);
    // Moving the unique_ptr leaves the object where it is, so the handle just given out stays
    // valid, also when the vector grows.
    hooks().instances.push_back(std::move(fresh));
    return true;
}

bool SetFlatFieldCorrectionParameters(void* handle, std::string folder,
                                      std::vector<int>& pixelIndices, int fitParameter,
                                      int pixelCount) {
    // Recorded before any check, so rejected calls show up in the log too.
    record({.name = "SetFlatFieldCorrectionParameters", .folder = folder,
            .pixelIndices = pixelIndices, .fitParameter = fitParameter,
            .pixelCount = pixelCount});
    auto* instance = static_cast<Instance*>(handle);
    if (instance == nullptr || currentFault() == FitFault::Reject) return false;
    if (fitParameter < 1 || fitParameter > 2 || pixelCount < 1) return false;
    for (int p : pixelIndices) {
        if (p < 0 || p >= pixelCount) return false;
    }
    // Images are read into a local and the instance is changed only after every check has passed;
    // a rejected call leaves earlier parameters and results in place.
    std::vector<std::vector<double>> means;
    if (!readImages(folder, pixelCount, means) || means.size() < 2) return false;
    instance->fitParameter = fitParameter;
    instance->pixelCount = pixelCount;
    instance->pixelIndices = pixelIndices;
    instance->columnMeans = std::move(means);
    // Old results no longer match the new images. Until the next run, the getter succeeds with
    // empty lists.
    instance->polynomials.clear();
    instance->thresholds.clear();
    return true;
}

bool RunFlatFieldCorrectionTool_autosegment(void* handle, int mode,
                                            std::vector<std::vector<int>> indexRuns) {
    record({.name = "RunFlatFieldCorrectionTool_autosegment", .mode = mode,
            .indexRuns = indexRuns});
    auto* instance = static_cast<Instance*>(handle);
    if (instance == nullptr || instance->columnMeans.empty()) return false;
    std::vector<int> reference;
    if (mode == 4) {
        // The runs are joined as plain pixel indices; a pixel listed twice weighs twice in the
        // level.
        for (const auto& run : indexRuns) reference.insert(reference.end(), run.begin(), run.end());
    } else {
        reference = instance->pixelIndices;
    }
    // Run indices were not checked when the parameters were set, and fit uses them as subscripts
    // without a test.
    reference.erase(std::remove_if(reference.begin(), reference.end(),
                                   [&](int p) { return p < 0 || p >= instance->pixelCount; }),
                    reference.end());
    fit(*instance, reference);
    // The fault is read at run time; changing it afterwards does not alter results already stored.
    applyFault(*instance, currentFault());
    return true;
}

bool GetFlatFieldCorrectionPolyval_Seg_2(void* handle, FlatFieldPolynomials& polynomials,
                                         std::vector<int>& thresholds) {
    record({.name = "GetFlatFieldCorrectionPolyval_Seg_2"});
    auto* instance = static_cast<Instance*>(handle);
    if (instance == nullptr) return false;
    {
        std::lock_guard lock(hooks().mutex);
        // The queue belongs to no instance: whichever valid handle asks first takes the front
        // entry. A null handle has already returned and uses none up.
        if (!hooks().queued.empty()) {
            polynomials = std::move(hooks().queued.front().first);
            thresholds = std::move(hooks().queued.front().second);
            hooks().queued.pop_front();
            return true;
        }
    }
    // Copied, not moved, so the same result can be fetched again.
    polynomials = instance->polynomials;
    thresholds = instance->thresholds;
    return true;
}

namespace qorzelt_flatfield {

// Stays in force for all instances until it is set again or the hooks are reset.
void setFitFault(FitFault fault) {
    std::lock_guard lock(hooks().mutex);
    hooks().fault = fault;
}

std::vector<FitCall> fitCalls() {
    std::lock_guard lock(hooks().mutex);
    return hooks().calls;
}

int instancesCreated() {
    std::lock_guard lock(hooks().mutex);
    return static_cast<int>(hooks().instances.size());
}

void queueFitResult(FlatFieldPolynomials polynomials, std::vector<int> thresholds) {
    std::lock_guard lock(hooks().mutex);
    hooks().queued.emplace_back(std::move(polynomials), std::move(thresholds));
}

// Instances are left alone, so handles held by callers keep working after a reset.
void resetFitHooks() {
    std::lock_guard lock(hooks().mutex);
    hooks().calls.clear();
    hooks().queued.clear();
    hooks().fault = FitFault::None;
}

}  // namespace qorzelt_flatfield
