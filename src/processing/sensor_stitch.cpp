/*
 * Loads the stitch calibration of a segmented camera from its stations' registers into two
 * parameter sets, one per resolution, and copies them to the working sets. Constant tables drive
 * init: a row pairs a register base with member pointers to its destination, so the same loops
 * serve both resolutions. Per-sensor values come from every station; the scalings, enable words
 * and stitch mode come from the first one. The words read pass through one running variable, so
 * the order of the reads decides what a failed read stores.
 */
#include "processing/sensor_stitch.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/qor_zelt_log.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_type.h"

namespace {

// Every stitch register is read and written with this serial time-out.
constexpr std::uint32_t kStitchTimeoutMs = 1000;
// Taken as a float this pattern is a NaN, which would spread through arithmetic done with it.
constexpr std::uint32_t kUnsetWord = 0xFFFFFFFFu;

// The per-sensor blocks, 16 bytes apart, in the order each sensor's registers are handled.
struct SensorBlock {
    // Register of sensor 0; sensor s follows at base + 4 * s, so the 16 bytes of a block hold four
    // sensors.
    std::uint32_t base;
    // Picks the resolution, and values picks the array inside it; init joins them as
    // (this->*set).*values.
    SensorStitchParam qor_zelt_Sensor_Stitch::*set;
    std::vector<float> SensorStitchParam::*values;
};
constexpr SensorBlock kSensorBlocks[] = {
    {0x01011010, &qor_zelt_Sensor_Stitch::param1800, &SensorStitchParam::dx},
    {0x01011020, &qor_zelt_Sensor_Stitch::param1800, &SensorStitchParam::dy},
    {0x01011030, &qor_zelt_Sensor_Stitch::param1800, &SensorStitchParam::shear},
    {0x01011050, &qor_zelt_Sensor_Stitch::param900, &SensorStitchParam::dx},
    {0x01011060, &qor_zelt_Sensor_Stitch::param900, &SensorStitchParam::dy},
    {0x01011070, &qor_zelt_Sensor_Stitch::param900, &SensorStitchParam::shear},
};

// The first-station registers of one resolution: three scalings and the enable word.
struct ScaleBlock {
    // Four consecutive words start here: X at +0, Y at +4, new Y at +8 and the enable word at +12.
    std::uint32_t base;
    SensorStitchParam qor_zelt_Sensor_Stitch::*set;
};
constexpr ScaleBlock kScaleBlocks[] = {{0x01011040, &qor_zelt_Sensor_Stitch::param1800},
                                       {0x01011080, &qor_zelt_Sensor_Stitch::param900}};
constexpr std::uint32_t kStitchModeRegister = 0x01011090;

// Reinterprets the bits without numeric conversion: 0x3F800000 becomes 1.0f.
float asFloat(std::uint32_t word) { return std::bit_cast<float>(word); }

// The loop takes its count from dx alone, so dy and shear must be at least as long; init sizes all
// three alike.
void logSet(const SensorStitchParam& set) {
    for (std::size_t j = 0; j < set.dx.size(); ++j) {
        QOR_OP_INFO("{}-> dx:{},dy:{},shear:{}", j, set.dx[j], set.dy[j], set.shear[j]);
    }
    QOR_OP_INFO("scalingX:{}, scalingY:{}, scalingNewY:{}, isEnable:{}", set.scalingX,
                set.scalingY, set.scalingNewY, set.isEnable);
}

}  // namespace

qor_zelt_Sensor_Stitch::qor_zelt_Sensor_Stitch(QorZELTCamera_p* owner) : ownerCamera(owner) {}

void qor_zelt_Sensor_Stitch::clear_unset_register(int position, std::uint32_t address) {
    const auto& stations = ownerCamera->stations;
    if (position < 0 || static_cast<std::size_t>(position) >= stations.size()) return;
    Operator& station = *stations[static_cast<std::size_t>(position)];
    std::uint32_t word = 0;
    if (station.ReadRegister(address, word, kStitchTimeoutMs) != QOR_SUCCESS) return;
    if (word != kUnsetWord) return;
    (void)station.WriteRegister(address, 0, kStitchTimeoutMs);
}

