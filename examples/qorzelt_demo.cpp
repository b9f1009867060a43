// The sample application: finds the cameras, opens the first, runs the internal line trigger,
// acquires a few composite images, reports the frame rate, the image size and the lost lines,
// saves the first image as a PNG file in the working directory, and stops, closes and
// terminates. It uses only the public headers.
//
// Every call's result is printed as "<call>: <code>". Then come the last lines the SDK wrote to
// its log files, and last a summary: devices found, frames per second, image size, lost lines,
// the PNG file and the log folder. It exits 0 when every call returned 0; otherwise it still
// stops, closes and terminates, ends the summary with "demo failed: <call> returned <code>" for
// the first failure and exits 1.
//
// Usage: qorzelt_demo [frames]   (frames: 1 to 10000, default 20)
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <qorzelt/qorzelt.h>

#include "demo_log_tail.h"
#include "demo_watchdog.h"

namespace {

constexpr int kDefaultFrames = 20;
constexpr int kMostFrames = 10000;
constexpr float kLineRateKHz = 20.0F;
constexpr std::uint32_t kSerialTimeoutMs = 1000;  // used by CameraLink stations only
constexpr char kImageFile[] = "qorzelt_demo_first_image.png";
constexpr char kLogFolder[] = "logs";
constexpr std::size_t kLogLinesShown = 6;
// The acquisitions take about a second at the demo's line rate; this bounds a camera that
// delivers nothing.
constexpr std::chrono::seconds kAcquireLimit{20};

// What the summary at the end shows; a value stays empty when the demo did not get that far.
struct Summary {
    std::optional<int> devices;
    std::optional<int> images;
    std::optional<double> framesPerSecond;
    std::optional<std::pair<int, int>> imageSize;  // bytes a row x lines
    std::optional<std::uint32_t> lostLines;
    std::optional<std::filesystem::path> image;
};

std::string absolutePath(const std::filesystem::path& path) {
    std::error_code error;
    const auto full = std::filesystem::absolute(path, error);
    return (error ? path : full).string();
}

template <typename T, typename Show>
void summaryLine(const char* name, const std::optional<T>& value, Show show) {
    std::cout << "  " << std::left << std::setw(19) << name;
    if (value) {
        show(*value);
    } else {
        std::cout << "-";
    }
    std::cout << '\n';
}

void printSummary(const Summary& s) {
    std::cout << "summary:\n";
    summaryLine("devices found:", s.devices, [](int n) { std::cout << n; });
    summaryLine("frames per second:", s.framesPerSecond, [&](double fps) {
        std::cout << std::fixed << std::setprecision(1) << fps << " (" << s.images.value_or(0)
                  << " images)";
    });
    summaryLine("image size:", s.imageSize, [](const std::pair<int, int>& size) {
        std::cout << size.first << " x " << size.second << " (bytes a row x lines)";
    });
    summaryLine("lost lines:", s.lostLines, [](std::uint32_t n) {
        std::cout << n << " (line numbers the stations skipped, added up over all stations)";
    });
    summaryLine("first image:", s.image,
                [](const std::filesystem::path& p) { std::cout << absolutePath(p); });
    std::cout << "  " << std::left << std::setw(19) << "log folder:" << absolutePath(kLogFolder)
              << '\n';
}

// Prints each call's result and remembers the first failure.
class Steps {
public:
    bool report(const std::string& call, QOR_Result result) {
        std::cout << call << ": " << static_cast<int>(result)
                  << (result == QOR_SUCCESS ? "" : "  (failed)") << '\n';
        if (result != QOR_SUCCESS) fail(call + " returned " + std::to_string(result));
        return result == QOR_SUCCESS;
    }
    // A failure that is not an SDK result, e.g. "cv::imwrite could not write x.png".
    void fail(const std::string& what) {
        if (!firstFailure_) firstFailure_ = what;
    }
    bool allSucceeded() const { return !firstFailure_; }
    // The exit code; prints the outcome, naming the first failure.
    int finish() const {
        if (!firstFailure_) {
            std::cout << "demo succeeded\n";
            return 0;
        }
        std::cout << "demo failed: " << *firstFailure_ << '\n';
        return 1;
    }

private:
    std::optional<std::string> firstFailure_;
};

void showVersion(Steps& steps) {
    char version[32] = {};
    if (steps.report("QorZELT_SoftWare_Version", QorZELTCamera::QorZELT_SoftWare_Version(
                                                     version, sizeof version))) {
        std::cout << "SDK version " << version << '\n';
    }
}

QorZELT_PortInfo portOf(const QorZELT_DeviceInfo& device, int port) {
    QorZELT_PortInfo record;
    std::memcpy(&record, device.Ports + sizeof record * static_cast<std::size_t>(port),
                sizeof record);
    return record;
}

// Finds the cameras and prints each device: model, serial number, type code and its ports in the
// order discovery lists them, highest station first.
int findDevices(Steps& steps) {
    auto list = std::make_unique<QorZELT_DeviceInfoList>();
    if (!steps.report("QorZELT_FindDevice", QorZELTCamera::QorZELT_FindDevice(list.get()))) {
        return 0;
    }
    std::cout << "devices found: " << list->Count << '\n';
    for (int n = 0; n < list->Count; ++n) {
        const QorZELT_DeviceInfo& device = list->Devices[n];
        const QorZELT_PortInfo first = portOf(device, 0);
        std::cout << "device " << n << ": model " << first.DevTypeStr << ", serial " << first.DevSN
                  << ", type 0x" << std::hex << device.DeviceType << std::dec << ", "
                  << device.PortCount << " ports\n";
        for (int p = 0; p < device.PortCount && p < QORZELT_MAX_DEVICE_PORTS; ++p) {
            const QorZELT_PortInfo port = portOf(device, p);
            std::cout << "  port " << p << ": station " << device.PortCount - p << ", IP "
                      << port.IP << ", MAC " << port.MAC << ", firmware " << port.SoftVersion
                      << " of " << port.VerDate << '\n';
        }
    }
    return list->Count;
}

// Prints what the open camera reports about itself.
void showOpenDevice(Steps& steps, QorZELTCamera& camera) {
    auto info = std::make_unique<QorZELT_DeviceInfo>();
    if (!steps.report("QorZELT_Get_DevInfo", camera.QorZELT_Get_DevInfo(*info))) return;
    std::cout << "open device: type 0x" << std::hex << info->DeviceType << std::dec
              << ", transport " << info->mTransLayerType << ", " << info->PortCount << " ports\n";
    // The open camera lists its stations in ascending order.
    for (int p = 0; p < info->PortCount && p < QORZELT_MAX_DEVICE_PORTS; ++p) {
        if (info->mTransLayerType != 1) break;
        const QorZELT_PortInfo port = portOf(*info, p);
        std::cout << "  station " << p + 1 << ": IP " << port.IP << ", serial " << port.DevSN
                  << '\n';
    }
}

// What the acquisitions gave: the frame numbers, the rate and the first image (copied out of
// the camera's ring, which later frames overwrite).
struct Acquisitions {
    std::vector<std::uint64_t> frameNumbers;
    double framesPerSecond = 0.0;
    QorZELT_Buffer first{};
    cv::Mat firstImage;
};

bool usable(const QorZELT_Buffer& buffer) {
    return buffer.Image != nullptr && buffer.Width > 0 && buffer.Height > 0 &&
           buffer.Stride >= buffer.Width;
}

// Acquires `count` images. The rate is taken between the first and the last image (frames per
// second of the steady state); with one image, from the start of the acquisitions.
void acquire(Steps& steps, QorZELTCamera& camera, int count, Acquisitions& out) {
    out.frameNumbers.reserve(static_cast<std::size_t>(count));
    QorZELT_Buffer buffer{};
    QOR_Result result = QOR_SUCCESS;
    const auto begin = std::chrono::steady_clock::now();
    auto firstAt = begin;
    auto lastAt = begin;
    qorzelt_demo::AcquireWatchdog watchdog(camera, kAcquireLimit);
    for (int i = 0; i < count && result == QOR_SUCCESS; ++i) {
        result = camera.QorZELT_AcquireImage(&buffer);
        if (result != QOR_SUCCESS) break;
        lastAt = std::chrono::steady_clock::now();
        if (i == 0) {
            firstAt = lastAt;
            out.first = buffer;
            if (usable(buffer)) {
                out.firstImage = cv::Mat(buffer.Height, buffer.Width, CV_8UC1, buffer.Image,
                                         static_cast<std::size_t>(buffer.Stride))
                                     .clone();
            }
        }
        out.frameNumbers.push_back(buffer.FrameNumber);
    }
    watchdog.finish();
    if (watchdog.fired()) {
        std::cout << "no images within " << kAcquireLimit.count()
                  << " s: the watchdog stopped the camera\n";
        steps.report("QorZELT_Cmd_Stop (watchdog)", watchdog.stopResult());
    }
    steps.report("QorZELT_AcquireImage", result);

    const auto frames = out.frameNumbers.size();
    std::cout << "frames acquired: " << frames << '\n';
    std::cout << "frame numbers:";
    for (const auto number : out.frameNumbers) std::cout << ' ' << number;
    std::cout << '\n';
    if (frames == 0) return;
    const auto from = frames >= 2 ? firstAt : begin;
    const double seconds = std::chrono::duration<double>(lastAt - from).count();
    const double intervals = static_cast<double>(frames >= 2 ? frames - 1 : frames);
    out.framesPerSecond = seconds > 0.0 ? intervals / seconds : 0.0;
    std::ostringstream rate;
    rate << std::fixed << std::setprecision(1) << out.framesPerSecond;
    std::cout << "frames per second: " << rate.str() << '\n';
    std::cout << "image size: " << out.first.Width << " x " << out.first.Height
              << " bytes, stride " << out.first.Stride << ", pixel format "
              << out.first.PixelFormat << '\n';
    if (out.first.FusionValid) {
        std::cout << "fusion: " << out.first.FusionWidth << " x " << out.first.FusionHeight
                  << ", run time " << out.first.FusionTimeMs << " ms\n";
    }
}

std::optional<std::uint32_t> reportLostLines(Steps& steps, QorZELTCamera& camera) {
    std::uint32_t total = 0;
    char text[256] = {};
    if (!steps.report("QorZELT_AcquireError", camera.QorZELT_AcquireError(total, text, sizeof text))) {
        return std::nullopt;
    }
    std::cout << "lost lines: " << total << '\n';
    std::cout << "lost line report: \"" << text << "\"\n";
    return total;
}

// Saves the first image: Width x Height bytes, one byte a pixel, as PNG. Gives the file written.
std::optional<std::filesystem::path> saveFirstImage(Steps& steps, const Acquisitions& acquired) {
    if (acquired.frameNumbers.empty()) return std::nullopt;
    if (acquired.firstImage.empty()) {
        steps.fail("QorZELT_AcquireImage gave an empty first image");
        return std::nullopt;
    }
    bool written = false;
    try {
        written = cv::imwrite(kImageFile, acquired.firstImage);
    } catch (const cv::Exception& error) {
        std::cout << "cv::imwrite: " << error.what() << '\n';
    }
    if (!written) {
        steps.fail(std::string("cv::imwrite could not write ") + kImageFile);
        return std::nullopt;
    }
    std::cout << "saved first image: " << kImageFile << " (" << acquired.firstImage.cols << " x "
              << acquired.firstImage.rows << ")\n";
    return std::filesystem::path(kImageFile);
}

// Opens the first device and runs the acquisition; stops (when started) and closes whatever
// happened on the way.
void runCamera(Steps& steps, QorZELTCamera& camera, int frames, Summary& summary) {
    if (!steps.report("QorZELT_Cmd_Open", camera.QorZELT_Cmd_Open(0))) return;
    showOpenDevice(steps, camera);
    if (steps.report("QorZELT_Set_Acq_Intern_TrigPeriod",
                     camera.QorZELT_Set_Acq_Intern_TrigPeriod(kLineRateKHz, kSerialTimeoutMs))) {
        std::cout << "line rate: " << kLineRateKHz << " kHz\n";
    }
    if (steps.allSucceeded()) {
        // A failed start may leave stations started: stop in any case.
        if (steps.report("QorZELT_Cmd_Start", camera.QorZELT_Cmd_Start())) {
            Acquisitions acquired;
            acquire(steps, camera, frames, acquired);
            if (!acquired.frameNumbers.empty()) {
                summary.images = static_cast<int>(acquired.frameNumbers.size());
                summary.framesPerSecond = acquired.framesPerSecond;
                summary.imageSize = {acquired.first.Width, acquired.first.Height};
            }
            summary.lostLines = reportLostLines(steps, camera);
            summary.image = saveFirstImage(steps, acquired);
        }
        steps.report("QorZELT_Cmd_Stop", camera.QorZELT_Cmd_Stop());
    }
    steps.report("QorZELT_Cmd_Close", camera.QorZELT_Cmd_Close());
}

std::optional<int> framesFromArguments(int argc, char** argv) {
    if (argc < 2) return kDefaultFrames;
    char* end = nullptr;
    const long frames = std::strtol(argv[1], &end, 10);
    if (argc > 2 || end == argv[1] || *end != '\0' || frames < 1 || frames > kMostFrames) {
        return std::nullopt;
    }
    return static_cast<int>(frames);
}

}  // namespace

