// Model-dependent counts: sensors, AFEs and channels per station, stations per device, the
// HOST_INIT masks of stations with unused AFEs, and the correction status values of a finished
// in-camera correction. Codes are matched whole; no digit is masked.

#include <span>
#include <unordered_map>

#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_tables.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt {
namespace {

// Sensors per station, AFEs per station, channels per AFE, stations per device.
constexpr ModelCountRow kModelCountRows[] = {
    {{0x11111, 0x11121, 0x12111, 0x12121}, {21, 3, 9, 1}},
    {{0x11112, 0x11122}, {24, 4, 6, 1}},
    {{0x21111, 0x21121, 0x22111, 0x22121}, {32, 4, 9, 1}},
    {{0x21112, 0x21122}, {18, 3, 6, 2}},
    {{0x31111, 0x31121, 0x32111, 0x32121}, {27, 3, 9, 2}},
    {{0x31112, 0x31122}, {18, 3, 6, 3}},
    {{0x41111, 0x41121, 0x42111, 0x42121}, {36, 4, 9, 2}},
    {{0x51111, 0x51121, 0x52111, 0x52121}, {27, 3, 9, 3}},
    {{0x51112, 0x51122}, {24, 4, 6, 4}},
    {{0x61111, 0x61112, 0x61121, 0x61122, 0x62111, 0x62121}, {36, 4, 9, 3}},
    {{0x71111, 0x71121, 0x71131, 0x72131}, {20, 3, 9, 1}},
    {{0x81112, 0x81122}, {18, 3, 6, 1}},
    {{0x91111, 0x91121}, {11, 4, 9, 1}},
    {{0xA1111, 0xA1121}, {14, 4, 9, 1}},
    {{0xB1111, 0xB1121}, {36, 4, 9, 3}},
    {{0xC1112, 0xC1122}, {18, 3, 6, 2}},
    {{0xD1211, 0xD1221, 0xE1211, 0xE1221}, {27, 3, 9, 1}},
    {{0xF1111, 0xF1121}, {36, 4, 9, 2}},
    {{0x101111, 0x101121}, {36, 4, 9, 3}},
    {{0x1001143, 0x1001153, 0x3001243, 0x3001253}, {4, 4, 1, 1}},
    {{0x2001143, 0x2001153}, {4, 4, 1, 2}},
    // Two stations, although their register table's NETWORK_PORTS holds 1.
    {{0x3001143, 0x3001153}, {4, 4, 1, 2}},
};
constexpr ModelCounts kUnknownModelCounts = {36, 3, 3, 1};

// The last (or only) station of these models carries fewer AFEs; a set bit marks an AFE without
// sensors.
constexpr HostInitRow kHostInitRows[] = {
    {{0x51112, 0x51122}, 4, 14},
    {{0x61111, 0x61121, 0x62111, 0x62121}, 3, 12},
    {{0x91111, 0x91121}, 1, 12},
    {{0xA1111, 0xA1121}, 1, 12},
    {{0xB1111, 0xB1121}, 3, 12},
    {{0xE1211, 0xE1221}, 1, 6},
    {{0xF1111, 0xF1121}, 2, 12},
    {{0x101111, 0x101121}, 3, 8},
};

const std::unordered_map<DeviceTypeCode, ModelCounts>& countsByCode() {
    static const std::unordered_map<DeviceTypeCode, ModelCounts> map = [] {
        std::unordered_map<DeviceTypeCode, ModelCounts> m;
        for (const ModelCountRow& row : kModelCountRows) {
            for (DeviceTypeCode code : row.codes) m.try_emplace(code, row.counts);
        }
        return m;
    }();
    return map;
}

// Built while the library loads, so no exported call waits for it.
[[maybe_unused]] const auto& kCountsAtLoad = countsByCode();

void logDeviceTypeError(DeviceTypeCode type) noexcept {
    try {
        QOR_OP_ERROR("device type error: {:x}", type);
    } catch (...) {
        // A log line that cannot be written does not change the answer.
    }
}

// The counts of a code, or the defaults with the error line.
ModelCounts countsOf(DeviceTypeCode type) noexcept {
    const auto& map = countsByCode();
    if (const auto it = map.find(type); it != map.end()) return it->second;
    logDeviceTypeError(type);
    return kUnknownModelCounts;
}

struct CalibrateStatus {
    std::uint32_t status;
    std::uint32_t status2;
    bool compareStatus2;
};
constexpr CalibrateStatus kFullWordAndSecond = {0xFFFFFFFFu, 0xFu, true};

// The finished-correction status of a station; false for a code without a row.
bool calibrateStatusOf(DeviceTypeCode type, std::int64_t station, bool variant,
                       CalibrateStatus& out) noexcept {
    switch (type) {
        case 0x11111: case 0x11121: case 0x12111: case 0x12121:
            out = {variant ? 0x7FFFFFFu : 0x1FFFFFu, 0, false};
            return true;
        case 0x11112: case 0x11122: case 0x21111: case 0x21121: case 0x22111: case 0x22121:
        case 0x41111: case 0x41121: case 0x42111: case 0x42121:
            out = kFullWordAndSecond;
            return true;
        case 0x61111: case 0x61112: case 0x61121: case 0x61122: case 0x62111: case 0x62121:
            out = station == 3 ? CalibrateStatus{0x3FFFFu, 0, false} : kFullWordAndSecond;
            return true;
        case 0xB1111: case 0xB1121: case 0xF1111: case 0xF1121: case 0x101111: case 0x101121:
            out = station == 3 ? CalibrateStatus{0xFFFu, 0, false} : kFullWordAndSecond;
            return true;
        case 0x21112: case 0x21122: case 0x31112: case 0x31122: case 0x81112: case 0x81122:
        case 0xC1112: case 0xC1122: case 0xD1211: case 0xD1221:
            out = {0x3FFFFu, 0, false};
            return true;
        case 0x51112: case 0x51122:
            out = {station == 4 ? 0x3Fu : 0x3FFFFu, 0, false};
            return true;
        case 0x31111: case 0x31121: case 0x32111: case 0x32121: case 0x51111: case 0x51121:
        case 0x52111: case 0x52121: case 0x71111: case 0x71121: case 0x71131: case 0x72131:
            out = {0x7FFFFFFu, 0, false};
            return true;
        case 0x91111: case 0x91121: case 0xA1111: case 0xA1121:
            // The second word is compared, and reads 0 once these models have finished.
            out = {0x3FFFFu, 0, true};
            return true;
        case 0x1001143: case 0x1001153: case 0x2001143: case 0x2001153:
        case 0x3001143: case 0x3001153: case 0x3001243: case 0x3001253:
            out = {0xFFFFu, 0, false};
            return true;
        default:
            // 0xE1211 and 0xE1221 are corrected in software, so the in-camera poll never asks.
            return false;
    }
}

}  // namespace

