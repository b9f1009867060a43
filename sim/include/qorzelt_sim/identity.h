#ifndef QORZELT_SIM_IDENTITY_H
#define QORZELT_SIM_IDENTITY_H

// What a simulated station says about itself: the identity block behind the unlock word (model
// string, serial number, station position and port count), the firmware version and date words,
// and the device class the camera library reports for it. Every station gets these from its own
// device (model string, serial, position, station count), whatever its model; a test can then
// change each of them per station, to play cameras that report odd or broken identities.
//
// The identity block answers only while the unlock register holds kIdentityUnlockWord (the word
// stored there, whatever a read of it is made to return); otherwise its words read 0. Its words
// are read-only. The unlock register keeps what is written. The firmware words are plain words: a
// model's register seeds win over the defaults below, and a test sets them with
// registers().poke(), as it sets DEVICE TYPE MAIN (0x1000008, seeded by the model). A failing
// identity read is a register fault (registers().failReads(kStationPortsRegister, ...)).

#include <cstdint>
#include <string>
#include <string_view>

namespace qorzelt_sim {

class Station;

// The firmware's unlock word. The library has its own copy, as a driver would; the two must agree.
inline constexpr std::uint32_t kIdentityUnlockWord = 0x5AA5C33Cu;

inline constexpr std::uint32_t kIdentityUnlockRegister = 0x03000010;
inline constexpr std::uint32_t kModelStringRegister = 0x03000200;  // 8 words, lowest byte first
inline constexpr std::uint32_t kModelStringBytes = 32;
inline constexpr std::uint32_t kSerialNumberRegister = 0x03000220;  // 4 words, lowest byte first
inline constexpr std::uint32_t kSerialNumberBytes = 16;
inline constexpr std::uint32_t kStationPortsRegister = 0x03000230;  // position << 16 | ports
inline constexpr std::uint32_t kFirmwareVersionRegister = 0x01000018;  // shown in hexadecimal
inline constexpr std::uint32_t kFirmwareBuildRegister = 0x03000000;    // shown in decimal
inline constexpr std::uint32_t kFirmwareDateRegister = 0x01000010;  // BCD: year, month, day
inline constexpr std::uint32_t kFirmwareTimeRegister = 0x01000014;  // BCD: hour << 16 | minute

// Defaults of the firmware words, for a model that does not seed them.
inline constexpr std::uint32_t kDefaultFirmwareVersion = 0x2A1Cu;
inline constexpr std::uint32_t kDefaultFirmwareBuild = 46;
inline constexpr std::uint32_t kDefaultFirmwareDate = 0x20231120u;  // 2023-11-20
inline constexpr std::uint32_t kDefaultFirmwareTime = 0x00160045u;  // 16:45

inline constexpr std::string_view kGigEVisionBoardClass = "GigEVisionBoard";

// Installs the identity registers on a station: every device does so for each of its stations,
// before its model's behaviours. Installing again restores the station's own identity.
void installIdentityRegisters(Station& station);

// Test settings, per station. Texts are raw bytes: blanks, '#', 0xFF and NUL bytes go out as
// they are; longer texts are cut to the block's size, shorter ones padded with zero bytes.
void setModelBytes(Station& station, std::string_view bytes);
void setSerialBytes(Station& station, std::string_view bytes);
// Register 0x3000230 reads position << 16 | ports (16 bits each).
void setStationPorts(Station& station, std::uint32_t position, std::uint32_t ports);
// The unlock register reads this value from now on, whatever was written (which still counts).
void setUnlockReadBack(Station& station, std::uint32_t value);

// The device class text of the camera library's device record ("GigEVisionBoard" unless a test
// set another).
void setDeviceClass(Station& station, std::string deviceClass);
std::string deviceClass(const Station& station);

}  // namespace qorzelt_sim

#endif
