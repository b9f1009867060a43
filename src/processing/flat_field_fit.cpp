// The flat-field fit: which pixels the fitting library gets as indices and runs, the fixed order
// of its four calls with the progress values between them, the success tests against the
// camera's width and the optional result file. Everything runs on the calling thread; only the
// progress is locked (any thread may read it as a device parameter).
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/flat_field_code.h"
#include "processing/flat_field_correction.h"
#include "siblings/flatfield/qor_flatfield_fit.h"

namespace {

using Polynomials = std::vector<std::vector<std::vector<float>>>;

// The mode argument of the library's run call. The mono and channel fits pass 5 and hand over
// inner pixels as indices; the per-sensor fit passes 4 and hands over every pixel.
constexpr int kModeIndexList = 5;
constexpr int kModeRuns = 4;

// Every block of `block` pixels without its first and last pixel; a partial block at the end
// keeps all but its first. Nothing for count below 1.
std::vector<std::int32_t> innerPixels(std::int32_t count, std::int32_t block) {
    std::vector<std::int32_t> kept;
    // i counts from 1, so remainder 1 is a block's first pixel and remainder 0 its last. Count 10
    // with block 4 keeps indices 1, 2, 5, 6 and 9. Blocks of 1 or 2 pixels keep nothing. The block
    // must not be 0, which the callers rule out first.
    for (std::int32_t i = 1; i <= count; ++i) {
        if (i % block > 1) kept.push_back(i - 1);
    }
    return kept;
}

// Runs of consecutive indices; the last index always joins the run before it.
std::vector<std::vector<std::int32_t>> runsOf(const std::vector<std::int32_t>& indices) {
    std::vector<std::vector<std::int32_t>> runs;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const bool last = i + 1 == indices.size();
        // The first index opens a run, so back() below has an element to work on. 1, 2, 5, 6, 9
        // becomes {1, 2} and {5, 6, 9}: the 9 is last and opens no run of its own.
        if (i == 0 || (indices[i] != indices[i - 1] + 1 && !last)) runs.emplace_back();
        runs.back().push_back(indices[i]);
    }
    return runs;
}

// IMAGE_WIDTH_ALL of the first station at its current resolution; 0 without a station.
std::int32_t widthOfAllPorts(const QorZELTCamera_p* camera) {
    if (camera == nullptr || camera->stations.empty()) return 0;
    return camera->stations.front()->GetDpiParam(Operator::kDpiWidthAll, -1);
}

bool resultFileWanted(const QorZELTCamera_p* camera) {
    // Despite the colour in the option's name, the mono and per-sensor fits ask it too.
    return camera != nullptr && camera->flatfieldColourFit;
}

// Every coefficient entry holds two segments of three coefficients, one threshold each.
bool wellFormed(const Polynomials& polynomials, const std::vector<std::int32_t>& thresholds) {
    // Two empty lists pass, so an empty result is left to the caller's width test. Callers run
    // this check before writing the result file, which indexes the segments and coefficients
    // without testing their sizes.
    if (polynomials.size() != thresholds.size()) return false;
    for (const auto& entry : polynomials) {
        if (entry.size() != 2 || entry[0].size() != 3 || entry[1].size() != 3) return false;
    }
    return true;
}

