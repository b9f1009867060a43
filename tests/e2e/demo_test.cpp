// Runs the sample application in a fresh folder and checks what it reports and the image it
// saves: on the default simulated network (no QORZELT_SIM) it acquires, counts no lost line and
// writes the first composite image, whose strips carry the simulation's ramp; on a network
// without devices it names the failing call and exits non-zero. Either way the last log lines
// come before the summary, and the summary is the last thing printed.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "command.h"
#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network_config.h"

namespace {

using qorzelt::e2e::runCommand;
using qorzelt::e2e::shellQuote;

constexpr int kFrames = 20;
constexpr const char* kImageFile = "qorzelt_demo_first_image.png";
// Blending rewrites the two columns either side of a seam; samples keep this far from strip edges.
constexpr int kSeamMargin = 3;
constexpr int kSamplesPerStrip = 16;

std::string demoOn(const std::string& environment) {
    return environment + " " + shellQuote(QORZELT_E2E_DEMO);
}

// The first match of pattern in the output, with its groups; empty when none.
std::smatch find(const std::string& output, const std::string& pattern) {
    std::smatch match;
    std::regex_search(output, match, std::regex(pattern));
    return match;
}

void expectLines(const std::string& output, const std::vector<std::string>& lines) {
    for (const auto& expected : lines) {
        EXPECT_NE(output.find(expected), std::string::npos)
            << "missing \"" << expected << "\" in:\n"
            << output;
    }
}

// Picture bytes per row of each station of the default device, from the simulation's own
// description of the model.
std::vector<int> stationWidths() {
    const auto model = qorzelt_sim::findModel(qorzelt_sim::kDefaultModel);
    if (!model) return {};
    const auto* geometry = model->geometry(model->defaultDpiIndex);
    if (geometry == nullptr) return {};
    const auto defaults = qorzelt_sim::defaultNetworkConfig();
    const auto stations = static_cast<std::size_t>(defaults.devices.at(0).stations);
    std::vector<int> widths;
    for (std::size_t p = 0; p < stations && p < geometry->pictureWidths.size(); ++p) {
        widths.push_back(static_cast<int>(geometry->pictureWidths[p]));
    }
    return widths;
}

// The lines of the summary, which must end the output and follow the copied log lines.
std::vector<std::string> summaryOf(const std::string& output) {
    const auto start = output.rfind("\nsummary:\n");
    if (start == std::string::npos) {
        ADD_FAILURE() << "no summary in:\n" << output;
        return {};
    }
    const auto lastLogHeading = output.rfind("lines written to \"");
    if (lastLogHeading != std::string::npos) {
        EXPECT_LT(lastLogHeading, start) << "the log lines come before the summary";
    }
    std::vector<std::string> lines;
    std::istringstream rest(output.substr(start + std::string("\nsummary:\n").size()));
    for (std::string line; std::getline(rest, line);) lines.push_back(line);
    return lines;
}

// Every complete line the SDK wrote to both log files in the working directory.
std::string loggedText() {
    std::string text;
    for (const char* file : {"logs/CIS Operation Log.txt", "logs/CIS Image Log.txt"}) {
        std::ifstream in(file);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

// Runs the demo on the default network; the working directory is the test's own.
qorzelt::e2e::CommandResult runOnDefaultNetwork() {
    return runCommand(demoOn("env -u QORZELT_SIM"));
}

TEST(Demo, ReportsEveryStepAndTheLinesItLogged) {
    const auto ran = runOnDefaultNetwork();
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    expectLines(ran.output,
                {"QorZELT_Initialize: 0", "QorZELT_SoftWare_Version: 0", "SDK version v1.1.46.1_B",
                 "QorZELT_FindDevice: 0", "devices found: 1",
                 "device 0: model QOR-ZELT-1590-10GM-AA, serial QZ000000001, type 0x61111, 3 ports",
                 "port 0: station 3", "port 2: station 1", "camera constructed",
                 "QorZELT_Cmd_Open: 0", "QorZELT_Get_DevInfo: 0",
                 "open device: type 0x61111, transport 1, 3 ports",
                 "QorZELT_Set_Acq_Intern_TrigPeriod: 0", "line rate: 20 kHz",
                 "QorZELT_Cmd_Start: 0", "QorZELT_AcquireImage: 0",
                 "frames acquired: " + std::to_string(kFrames), "QorZELT_AcquireError: 0",
                 "lost lines: 0\n", "lost line report: \"\"", "QorZELT_Cmd_Stop: 0",
                 "QorZELT_Cmd_Close: 0", "camera destroyed", "QorZELT_Terminate: 0",
                 "lines written to \"logs/CIS Operation Log.txt\":", "] Terminate\n",
                 "lines written to \"logs/CIS Image Log.txt\":", "The HANDLE1 was loaded in "});
    EXPECT_EQ(ran.output.find("failed"), std::string::npos) << ran.output;
    // The output shows only the last log lines; the files hold every step.
    ASSERT_TRUE(std::filesystem::is_directory("logs"));
    expectLines(loggedText(), {"] Initialize", "The HANDLE1 was loaded in ", "] load SDK v1.1.46.1_B",
                               "] Set_Acq_Intern_TrigPeriod:20", "] START", "] STOP",
                               "] Terminate"});
}

// The summary ends the output: every figure with its value, the files by their full paths.
TEST(Demo, EndsWithTheSummary) {
    const auto ran = runOnDefaultNetwork();
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    const std::vector<std::string> summary = summaryOf(ran.output);
    const std::string here = std::filesystem::current_path().string();
    const std::vector<std::string> patterns = {
        R"(  devices found: +1)",
        R"(  frames per second: +[0-9]+\.[0-9] \()" + std::to_string(kFrames) + R"( images\))",
        R"(  image size: +[0-9]+ x [0-9]+ \(bytes a row x lines\))",
        R"(  lost lines: +0 \(line numbers the stations skipped, added up over all stations\))",
        "  first image: +" + here + "/" + kImageFile,
        "  log folder: +" + here + "/logs",
        "demo succeeded",
    };
    ASSERT_EQ(summary.size(), patterns.size()) << ran.output;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        EXPECT_TRUE(std::regex_match(summary[i], std::regex(patterns[i])))
            << "summary line " << i << ": \"" << summary[i] << "\"";
    }
}

TEST(Demo, SavesTheFirstImageWithTheStationsRamp) {
    const auto ran = runOnDefaultNetwork();
    ASSERT_EQ(ran.exitCode, 0) << ran.output;

    // One frame number per acquisition: the smallest frame count of the stations when it was
    // taken, so it never falls, and by the last acquisition every station has sent that many.
    const auto numbers = find(ran.output, "frame numbers:([ 0-9]*)\n");
    ASSERT_FALSE(numbers.empty()) << ran.output;
    std::istringstream list(numbers[1].str());
    std::vector<std::uint64_t> frameNumbers;
    for (std::uint64_t n = 0; list >> n;) frameNumbers.push_back(n);
    ASSERT_EQ(frameNumbers.size(), static_cast<std::size_t>(kFrames));
    for (std::size_t i = 1; i < frameNumbers.size(); ++i) {
        EXPECT_GE(frameNumbers[i], frameNumbers[i - 1]) << "acquisition " << i;
    }
    EXPECT_GE(frameNumbers.back(), static_cast<std::uint64_t>(kFrames));

    const auto rate = find(ran.output, "frames per second: ([0-9.]+)\n");
    ASSERT_FALSE(rate.empty()) << ran.output;
    EXPECT_GT(std::stod(rate[1].str()), 0.0);

    const auto size = find(ran.output,
                           "image size: ([0-9]+) x ([0-9]+) bytes, stride ([0-9]+), pixel format 0\n");
    ASSERT_FALSE(size.empty()) << ran.output;
    const int width = std::stoi(size[1].str());
    const int height = std::stoi(size[2].str());
    const int stride = std::stoi(size[3].str());
    EXPECT_GE(stride, width);
    const std::vector<int> widths = stationWidths();
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(width, std::accumulate(widths.begin(), widths.end(), 0))
        << "the composite is the stations' pictures side by side";

    expectLines(ran.output, {"saved first image: " + std::string(kImageFile) + " (" +
                             std::to_string(width) + " x " + std::to_string(height) + ")"});
    const cv::Mat image = cv::imread(kImageFile, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(image.empty()) << "no readable " << kImageFile << " in the working directory";
    ASSERT_EQ(image.type(), CV_8UC1);
    ASSERT_EQ(image.cols, width);
    ASSERT_EQ(image.rows, height);

    // The ramp: the byte at column c of station s in the row with line id L is
    // (c + L + 32 (s - 1)) mod 256. Stations lie left to right from station 1 (no flip on the
    // default device). Line ids start at 1 and rise by one per row, across frames too, so the
    // image starts at id 1 + k x height for some frame k (the first after the start unless the
    // ring wrapped before the demo took it), and rises by one per row, the same on every station.
    const int firstLineId = (image.at<std::uint8_t>(0, kSeamMargin) - kSeamMargin + 256) % 256;
    bool frameStart = false;
    for (int k = 0; k < 256 && !frameStart; ++k) frameStart = (1 + k * height) % 256 == firstLineId;
    EXPECT_TRUE(frameStart) << "row 0 carries line id " << firstLineId << " (mod 256)";
    // Taken while a station had sent a single frame, the first image is that frame.
    if (frameNumbers.front() == 1) {
        EXPECT_EQ(firstLineId, 1);
    }
    int stripStart = 0;
    for (int s = 1; s <= static_cast<int>(widths.size()); ++s) {
        const int strip = widths[static_cast<std::size_t>(s - 1)];
        const int first = kSeamMargin;
        const int last = strip - 1 - kSeamMargin;
        ASSERT_GT(last, first);
        int mismatches = 0;
        for (int k = 0; k < kSamplesPerStrip; ++k) {
            const int c = first + (last - first) * k / (kSamplesPerStrip - 1);
            for (int row = 0; row < height; ++row) {
                const int lineId = firstLineId + row;
                const int expected = (c + lineId + 32 * (s - 1)) % 256;
                const int actual = image.at<std::uint8_t>(row, stripStart + c);
                if (actual != expected && ++mismatches <= 5) {
                    ADD_FAILURE() << "station " << s << " column " << c << " row " << row
                                  << ": " << actual << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "station " << s;
        stripStart += strip;
    }
}

TEST(Demo, NamesTheFailingCallAndExitsNonZero) {
    {
        std::ofstream network("no_devices.json");
        network << R"({"delivery": "fast", "devices": []})";
    }
    const auto ran = runCommand(demoOn("QORZELT_SIM=no_devices.json"));
    EXPECT_EQ(ran.exitCode, 1) << ran.output;
    expectLines(ran.output, {"QorZELT_Initialize: 0", "QorZELT_FindDevice: 19  (failed)",
                             "QorZELT_Terminate: 0",
                             "demo failed: QorZELT_FindDevice returned 19"});
    EXPECT_EQ(ran.output.find("QorZELT_Cmd_Open"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("saved first image"), std::string::npos) << ran.output;

    // What the demo did not get to shows as "-"; the failure closes the summary.
    const std::vector<std::string> summary = summaryOf(ran.output);
    ASSERT_EQ(summary.size(), 7u) << ran.output;
    EXPECT_TRUE(std::regex_match(summary[0], std::regex("  devices found: +0"))) << summary[0];
    for (std::size_t i = 1; i <= 4; ++i) {
        EXPECT_TRUE(std::regex_match(summary[i], std::regex("  [a-z ]+: +-"))) << summary[i];
    }
    EXPECT_EQ(summary.back(), "demo failed: QorZELT_FindDevice returned 19");
}

}  // namespace
