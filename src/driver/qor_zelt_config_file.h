#pragma once

// The text of a station's ".qcf" configuration file, without any I/O: the section table (which
// register or system value each of the 109 sections holds), the writer's lines, and a parser
// that reads and checks a whole file before anything of it is applied.
//
// Format: for GigE stations a header line "---> <model> Configuration File:", then one line per
// section 1 to 109, "_S_nnn:hhhhhhhh_E_;" (section number in three decimal digits, value in eight
// lowercase hexadecimal digits), each ending in LF. Stored files rely on it byte for byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorzelt {

inline constexpr std::int32_t kConfigSectionCount = 109;
// Sections 86 to 109 hold the blend-trigger blocks of both acquisitions.
inline constexpr std::int32_t kConfigFirstBlendSection = 86;

// What a section holds.
enum class ConfigSectionKind : std::uint8_t {
    Register,       // one camera register, read by the writer and written back by the reader
    DpiCode,        // the DPI code of the index in 0x1050004; not restored
    MetaDataState,  // Operator::m_metaDataState, restored without a register write
    RoiEnable,      // the camera's ROI enable (0 or 1), restored and written to 0x1011000
    RoiStart,       // the camera's ROI start column, restored into the record only
    RoiEnd,         // the camera's ROI end column, restored into the record only
};

struct ConfigSection {
    ConfigSectionKind kind = ConfigSectionKind::Register;
    std::uint32_t address = 0;  // the register of Register and RoiEnable sections (DpiCode: read)
};

// The section of a number from 1 to 109; nothing for any other number.
std::optional<ConfigSection> configSection(std::int32_t number) noexcept;

// Eight lowercase hexadecimal digits, most significant first (0x1A2B gives "00001a2b").
std::array<char, 8> ToHex8(std::uint32_t value) noexcept;

// "---> <model> Configuration File:" and "_S_nnn:hhhhhhhh_E_;", each with its LF.
std::string configHeaderLine(std::string_view model);
std::string configSectionLine(std::int32_t number, std::uint32_t value);

// One section line of a file, as the reader applies it.
struct ConfigEntry {
    std::int32_t section = 0;  // 1 to 109, never 77
    std::uint32_t value = 0;
    std::size_t line = 0;      // 1-based line number in the file

    bool operator==(const ConfigEntry&) const = default;
};

struct ParsedConfigFile {
    // The second blank-separated part of the first line (the header's model string); nothing
    // when the line has fewer than two parts.
    std::optional<std::string> headerModel;
    // The section lines in file order, up to the first empty line or the end of the file; lines
    // not beginning with "_S_" (or shorter than 3 characters), sections outside 1 to 109 and
    // section 77 left out. Duplicates stay, to be applied twice.
    std::vector<ConfigEntry> entries;
    // The line number of the first "_S_" line without three decimal digits at positions 3-5
    // and eight hexadecimal digits at 7-14; 0 when every one has them. entries is then empty.
    std::size_t malformedLine = 0;
};

// The line of the first entry whose value its section cannot hold (a metadata state other than
// 0 and 1, which no image layout knows); 0 when every value fits.
std::size_t firstRefusedValueLine(const ParsedConfigFile& parsed) noexcept;

// Reads a whole file. Lines end at LF; one CR before it is dropped, so CR LF files read like LF
// files (an "\r" line is empty). Position 6 and everything from 15 on are not looked at. Linear
// in the text, no exceptions but std::bad_alloc.
ParsedConfigFile parseConfigFile(std::string_view text);

}  // namespace qorzelt
