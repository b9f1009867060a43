#include "processing/qor_zelt_photometricstereo.h"

int qor_zelt_photometricstereo::updateParam() {
    std::lock_guard lock(mutex);
    // Each tool receives the record only while it exists; neither does before the fusion
    // libraries are attached, so there is nothing to send.
    return 1;
}
