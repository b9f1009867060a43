// The software pixel correction: a dark pass keeps every column's mean, the bright pass takes
// every column's minimum, computes a gain per column that maps its dark-to-bright range onto the
// pixel target, and uploads the gain and offset tables position by position.
#include <cmath>
#include <optional>

#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/qor_zelt_correct.h"

namespace {

constexpr std::uint32_t kTargetTimeoutMs = 1000;

constexpr std::uint32_t kGainPosition = 0x01040104;
constexpr std::uint32_t kGainEntries = 0x0104010C;
constexpr std::uint32_t kGainCommit = 0x01040100;
constexpr std::uint32_t kOffsetPosition = 0x01040304;
constexpr std::uint32_t kOffsetEntries = 0x0104030C;
constexpr std::uint32_t kOffsetCommit = 0x01040300;

// The gain code of 1.0: what a column without a usable gain receives.
constexpr std::uint32_t kUnityGainCode = 64;

// x truncated toward zero, or nothing when it is not finite or beyond 2^62 (no conversion of it
// is defined, and no register could hold it).
std::optional<std::int64_t> wholePart(double x) {
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    if (!(std::fabs(x) < kLimit)) return std::nullopt;
    return static_cast<std::int64_t>(x);
}

}  // namespace

namespace qorzelt {

std::uint32_t pixelGainCode(double gain) noexcept {
    const std::optional<std::int64_t> whole = wholePart(gain);
    if (!whole) return kUnityGainCode;
    std::int64_t integer = *whole;
    // std::round rounds halves away from zero.
    auto fraction = static_cast<std::int64_t>(std::round((gain - static_cast<double>(integer)) * 64.0));
    if (fraction == 64) {
        integer += 1;
        fraction = 0;
    }
    return ((static_cast<std::uint32_t>(integer) & 0xFu) << 6) |
           (static_cast<std::uint32_t>(fraction) & 0x3Fu);
}

std::uint32_t pixelOffsetCode(double level) noexcept {
    const auto scaled = static_cast<float>(level * 4.0);
    return static_cast<std::uint32_t>(wholePart(scaled).value_or(0));
}

std::int32_t pixelTableIndex(std::int32_t channel, std::int32_t channelsPerAfe) noexcept {
    if (channelsPerAfe <= 0) return 0;
    return (channel / channelsPerAfe + 1) * channelsPerAfe - channel % channelsPerAfe;
}

}  // namespace qorzelt

bool PixelCorrect::measureValue(const CorrectRegion& region, double& value, std::int32_t) {
    if (darkPhase) return regionMean(region, value, 25, 25);
    if (brightPhase) return regionMin(region, value, 0, 0);
    return false;
}

void PixelCorrect::setCorrectEnable(std::int32_t value) {
    writeCorrectEnable(value);
    if (value == 0) frameSkip.store(-1);
}

bool PixelCorrect::updateValue() {
    if (darkPhase) {
        darkValues = std::move(values);
        values.clear();
        return true;
    }
    if (!brightPhase || camera == nullptr) return false;
    brightValues = std::move(values);
    values.clear();
    gainValues.clear();
    std::uint32_t target = 0;
    const QOR_Result read =
        qorzelt::getCorrectTarget(*camera, qorzelt::CorrectTarget::Pixel, target, kTargetTimeoutMs);
    if (read != QOR_SUCCESS) {
        // Without a target nothing is computed or written; the request reports the getter's code.
        passFailure = read;
        return false;
    }
    const double t = target;
    for (std::int32_t i = 0; i < blockCount; ++i) {
        const auto c = static_cast<std::size_t>(i);
        const double dark = c < darkValues.size() ? darkValues[c] : 0.0;
        const double bright = c < brightValues.size() ? brightValues[c] : 0.0;
        const double gain = (t - dark) / (bright - dark);
        gainValues.push_back(gain);
        QOR_OP_INFO("{}:({} - {}) / ({} - {}) = {}", i, t, dark, bright, dark, gain);
        // A zero gain blacks the column out, an unusable one (bright = dark) gets unity: both
        // are worth an error line.
        if (gain == 0.0 || !std::isfinite(gain)) {
            QOR_OP_ERROR("{}:({} - {}) / ({} - {}) = {}", i, t, dark, bright, dark, gain);
        }
    }
    offsetValues = std::move(darkValues);
    darkValues.clear();
    if (static_cast<std::int64_t>(_col) * allChannelsALLPorts != static_cast<std::int64_t>(w) ||
        stationChannels <= 0) {
        QOR_OP_ERROR("_col:{}, allChannelsALLPorts:{},w:{}", _col, allChannelsALLPorts, w);
        passFailure = QOR_FAILED;
        return false;
    }
    const auto codeAt = [](const std::vector<double>& list, std::size_t c, auto code) {
        return c < list.size() ? code(list[c]) : code(0.0);
    };
    for (std::uint32_t j = 0; j < _col; ++j) {
        for (std::size_t s = 0; s < camera->stations.size(); ++s) {
            writeStation(static_cast<std::int32_t>(s), kGainPosition, j);
            writeStation(static_cast<std::int32_t>(s), kOffsetPosition, j);
        }
        for (std::int32_t k = 0; k < allChannelsALLPorts; ++k) {
            const std::size_t c = static_cast<std::size_t>(k) * _col + j;
            const std::int32_t station = k / stationChannels;
            const auto idx = static_cast<std::uint32_t>(
                qorzelt::pixelTableIndex(k % stationChannels, channelCount));
            writeStation(station, kGainEntries + 4 * idx,
                         codeAt(gainValues, c, qorzelt::pixelGainCode));
            writeStation(station, kOffsetEntries + 4 * idx,
                         codeAt(offsetValues, c, qorzelt::pixelOffsetCode));
        }
        for (std::size_t s = 0; s < camera->stations.size(); ++s) {
            writeStation(static_cast<std::int32_t>(s), kGainCommit, 1);
            writeStation(static_cast<std::int32_t>(s), kOffsetCommit, 1);
        }
    }
    return true;
}
