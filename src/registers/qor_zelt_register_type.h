#pragma once

// Model knowledge of the SDK: model strings to device type codes, the per-model register maps
// and their lookup through a station's RegisterManager, and the model-dependent counts.
// Everything here reads constant tables built at library load; any thread may call it at any
// time without a lock. Log lines go to "Operation Log" and are dropped while it does not exist.

#include <cstdint>
#include <string>
#include <string_view>

#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_keys.h"

namespace qorzelt {

// ---- Model strings -------------------------------------------------------------------------

// The device type code of a full model name, or -1 with the warning "Type String = {} not
// found" (the argument as passed). NUL bytes are removed first; otherwise the match is exact.
// Only the copy of the string can throw (allocation).
void manager_get_device_type_from_str(DeviceTypeCode& out, std::string model);

// The full model name of a short catalogue name; any other name comes back with its NUL bytes
// removed, and with the warning "DeviceType = {} not found" when it is no full model name either.
void manager_from_str_to_str(std::string in, std::string& out);

// ---- Register maps -------------------------------------------------------------------------

// The per-station key of the register-map lookup, set once by the camera open.
struct RegisterManager {
    std::int32_t variant = 0;  // register-map variant of the 0x11111 group
    DeviceTypeCode type = kUnknownDeviceType;

    // The value stored under key in the station's table, or 0. A key the table lacks logs
    // "DeviceType={}, Addr not found: {}" except for the 1800/900-dpi tables; a code without a
    // table gives 0 for every key, silently. A hit is one hash lookup: no lock, allocation or log.
    std::uint32_t getAddress(std::string_view key) const noexcept;
};

// ---- Model-dependent counts ----------------------------------------------------------------
// An unknown code gives the defaults 36 sensors, 3 AFEs, 3 channels and 1 port and logs the error
// "device type error: {:x}".

void manager_get_sensor_num(DeviceTypeCode type, std::int32_t& sensors) noexcept;    // per station
void manager_get_afe_num(DeviceTypeCode type, std::int32_t& afes) noexcept;          // per station
void manager_get_channel_num(DeviceTypeCode type, std::int32_t& channels) noexcept;  // per AFE
// Stations of one device (for 0x3001143 and 0x3001153 this differs from NETWORK_PORTS).
std::int32_t manager_get_ethernet_ports(DeviceTypeCode type) noexcept;

// The HOST_INIT mask (one bit per AFE without sensors) of a station that has one; false, with
// mask untouched and nothing logged, for every other (code, station) pair.
bool manager_get_host_init_value(DeviceTypeCode type, std::int32_t station,
                                 std::int32_t& mask) noexcept;

// The status words a station's correction registers read once an in-camera dark or bright run
// has finished; the three outputs are written together, or, for a code without a row, left
// alone with the error line.
void manager_calibrate_status_value(DeviceTypeCode type, std::int64_t station, bool variant,
                                    std::uint32_t& status, std::uint32_t& status2,
                                    bool& compareStatus2) noexcept;
// The same, telling whether the code has a row (false: outputs untouched, error line logged).
bool manager_calibrate_status_found(DeviceTypeCode type, std::int64_t station, bool variant,
                                    std::uint32_t& status, std::uint32_t& status2,
                                    bool& compareStatus2) noexcept;

}  // namespace qorzelt
