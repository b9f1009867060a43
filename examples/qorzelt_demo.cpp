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

// Opens the first device, prints what the open camera reports about itself, and closes it.
void openAndClose(Steps& steps, QorZELTCamera& camera) {
    if (!steps.report("QorZELT_Cmd_Open", camera.QorZELT_Cmd_Open(0))) return;
    auto info = std::make_unique<QorZELT_DeviceInfo>();
    if (steps.report("QorZELT_Get_DevInfo", camera.QorZELT_Get_DevInfo(*info))) {
        std::cout << "open device: type 0x" << std::hex << info->DeviceType << std::dec
                  << ", transport " << info->mTransLayerType << ", " << info->PortCount
                  << " ports\n";
        // The open camera lists its stations in ascending order.
        for (int p = 0; p < info->PortCount && p < QORZELT_MAX_DEVICE_PORTS; ++p) {
            if (info->mTransLayerType != 1) break;
            const QorZELT_PortInfo port = portOf(*info, p);
            std::cout << "  station " << p + 1 << ": IP " << port.IP << ", serial " << port.DevSN
                      << '\n';
        }
    }
    steps.report("QorZELT_Cmd_Close", camera.QorZELT_Cmd_Close());
}

void useCamera(Steps& steps, int devices) {
    auto camera = std::make_unique<QorZELTCamera>();
    std::cout << "camera constructed\n";
    if (devices > 0) openAndClose(steps, *camera);
    camera.reset();
    std::cout << "camera destroyed\n";
}

}  // namespace

int main() {
    qorzelt_demo::LogTail logs({"logs/CIS Operation Log.txt", "logs/CIS Image Log.txt"});
    Steps steps;

    showVersion(steps);
    if (steps.report("QorZELT_Initialize", QorZELTCamera::QorZELT_Initialize())) {
        const int devices = findDevices(steps);
        useCamera(steps, devices);
    }
    steps.report("QorZELT_Terminate", QorZELTCamera::QorZELT_Terminate());

    // Info lines reach the files within about a second; "Terminate" is the last one written.
    logs.waitFor("Terminate", 3000);
    logs.print(std::cout);
    return steps.allSucceeded() ? 0 : 1;
}