std::span<const ModelCountRow> modelCountRows() noexcept { return kModelCountRows; }
std::span<const HostInitRow> hostInitRows() noexcept { return kHostInitRows; }

void manager_get_sensor_num(DeviceTypeCode type, std::int32_t& sensors) noexcept {
    sensors = countsOf(type).sensors;
}
void manager_get_afe_num(DeviceTypeCode type, std::int32_t& afes) noexcept {
    afes = countsOf(type).afes;
}
void manager_get_channel_num(DeviceTypeCode type, std::int32_t& channels) noexcept {
    channels = countsOf(type).channels;
}
std::int32_t manager_get_ethernet_ports(DeviceTypeCode type) noexcept {
    return countsOf(type).ports;
}

bool manager_get_host_init_value(DeviceTypeCode type, std::int32_t station,
                                 std::int32_t& mask) noexcept {
    // Matched on the (code, station) pair: the same rows as code * 10 + station for stations 1
    // to 4, without its signed overflow.
    for (const HostInitRow& row : kHostInitRows) {
        if (row.station != station) continue;
        for (DeviceTypeCode code : row.codes) {
            if (code == type) {
                mask = row.mask;
                return true;
            }
        }
    }
    return false;
}

void manager_calibrate_status_value(DeviceTypeCode type, std::int64_t station, bool variant,
                                    std::uint32_t& status, std::uint32_t& status2,
                                    bool& compareStatus2) noexcept {
    (void)manager_calibrate_status_found(type, station, variant, status, status2, compareStatus2);
}

bool manager_calibrate_status_found(DeviceTypeCode type, std::int64_t station, bool variant,
                                    std::uint32_t& status, std::uint32_t& status2,
                                    bool& compareStatus2) noexcept {
    CalibrateStatus expected{};
    if (!calibrateStatusOf(type, station, variant, expected)) {
        logDeviceTypeError(type);
        return false;
    }
    status = expected.status;
    status2 = expected.status2;
    compareStatus2 = expected.compareStatus2;
    return true;
}

}  // namespace qorzelt