int main(int argc, char** argv) {
    const auto frames = framesFromArguments(argc, argv);
    if (!frames) {
        std::cerr << "usage: qorzelt_demo [frames]   (frames: 1 to " << kMostFrames
                  << ", default " << kDefaultFrames << ")\n";
        return 2;
    }
    qorzelt_demo::LogTail logs({std::string(kLogFolder) + "/CIS Operation Log.txt",
                                std::string(kLogFolder) + "/CIS Image Log.txt"});
    Steps steps;
    Summary summary;

    if (steps.report("QorZELT_Initialize", QorZELTCamera::QorZELT_Initialize())) {
        showVersion(steps);
        const int devices = findDevices(steps);
        summary.devices = devices;
        auto camera = std::make_unique<QorZELTCamera>();
        std::cout << "camera constructed\n";
        if (devices > 0) {
            runCamera(steps, *camera, *frames, summary);
        } else {
            steps.fail("QorZELT_FindDevice found no device");
        }
        camera.reset();
        std::cout << "camera destroyed\n";
    }
    steps.report("QorZELT_Terminate", QorZELTCamera::QorZELT_Terminate());

    // Info lines reach the files within about a second; "Terminate" is the last one written.
    logs.waitFor("Terminate", 3000);
    logs.printLast(std::cout, kLogLinesShown);
    printSummary(summary);
    return steps.finish();
}
