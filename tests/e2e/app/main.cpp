// Prints the SDK version through the installed public header and library.
#include <cstdio>

#include <qorzelt/qorzelt.h>

int main() {
    char version[16] = {};
    const QOR_Result result = QorZELTCamera::QorZELT_SoftWare_Version(version, sizeof version);
    if (result != QOR_SUCCESS) {
        std::printf("QorZELT_SoftWare_Version failed: %d\n", static_cast<int>(result));
        return 1;
    }
    std::printf("QorZELT SDK %s\n", version);
    return 0;
}
