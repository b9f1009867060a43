/*
 * Computes one row of a flat picture from a station's registers. The enabled light blocks give an
 * exposure, each column's channel adds its offset and gain, and the pixel tables correct the
 * result if they are switched on. Registers are read anew for each row, so a changed setting shows
 * in the next row computed.
 */
#include "qorzelt_sim/flat_pattern.h"

#include <algorithm>
#include <cmath>

#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/model.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {
namespace {

constexpr std::uint32_t kLightBlocks = 12;
constexpr std::uint32_t lightStart(std::uint32_t k) { return 0x01020104u + 0x10u * k; }
constexpr std::uint32_t lightEnd(std::uint32_t k) { return 0x01020108u + 0x10u * k; }

struct Sensor {
    double offset = 0.0;
    double gain = 1.0;
};

Sensor sensorOf(RegisterFile& registers, AfeChip chip, int afe, int channel) {
    if (chip == AfeChip::WholeStep) {
        // The offset here has no sign: 0 to 63 whole grey levels.
        return {static_cast<double>(registers.peek(wholeStepOffsetAddress(afe, channel)) & 0x3Fu),
                static_cast<double>(registers.peek(wholeStepGainAddress(afe, channel)) & 0x7Fu) /
                    kWholeStepUnityGain};
    }
    // The offset counts quarter grey levels, with its sign in a separate register: magnitude 10
    // with the sign bit set is -2.5.
    const double magnitude =
        static_cast<double>(registers.peek(offsetMagnitudeAddress(afe, channel)) & 0xFFu) / 4.0;
    const bool negative = (registers.peek(offsetSignAddress(afe, channel)) & 1u) != 0;
    return {negative ? -magnitude : magnitude,
            static_cast<double>(registers.peek(quarterStepGainAddress(afe, channel)) & 0xFFu) /
                kQuarterStepUnityGain};
}

// The pixel-table index of channel k of a station (within each front end counted downwards).
std::uint32_t tableIndex(std::uint32_t k, std::uint32_t perAfe) {
    // Indices start at 1. With 4 channels per front end, channels 0 to 3 give 4, 3, 2, 1 and
    // channels 4 to 7 give 8, 7, 6, 5.
    return (k / perAfe + 1) * perAfe - k % perAfe;
}

std::uint8_t clampGrey(double v) {
    // Written as a negated test so that NaN also becomes 0 and never reaches lround.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(std::lround(v));
}

}  // namespace

std::uint32_t flatExposureTicks(Station& station) {
    RegisterFile& registers = station.registers();
    const std::uint32_t mask = registers.peek(kLightMaskRegister);
    std::uint32_t total = 0;
    for (std::uint32_t k = 0; k < kLightBlocks; ++k) {
        if ((mask & (1u << k)) == 0) continue;
        const std::uint32_t start = registers.peek(lightStart(k));
        const std::uint32_t end = registers.peek(lightEnd(k));
        // A block whose end is not after its start adds nothing, which also keeps the unsigned
        // difference from wrapping. Overlapping blocks count in full: 100 to 400 and 300 to 350
        // give 350 ticks.
        if (end > start) total += end - start;
    }
    return total;
}

void flatPictureRow(Station& station, std::uint32_t pictureBytes, std::vector<std::uint8_t>& row) {
    row.resize(pictureBytes);
    const ModelDescription& model = station.model();
    RegisterFile& registers = station.registers();
    const int afes = std::max(model.afes, 1);
    const int perAfe = std::max(model.channelsPerAfe, 1);
    const auto channels = static_cast<std::uint32_t>(afes * perAfe);
    // Channels span the image area; a station whose picture is narrower ends inside it.
    const std::uint32_t area =
        station.geometry().imageAreaBytes != 0 ? station.geometry().imageAreaBytes : pictureBytes;
    // At least 1, since columns are divided by it below.
    const std::uint32_t width = std::max<std::uint32_t>(area / channels, 1);
    const AfeChip chip = afeChipOf(model.model);
    std::vector<Sensor> sensors(channels);
    for (std::uint32_t s = 0; s < channels; ++s) {
        // A model without front ends keeps the default sensor, offset 0 and gain 1.
        if (model.afes > 0) {
            sensors[s] = sensorOf(registers, chip, static_cast<int>(s) / perAfe,
                                  static_cast<int>(s) % perAfe);
        }
    }
    const double light = kFlatLightPerTick * flatExposureTicks(station);
    const bool tables = (registers.peek(kPixelCorrectEnableRegister) & 1u) != 0;
    for (std::uint32_t c = 0; c < pictureBytes; ++c) {
        // The division may leave columns over, and the last channel takes them: area 1000 with 12
        // channels gives width 83, so columns 996 to 999 belong to channel 11.
        const std::uint32_t k = std::min(c / width, channels - 1);
        const Sensor& s = sensors[k];
        double value = s.gain * (flatDarkLevel(c) + s.offset + flatResponse(c) * light);
        // Saturation comes before the tables, so correction cannot bring back light above 255.
        value = std::clamp(value, 0.0, 255.0);
        if (tables) {
            const std::uint32_t idx = tableIndex(k, static_cast<std::uint32_t>(perAfe));
            const std::uint32_t j = c - k * width;
            const double off = pixelOffsetCode(station, idx, j) / 4.0;
            const double gain = pixelGainCode(station, idx, j) / 64.0;
            // The tables work on whole grey levels. Value 100.4 with offset code 8 and gain code
            // 96 gives 2 + (100 - 2) * 1.5 = 149.
            value = off + (std::round(value) - off) * gain;
        }
        row[c] = clampGrey(value);
    }
}

}  // namespace qorzelt_sim
