// The sample application: drives the SDK through each step it offers and reports every result.
// It uses only the public headers. It exits 0 only when every step returned 0.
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
        useCamera();
    }
    steps.report("QorZELT_Terminate", QorZELTCamera::QorZELT_Terminate());

    // Info lines reach the files within about a second; "Terminate" is the last one written.
    logs.waitFor("Terminate", 3000);
    logs.print(std::cout);
    return steps.allSucceeded() ? 0 : 1;
}
