// The software dark and bright corrections: one block per sensor, the dark pass raising offsets
// in steps towards the dark target, the bright pass setting gains to target / mean.
#include <cmath>

#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/qor_zelt_correct.h"

namespace {

constexpr std::uint32_t kTargetTimeoutMs = 1000;
// The gain list has room for the most stations and sensors of any device type.
constexpr std::size_t kGainLists = 4;
constexpr std::size_t kGainEntries = 36;

std::int32_t firstDeviceType(const QorZELTCamera_p* camera) {
    if (camera == nullptr || camera->stations.empty()) return 0;
    return camera->stations.front()->m_deviceType;
}

// The models with eleven and fourteen sensors leave their outer columns out of the edge
// sensors' blocks.
bool hasEdgeMargins(std::int32_t deviceType) {
    switch (deviceType) {
        case 0x91111:
        case 0x91121:
        case 0xA1111:
        case 0xA1121:
            return true;
        default:
            return false;
    }
}

// Reads the target into `target` for the pass; false (with passFailure set) when it cannot.
bool readTarget(BaseCorrect& correction, qorzelt::CorrectTarget which, std::uint32_t& target) {
    if (correction.camera == nullptr) {
        correction.passFailure = QOR_NOT_OPEN;
        return false;
    }
    const QOR_Result read =
        qorzelt::getCorrectTarget(*correction.camera, which, target, kTargetTimeoutMs);
    if (read == QOR_SUCCESS) return true;
    correction.passFailure = read;
    return false;
}

}  // namespace

namespace qorzelt {

BlockMargins darkMargins(std::int32_t deviceType, std::int32_t block, std::int32_t sensors) {
    if (!hasEdgeMargins(deviceType)) return {0, 0};
    if (block == 0) return {200, 0};
    if (block == sensors - 1) return {0, 200};
    return {0, 0};
}

BlockMargins brightMargins(std::int32_t deviceType, std::int32_t block, std::int32_t sensors) {
    if (hasEdgeMargins(deviceType)) {
        if (block == 0) return {200, 20};
        if (block == sensors - 1) return {20, 200};
    }
    return {25, 25};
}

}  // namespace qorzelt

bool DarkCorrect::measureValue(const CorrectRegion& region, double& value, std::int32_t block) {
    const qorzelt::BlockMargins m = qorzelt::darkMargins(firstDeviceType(camera), block, sensorCount);
    return regionMin(region, value, m.left, m.right);
}

bool DarkCorrect::updateValue() {
    if (camera == nullptr || stationChannels <= 0) return false;
    qorzelt::SensorValueLists offsets;
    (void)qorzelt::getSensorOffsets(*camera, offsets);
    std::uint32_t target = 0;
    // Without a target the pass writes nothing and the request ends with the getter's code.
    if (!readTarget(*this, qorzelt::CorrectTarget::Dark, target)) return false;
    const double t = target;
    bool finished = true;
    for (std::int32_t i = 0; i < blockCount && i < static_cast<std::int32_t>(values.size()); ++i) {
        const double m = values[static_cast<std::size_t>(i)];
        if (!(t > m)) continue;
        const double step = (t - m) * 4.0 >= 12.0 ? 8 * 0.25 : 1 * 0.25;
        const std::size_t station = static_cast<std::size_t>(i / stationChannels);
        const std::size_t sensor = static_cast<std::size_t>(i % stationChannels);
        if (station < offsets.size() && sensor < offsets[station].size()) {
            offsets[station][sensor] += static_cast<float>(step);
        }
        if (i < sensorCount) finished = false;
    }
    (void)qorzelt::setSensorOffsets(*camera, offsets);
    return finished;
}

bool BrightCorrect::measureValue(const CorrectRegion& region, double& value, std::int32_t block) {
    const qorzelt::BlockMargins m =
        qorzelt::brightMargins(firstDeviceType(camera), block, sensorCount);
    return regionMean(region, value, m.left, m.right);
}

bool BrightCorrect::updateValue() {
    if (camera == nullptr || stationChannels <= 0) return false;
    qorzelt::SensorValueLists gains(kGainLists, std::vector<float>(kGainEntries, 1.0f));
    std::uint32_t target = 0;
    if (!readTarget(*this, qorzelt::CorrectTarget::Bright, target)) return false;
    const double t = target;
    for (std::int32_t i = 0; i < blockCount && i < static_cast<std::int32_t>(values.size()); ++i) {
        const double mean = values[static_cast<std::size_t>(i)];
        const std::size_t list = static_cast<std::size_t>(i / stationChannels);
        const std::size_t entry = static_cast<std::size_t>(i % stationChannels);
        if (list >= gains.size() || entry >= gains[list].size()) continue;
        const double gain = t / mean;
        // A black or unmeasurable block keeps unity: an infinite gain means nothing.
        if (std::isfinite(gain)) gains[list][entry] = static_cast<float>(gain);
    }
    (void)qorzelt::setSensorGains(*camera, gains);
    return true;
}
