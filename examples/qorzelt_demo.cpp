// The sample application: drives the SDK through each step it offers and reports every result.
// It uses only the public headers. It exits 0 only when every step returned 0.
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <qorzelt/qorzelt.h>

#include "demo_log_tail.h"

namespace {

// Prints a step's result and remembers whether every step so far succeeded.
class Steps {
public:
    bool report(const std::string& step, QOR_Result result) {
        std::cout << step << ": " << static_cast<int>(result)
                  << (result == QOR_SUCCESS ? "" : "  (failed)") << '\n';
        allSucceeded_ = allSucceeded_ && result == QOR_SUCCESS;
        return result == QOR_SUCCESS;
    }
    bool allSucceeded() const { return allSucceeded_; }

private:
    bool allSucceeded_ = true;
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
void findDevices(Steps& steps) {
    auto list = std::make_unique<QorZELT_DeviceInfoList>();
    if (!steps.report("QorZELT_FindDevice", QorZELTCamera::QorZELT_FindDevice(list.get()))) return;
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
}

void useCamera() {
    auto camera = std::make_unique<QorZELTCamera>();
    std::cout << "camera constructed\n";
    camera.reset();
    std::cout << "camera destroyed\n";
}

}  // namespace

int main() {
    qorzelt_demo::LogTail logs({"logs/CIS Operation Log.txt", "logs/CIS Image Log.txt"});
    Steps steps;

    showVersion(steps);
    if (steps.report("QorZELT_Initialize", QorZELTCamera::QorZELT_Initialize())) {
        findDevices(steps);
        useCamera();
    }
    steps.report("QorZELT_Terminate", QorZELTCamera::QorZELT_Terminate());

    // Info lines reach the files within about a second; "Terminate" is the last one written.
    logs.waitFor("Terminate", 3000);
    logs.print(std::cout);
    return steps.allSucceeded() ? 0 : 1;
}