// "logs//Correct_<local time>[_<channel>].txt": two lines per entry, the coefficients and then
// their register codes, each value followed by two spaces, then the threshold.
bool writeResultFile(const Polynomials& polynomials, const std::vector<std::int32_t>& thresholds,
                     const std::string& suffix) {
    const std::time_t now = std::time(nullptr);
    // The time has a resolution of one second, so the channel suffix is what keeps the R, G and B
    // files of a quick colour fit apart. The logs directory must already exist, since opening a
    // stream does not create it.
    const std::string name =
        fmt::format("logs//Correct_{:%Y_%m_%d_%H_%M_%S}{}.txt", fmt::localtime(now), suffix);
    std::ofstream file(name, std::ios::out | std::ios::trunc);
    if (!file) {
        QOR_OP_ERROR("Correct file created failed!");
        return false;
    }
    QOR_OP_INFO("Correct file created successfully!");
    using qorzelt::flatfield::coefficientInteger10;
    using qorzelt::flatfield::coefficientInteger12;
    using qorzelt::flatfield::floatToCoefficientCode;
    for (std::size_t p = 0; p < polynomials.size() && p < thresholds.size(); ++p) {
        const auto& s0 = polynomials[p][0];
        const auto& s1 = polynomials[p][1];
        const std::int32_t t = thresholds[p];
        file << s0[2] << "  " << s0[1] << "  " << s0[0] << "  " << s1[2] << "  " << s1[1]
             << "  " << s1[0] << "  " << t << "\n";
        // The constant coefficient is written in both integer forms, 10 bits and then 12: -600
        // saturates to 511 + 512 = 1023 in the first and gives 600 + 2048 = 2648 in the second.
        file << floatToCoefficientCode(s0[2]) << "  " << floatToCoefficientCode(s0[1]) << "  "
             << coefficientInteger10(s0[0]) << "  " << coefficientInteger12(s0[0]) << "  "
             << floatToCoefficientCode(s1[2]) << "  " << floatToCoefficientCode(s1[1]) << "  "
             << coefficientInteger10(s1[0]) << "  " << coefficientInteger12(s1[0]) << "  " << t
             << "\r\n";
    }
    return static_cast<bool>(file);
}

}  // namespace

// The mono and single colour fit.
bool FlatfieldCorrectBase::calcaute(const std::string& folder, std::int32_t block) {
    blockSize = block;
    // The results of an earlier fit go first, so a fit that is refused further down cannot leave
    // old coefficients behind for an upload.
    pixelIndices.clear();
    indexRuns.clear();
    polynomials.clear();
    polyThreshold.clear();
    // Must come before innerPixels, which takes remainders by the block length.
    if (block < 1) {
        // No block to take inner pixels from (an unknown resolution gives 0).
        QOR_OP_ERROR("size:{} != width:{}", 0, widthOfAllPorts(camera));
        setProgress(-1.0F);
        return false;
    }
    pixelIndices = innerPixels(pixelCount, block);
    // The fit moves the progress up to 10; the steps of an upload are sized to share the remaining
    // 90.
    setProgress(1.0F);
    indexRuns = runsOf(pixelIndices);

    instance = nullptr;
    setProgress(2.0F);
    // The library writes its handle through this pointer, and the three calls that follow take
    // that handle, so their order is fixed: parameters, run, then results.
    CreateFlatFieldCorrectionInstance(&instance);
    setProgress(3.0F);
    QOR_OP_INFO("File path: {}", folder);
    QOR_OP_INFO("SetFlatFieldCorrectionParameters({},{},{})", folder, fitParameter, pixelCount);
    // The indices leave out the block edges, but the count handed over is still that of the full
    // line.
    const bool accepted =
        SetFlatFieldCorrectionParameters(instance, folder, pixelIndices, fitParameter, pixelCount);
    setProgress(4.0F);
    if (accepted) {
        RunFlatFieldCorrectionTool_autosegment(instance, kModeIndexList, indexRuns);
        setProgress(6.0F);
        GetFlatFieldCorrectionPolyval_Seg_2(instance, polynomials, polyThreshold);
        setProgress(8.0F);
        QOR_OP_INFO("calculate success");
        if (resultFileWanted(camera) && wellFormed(polynomials, polyThreshold) &&
            !writeResultFile(polynomials, polyThreshold, "")) {
            return false;
        }
        setProgress(9.0F);
        QOR_OP_INFO("Correct file saved successfully!");
    } else {
        // There is no return here: the results are still empty, so against a camera width above 0
        // the test below reports size 0 and sets the progress to -1.
        QOR_OP_ERROR("Calculate correct param failed!");
    }
    const std::int32_t width = widthOfAllPorts(camera);
    if (!wellFormed(polynomials, polyThreshold) ||
        static_cast<std::int64_t>(polyThreshold.size()) != width) {
        QOR_OP_ERROR("size:{} != width:{}", polyThreshold.size(), width);
        setProgress(-1.0F);
        return false;
    }
    setProgress(10.0F);
    return true;
}