void qor_zelt_Sensor_Stitch::refresh_dy(int mode) {
    if (mode != 0 && mode != 1) return;
    workParam1800.dy = param1800.dy;
    workParam900.dy = param900.dy;
}

void qor_zelt_Sensor_Stitch::init() {
    const auto& stations = ownerCamera->stations;
    if (stations.empty()) return;
    const qorzelt::DeviceTypeCode type = stations.front()->m_deviceType;
    if (!qorzelt::isSegmentedDeviceType(type)) return;
    // Set before the port check, so a device with an unexpected number of stations returns with
    // the switch on and its parameter sets unchanged.
    stitchEnabled = true;

    std::int32_t sensors = 0;
    qorzelt::manager_get_sensor_num(type, sensors);
    const std::int32_t ports = qorzelt::manager_get_ethernet_ports(type);
    if (ports != static_cast<std::int32_t>(stations.size()) || sensors < 0) return;
    const auto perStation = static_cast<std::size_t>(sensors);
    // Two ports with four sensors each give 8 entries per array. Every array is replaced by zeros,
    // so no per-sensor value of an earlier opening remains.
    const std::size_t n = static_cast<std::size_t>(ports) * perStation;
    for (const SensorBlock& block : kSensorBlocks) (this->*block.set).*block.values = std::vector<float>(n);

    // One running word: a failed read leaves the last word read (0 before any).
    std::uint32_t word = 0;
    const auto readInto = [&word](Operator& station, std::uint32_t address) {
        // A local target keeps word untouched whatever a failed read leaves in its output.
        std::uint32_t read = 0;
        if (station.ReadRegister(address, read, kStitchTimeoutMs) == QOR_SUCCESS) word = read;
        return word;
    };
    for (std::size_t i = 0; i < stations.size(); ++i) {
        Operator& station = *stations[i];
        for (std::size_t s = 0; s < perStation; ++s) {
            // With four sensors per station, sensor 2 of the second station lands at 4 * 1 + 2 =
            // 6.
            const std::size_t j = perStation * i + s;
            for (const SensorBlock& block : kSensorBlocks) {
                // Sensor 2 of the 900 dy block is at 0x01011060 + 8 = 0x01011068.
                const std::uint32_t address = block.base + 4 * static_cast<std::uint32_t>(s);
                // Has to precede the read below, so that a register just reset to 0 is read in its
                // new state.
                clear_unset_register(static_cast<int>(i), address);
                ((this->*block.set).*block.values)[j] = asFloat(readInto(station, address));
            }
        }
    }
    Operator& first = *stations.front();
    for (const ScaleBlock& block : kScaleBlocks) {
        SensorStitchParam& set = this->*block.set;
        set.scalingX = asFloat(readInto(first, block.base));
        set.scalingY = asFloat(readInto(first, block.base + 4));
        set.scalingNewY = asFloat(readInto(first, block.base + 8));
        // Any non-zero word becomes 1, including one carried over from an earlier read when this
        // read fails.
        set.isEnable = readInto(first, block.base + 12) != 0 ? 1 : 0;
    }
    stitchMode = readInto(first, kStitchModeRegister) != 0 ? 1 : 0;

    const std::int32_t flip = ownerCamera->flipEnabled;
    // Otherwise flipState keeps its previous value.
    if (ownerCamera->flipWritable != 0 && flip >= 0 && flip <= 3) flipState = flip;

    QOR_OP_INFO("1800:");
    logSet(param1800);
    QOR_OP_INFO("900:");
    logSet(param900);
    workParam1800 = param1800;
    workParam900 = param900;
    refresh_dy(stitchMode);
}
