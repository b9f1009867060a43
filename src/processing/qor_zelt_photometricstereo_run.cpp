// The fusion runs of the photometric-stereo object. Both hand the light images of one frame to
// a fusion tool; until a fusion library is attached to this build there is no tool to hand them
// to, so a run reports that as the error the image acquisition turns into its result 58.
#include <stdexcept>

#include "processing/qor_zelt_photometricstereo.h"

namespace {

[[noreturn]] void noFusionLibrary() {
    throw std::runtime_error("fusion library not available");
}

}  // namespace

int qor_zelt_photometricstereo::testTopoLuxUncalibration_CPU(
    std::uint8_t* /*frame*/, std::int32_t /*lights*/, std::int32_t /*rows*/,
    std::int32_t /*cols*/, std::int32_t /*remainder*/, cv::Mat** /*outputs*/,
    std::int64_t& /*runTimeMs*/, QorZELTCamera_p* /*camera*/) {
    noFusionLibrary();
}

int qor_zelt_photometricstereo::testTopoLuxUncalibration_CUDA(
    std::uint8_t* /*frame*/, std::int32_t /*lights*/, std::int32_t /*rows*/,
    std::int32_t /*cols*/, std::int32_t /*remainder*/, cv::Mat** /*outputs*/,
    std::int64_t& /*runTimeMs*/) {
    noFusionLibrary();
}