// The per-sensor fit: every sensor's inner pixels as runs, every pixel as index.
bool FlatfieldCorrectBase::calcaute(const std::string& folder, std::int32_t block,
                                    const std::vector<std::int32_t>& segmentWidths) {
    // The block length plays no part in this fit. It is kept for enable_sensor, which pads each
    // sensor's entries to one block of this length.
    blockSize = block;
    pixelIndices.clear();
    indexRuns.clear();
    polynomials.clear();
    polyThreshold.clear();
    // Summed in 64 bits, so that widths overflowing 32 bits cannot match the pixel count by
    // accident.
    const std::int64_t sum =
        std::accumulate(segmentWidths.begin(), segmentWidths.end(), std::int64_t{0});
    if (sum != pixelCount) {
        QOR_OP_ERROR("REAL:{} != PARAM:{}", pixelCount, sum);
        setProgress(-1.0F);
        return false;
    }
    std::int32_t start = 0;
    for (const std::int32_t width : segmentWidths) {
        // Leaves out the first and last pixel of each sensor: widths 4 and 5 give 1, 2 and then 5,
        // 6, 7. A sensor of 2 pixels or fewer adds nothing.
        for (std::int32_t i = 1; i + 1 < width; ++i) pixelIndices.push_back(start + i);
        start += width;
    }
    setProgress(1.0F);
    // The runs have to be taken while the list still has its gaps at the sensor edges. The next
    // lines replace it with 0 to pixelCount - 1, which would make a single run.
    indexRuns = runsOf(pixelIndices);
    pixelIndices.resize(static_cast<std::size_t>(std::max(pixelCount, 0)));
    std::iota(pixelIndices.begin(), pixelIndices.end(), 0);

    instance = nullptr;
    setProgress(2.0F);
    CreateFlatFieldCorrectionInstance(&instance);
    setProgress(3.0F);
    QOR_OP_INFO("File path: {}", folder);
    QOR_OP_INFO("SetFlatFieldCorrectionParameters({},{},{})", folder, fitParameter, pixelCount);
    // Unlike the mono fit, a refusal ends the fit at once.
    if (!SetFlatFieldCorrectionParameters(instance, folder, pixelIndices, fitParameter,
                                          pixelCount)) {
        setProgress(4.0F);
        QOR_OP_ERROR("Calculate correct param failed!");
        setProgress(-1.0F);
        return false;
    }
    setProgress(4.0F);
    RunFlatFieldCorrectionTool_autosegment(instance, kModeRuns, indexRuns);
    setProgress(6.0F);
    GetFlatFieldCorrectionPolyval_Seg_2(instance, polynomials, polyThreshold);
    setProgress(8.0F);
    QOR_OP_INFO("calculate success");
    if (resultFileWanted(camera) && wellFormed(polynomials, polyThreshold) &&
        !writeResultFile(polynomials, polyThreshold, "")) {
        return false;
    }
    setProgress(9.0F);
    QOR_OP_INFO("Correct file saved successfully!");
    if (!wellFormed(polynomials, polyThreshold) ||
        static_cast<std::int64_t>(polyThreshold.size()) > widthOfAllPorts(camera)) {
        setProgress(-1.0F);
        return false;
    }
    setProgress(10.0F);
    return true;
}

