#pragma once

// Device discovery: finds the camera ports (stations) the camera library can see, reads each
// one's identity from its registers, groups the stations into devices, orders each device's
// stations and keeps the complete devices in the process-wide list that opening indexes. Each
// board and camera is open only while its identity is read. Everything logs to "Load".
//
// Threads: discovery runs on the caller's thread and swaps its new list into g_foundDevices under
// g_foundDevicesMutex; opening copies its device's records under the same mutex before it opens
// anything, so discoveries and openings may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "camcore/camcore.h"
#include "driver/qor_zelt_hw_driver.h"
#include "fgboard/fgboard.h"
#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_records.h"
#include "registers/qor_zelt_register_type.h"
#include "serial/serial_port.h"

namespace qorzelt {

// The identity block answers only while the unlock register holds this word; the camera
// firmware knows the same word.
inline constexpr std::uint32_t kIdentityUnlockWord = 0x5AA5C33Cu;

// Identity registers.
inline constexpr std::uint32_t kIdentityUnlockRegister = 0x03000010;
inline constexpr std::uint32_t kModelStringRegister = 0x03000200;   // 8 words, lowest byte first
inline constexpr std::uint32_t kSerialNumberRegister = 0x03000220;  // 4 words, lowest byte first
inline constexpr std::uint32_t kStationPortsRegister = 0x03000230;  // position << 16 | ports
inline constexpr std::uint32_t kFirmwareVersionRegister = 0x01000018;
inline constexpr std::uint32_t kFirmwareBuildRegister = 0x03000000;
inline constexpr std::uint32_t kFirmwareDateRegister = 0x01000010;  // BCD year, month, day
inline constexpr std::uint32_t kFirmwareTimeRegister = 0x01000014;  // BCD hour, minute

// The device class of a camera port behind a GigE vision board.
inline constexpr std::string_view kGigEVisionBoardClass = "GigEVisionBoard";
// Model text of a port whose board could not be opened.
inline constexpr std::string_view kDeviceConnectedText = "Device Connected";

inline constexpr std::size_t kMaxListedDevices = QORZELT_MAX_LISTED_DEVICES;  // 16
inline constexpr std::size_t kMaxDevicePorts = QORZELT_MAX_DEVICE_PORTS;      // 4
inline constexpr std::size_t kTextFieldBytes = QORZELT_TEXT_FIELD_BYTES;      // 64
// Grouping compares the first 11 bytes of the serial number; a device keeps 12.
inline constexpr std::size_t kSerialPrefixBytes = 12;
inline constexpr std::size_t kSerialCompareBytes = 11;

using TextField = char[kTextFieldBytes];

// One station of the process-wide list. GigE stations (link kind 1) use the GigE fields,
// CameraLink stations (link kind 2) the CameraLink ones; the others stay zero.
struct StationRecord {
    std::int32_t mTransLayerType = kTransLayerGigE;
    // Handles: none after discovery; opening sets them.
    CamHandle hCamera = nullptr;                   // GigE
    SerialHandle hSerial = SERIAL_INVALID_HANDLE;  // CameraLink
    FgHandle hBoard = FG_INVALID_HANDLE;
    // GigE.
    CamBoardRecord boardRecord{};  // the camera library's board record of the port, whole
    std::uint32_t deviceIndex = 0;  // the port's index for CamDevOpen
    // High 16 bits of 0x3000230 (0 when unread); becomes the station number at opening.
    std::uint32_t position = 0;
    QorZELT_PortInfo info{};  // the public record
    // CameraLink.
    std::int32_t boardType = 0;   // FgOpen's board type
    std::int32_t boardIndex = 0;  // FgOpen's board index
    std::int32_t stationNumber = 0;
    QorZELT_SerialPortInfo serialInfo{};  // the public record; PortName is the COM port text
};

// One device: a model (type code) and serial number shared by its stations.
struct FoundDevice {
    // Device type code of the model string; -1 unknown model; 0 a board that did not open.
    DeviceTypeCode type = 0;
    char serialPrefix[kSerialPrefixBytes] = {};  // first bytes of the first station's DevSN
    // Port count: low 16 bits of 0x3000230 of the latest station that answered (0: none yet).
    std::uint32_t ports = 0;
    // In order of discovery; highest station position first once the device is complete.
    std::vector<StationRecord> stations;
    // Every port was found: later stations with the same key are surplus.
    bool complete = false;
};

// The devices of the last discovery that found any, entry n being entry n of the caller's list
// (CameraLink devices added by AddCameraLinkDevice follow). Left unchanged by a discovery that
// finds no device at all; replaced by one that does.
extern std::vector<FoundDevice> g_foundDevices;
// Guards g_foundDevices (a leaf, held only to swap the list, append to it or copy from it).
extern std::mutex g_foundDevicesMutex;

// Discovery. Zeroes the whole list, then fills an entry per complete device (in the order they
// were completed) and refills g_foundDevices with the same devices in the same order.
// 0 (also when no device was complete); 19 when the camera library reports no device at all
// (g_foundDevices untouched); 1 when the two lists disagree; 10 for a null list (nothing else
// happens). A device is listed only with 1 to 4 ports at positions 1 to N, each once, and at most
// 16 devices are listed; a station beyond a complete device's port count is dropped. Each drop
// logs an error. Every board and camera opened here is closed again before it returns.
QOR_Result FindDevice(QorZELT_DeviceInfoList* list) noexcept;

// "{} error:{}." with step and actual on "Load" when actual differs from expected.
void Error_Outstream(std::int32_t expected, std::int32_t actual, std::string_view step);

// The identity texts of one open GigE camera. Each zeroes the field, reads the registers (4-byte
// port access; a failed read adds nothing or counts as 0) and stores a NUL-terminated text.
// Model: unlock (the read-back is checked with Error_Outstream, step "Read MB_CHECK "), the 8
// model words, lock; blanks, '#' and 0xFF removed; a short catalogue name becomes the full model
// name; more than 63 characters are not stored.
void ReadDevTypeStr(CamHandle camera, TextField& field);
// Serial number: unlock, the 4 serial words (each cut at its first zero byte), lock; '#' and 0xFF
// removed, blanks kept.
void ReadDevSN(CamHandle camera, TextField& field);
// Firmware version: "<0x1000018 in lower-case hex>_<0x3000000 in decimal>".
void ReadSoftVersion(CamHandle camera, TextField& field);
// Firmware date: the BCD date and time registers as "Y-M-D H:M" without leading zeros.
void ReadVerDate(CamHandle camera, TextField& field);

// One CameraLink station as the caller describes it.
struct CameraLinkStation {
    std::int32_t boardType = 0;   // FgOpen's board type
    std::int32_t boardIndex = 0;  // FgOpen's board index
    std::int32_t station = 0;     // 1-based station number
    QorZELT_SerialPortInfo info{};  // PortName holds the COM port text ("PORT21")
};

// Appends a CameraLink device (link kind 2) of the type code to g_foundDevices, its stations
// ordered as discovery orders them (highest station number first); the serial prefix comes from
// the first given station's DevSN. 0 on success; 10 (nothing appended, an error on "Load") unless
// there are 1 to 4 stations numbered 1 to N, each once; 38 when memory ran out. Discovery never
// makes such devices, and the next discovery that finds a device drops them.
QOR_Result AddCameraLinkDevice(DeviceTypeCode type,
                               std::span<const CameraLinkStation> stations) noexcept;

}  // namespace qorzelt