// One colour channel: a third of the line, the progress only growing by steps.
bool FlatfieldCorrectBase::calcaute_color(const std::string& folder, std::int32_t block,
                                          char channel) {
    blockSize = block;
    pixelIndices.clear();
    indexRuns.clear();
    polynomials.clear();
    polyThreshold.clear();
    // Both the line and the camera width count the pixels of all three channels, so each channel
    // is fitted and tested against a third.
    const std::int32_t channelPixels = pixelCount / 3;
    const std::int32_t width = widthOfAllPorts(camera) / 3;
    if (block < 1) {
        QOR_OP_ERROR("size:{} != width:{}", 0, width);
        setProgress(-1.0F);
        return false;
    }
    pixelIndices = innerPixels(channelPixels, block);
    indexRuns = runsOf(pixelIndices);

    instance = nullptr;
    CreateFlatFieldCorrectionInstance(&instance);
    // Steps are added instead of fixed values because three channels share the progress: each adds
    // 3, so the three together reach 9 and the merge sets 10.
    addProgress(1.0F);
    QOR_OP_INFO("File path: {}", folder);
    QOR_OP_INFO("SetFlatFieldCorrectionParameters({},{},{})", folder, fitParameter, channelPixels);
    const bool accepted = SetFlatFieldCorrectionParameters(instance, folder, pixelIndices,
                                                           fitParameter, channelPixels);
    addProgress(1.0F);
    if (accepted) {
        RunFlatFieldCorrectionTool_autosegment(instance, kModeIndexList, indexRuns);
        GetFlatFieldCorrectionPolyval_Seg_2(instance, polynomials, polyThreshold);
        addProgress(1.0F);
        QOR_OP_INFO("calculate success");
        if (resultFileWanted(camera) && wellFormed(polynomials, polyThreshold) &&
            !writeResultFile(polynomials, polyThreshold, std::string("_") + channel)) {
            return false;
        }
        QOR_OP_INFO("Correct file saved successfully!");
    } else {
        // As in the mono fit, a refusal goes on to the width test with empty results.
        QOR_OP_ERROR("Calculate correct param failed!");
    }
    if (!wellFormed(polynomials, polyThreshold) ||
        static_cast<std::int64_t>(polyThreshold.size()) != width) {
        QOR_OP_ERROR("size:{} != width:{}", polyThreshold.size(), width);
        setProgress(-1.0F);
        return false;
    }
    return true;
}

// The three channels fitted one after the other and dealt block by block: R, G, B.
bool FlatfieldCorrectBase::calcaute_color(const std::string& folder, std::int32_t block) {
    // Needed before the channel fits: addProgress leaves a negative value alone, so after an
    // earlier failure the steps would have no effect.
    setProgress(0.0F);
    blockSize = block;
    std::vector<Polynomials> channelPolynomials;
    std::vector<std::vector<std::int32_t>> channelThresholds;
    for (const char channel : {'R', 'G', 'B'}) {
        // No separator is added before the channel letter, so the folder must end with one: "cal/"
        // becomes "cal/R/".
        if (!calcaute_color(folder + channel + "/", block, channel)) return false;
        // Copied right away, because the next channel's fit clears and refills these members.
        channelPolynomials.push_back(polynomials);
        channelThresholds.push_back(polyThreshold);
    }
    for (std::size_t c = 1; c < 3; ++c) {
        // The merge below takes its range from the R channel alone, so a shorter G or B would be
        // read past its end.
        if (channelPolynomials[c].size() != channelPolynomials[0].size() ||
            channelThresholds[c].size() != channelThresholds[0].size()) {
            std::fputs("Error: Data sizes of R, G, and B channels do not match!\n", stdout);
            return false;
        }
    }
    Polynomials mergedPolynomials;
    std::vector<std::int32_t> mergedThresholds;
    const std::size_t perChannel = channelThresholds[0].size();
    const auto b = static_cast<std::size_t>(block);
    // Two pixels per block and four per channel give R0 R1 G0 G1 B0 B1 R2 R3 G2 G3 B2 B3. Channel
    // c of block k thus starts at (3k + c) * b, the place enable_color reads it from. The loop
    // ends only because b is at least 1; the channel fits have refused smaller blocks. Pixels
    // beyond the last whole block are dropped, so the total then falls short of the width and the
    // test below fails.
    for (std::size_t first = 0; first + b <= perChannel; first += b) {
        for (std::size_t c = 0; c < 3; ++c) {
            mergedPolynomials.insert(mergedPolynomials.end(),
                                     channelPolynomials[c].begin() + first,
                                     channelPolynomials[c].begin() + first + b);
            mergedThresholds.insert(mergedThresholds.end(), channelThresholds[c].begin() + first,
                                    channelThresholds[c].begin() + first + b);
        }
    }
    // Until here the members hold the B channel's results alone; from now on they describe the
    // whole line, as the upload expects.
    polynomials = std::move(mergedPolynomials);
    polyThreshold = std::move(mergedThresholds);
    const std::int32_t width = widthOfAllPorts(camera);
    if (static_cast<std::int64_t>(polyThreshold.size()) != width) {
        QOR_OP_ERROR("size:{} != width:{}", polyThreshold.size(), width);
        setProgress(-1.0F);
        return false;
    }
    setProgress(10.0F);
    return true;
}
