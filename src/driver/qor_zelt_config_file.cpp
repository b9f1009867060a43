// The ".qcf" section table, the writer's lines and the checking parser.
#include "driver/qor_zelt_config_file.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace qorzelt {
namespace {

using Kind = ConfigSectionKind;

constexpr ConfigSection reg(std::uint32_t address) {
    return {Kind::Register, address};
}

// Sections 1 to 109 in order. 13 and 26 both hold the encoder filter register that the two
// acquisitions share, so a file stores it twice and a load writes it twice.
constexpr std::array<ConfigSection, kConfigSectionCount> kSections{{
    reg(0x1010000),
    // Acquisition 1: internal trigger, IO trigger, encoder.
    reg(0x1020014), reg(0x1020018), reg(0x1020020), reg(0x1020028), reg(0x102002C),
    reg(0x1020030), reg(0x1020034), reg(0x1020038), reg(0x1020040), reg(0x1020044),
    reg(0x1020048), reg(0x1020258),
    // Acquisition 2.
    reg(0x1020050), reg(0x1020054), reg(0x1020058), reg(0x1020060), reg(0x1020068),
    reg(0x102006C), reg(0x1020070), reg(0x1020074), reg(0x1020078), reg(0x1020080),
    reg(0x1020084), reg(0x1020088), reg(0x1020258),
    // Test pattern.
    reg(0x1030004), reg(0x1030008), reg(0x103000C),
    // Timing cycle, then the light windows: block k at 0x1020100 + 0x10 k, start +4, end +8.
    reg(0x1020100),
    reg(0x1020104), reg(0x1020108), reg(0x1020114), reg(0x1020118), reg(0x1020124),
    reg(0x1020128), reg(0x1020134), reg(0x1020138), reg(0x1020144), reg(0x1020148),
    reg(0x1020154), reg(0x1020158), reg(0x1020164), reg(0x1020168), reg(0x1020174),
    reg(0x1020178), reg(0x1020184), reg(0x1020188), reg(0x1020194), reg(0x1020198),
    reg(0x10201A4), reg(0x10201A8), reg(0x10201B4), reg(0x10201B8),
    // Trigger windows: start 0x1020200 + 8 n, end 0x1020204 + 8 n.
    reg(0x1020200), reg(0x1020204), reg(0x1020208), reg(0x102020C), reg(0x1020210),
    reg(0x1020214), reg(0x1020218), reg(0x102021C), reg(0x1020220), reg(0x1020224),
    reg(0x1020228), reg(0x102022C),
    // LED light mask, image, gains and corrections, trigger sources.
    reg(0x1020230), reg(0x1030010), reg(0x1030014), reg(0x1030020), reg(0x1040040),
    reg(0x1050000), reg(0x1040028), reg(0x1040060), reg(0x3000100), reg(0x3000104),
    // System values, the encoder input multiple, the ROI and the flip.
    {Kind::DpiCode, 0x1050004}, {Kind::MetaDataState, 0},
    reg(0x1020240), reg(0x1020244),
    {Kind::RoiEnable, 0x1011000}, {Kind::RoiStart, 0}, {Kind::RoiEnd, 0},
    reg(0x1090010), reg(0x1090014),
    // Blend trigger, acquisition 1 then 2: offsets +0x00 to +0x2C of each block.
    reg(0x1020E00), reg(0x1020E04), reg(0x1020E08), reg(0x1020E0C), reg(0x1020E10),
    reg(0x1020E14), reg(0x1020E18), reg(0x1020E1C), reg(0x1020E20), reg(0x1020E24),
    reg(0x1020E28), reg(0x1020E2C),
    reg(0x1020F00), reg(0x1020F04), reg(0x1020F08), reg(0x1020F0C), reg(0x1020F10),
    reg(0x1020F14), reg(0x1020F18), reg(0x1020F1C), reg(0x1020F20), reg(0x1020F24),
    reg(0x1020F28), reg(0x1020F2C),
}};

constexpr std::int32_t kDpiCodeSection = 77;
static_assert(kSections[kDpiCodeSection - 1].kind == Kind::DpiCode);
static_assert(kSections[83 - 1].kind == Kind::RoiEnd);
static_assert(kSections[109 - 1].address == 0x1020F2C);
static_assert(kSections[kConfigFirstBlendSection - 1].address == 0x1020E00);
static_assert(kSections[kConfigFirstBlendSection - 2].address == 0x1090014);

constexpr std::string_view kSectionPrefix = "_S_";
constexpr std::string_view kSectionSuffix = "_E_;";
constexpr std::size_t kNumberPos = 3;
constexpr std::size_t kNumberDigits = 3;
constexpr std::size_t kValuePos = 7;
constexpr std::size_t kValueDigits = 8;

constexpr bool isDecimal(char c) noexcept {
    return c >= '0' && c <= '9';
}
constexpr bool isHex(char c) noexcept {
    return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the n characters from pos are all digits of the kind; false when the line is shorter.
template <typename IsDigit>
bool digitsAt(std::string_view line, std::size_t pos, std::size_t n, IsDigit isDigit) noexcept {
    if (line.size() < pos + n) return false;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (!isDigit(line[i])) return false;
    }
    return true;
}

template <typename T>
T fieldValue(std::string_view line, std::size_t pos, std::size_t n, int base) noexcept {
    T value = 0;
    const char* first = line.data() + pos;
    (void)std::from_chars(first, first + n, value, base);  // the digits were checked
    return value;
}

// The second part of the header split at every blank (two blanks in a row give an empty part).
std::optional<std::string> secondPart(std::string_view header) {
    const std::size_t firstBlank = header.find(' ');
    if (firstBlank == std::string_view::npos) return std::nullopt;
    const std::string_view rest = header.substr(firstBlank + 1);
    return std::string(rest.substr(0, rest.find(' ')));
}

// One line of the text from pos, without its LF and without one CR before that; pos moves past
// the LF (or to the end).
std::string_view nextLine(std::string_view text, std::size_t& pos) noexcept {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<ConfigSection> configSection(std::int32_t number) noexcept {
    if (number < 1 || number > kConfigSectionCount) return std::nullopt;
    return kSections[static_cast<std::size_t>(number - 1)];
}

std::array<char, 8> ToHex8(std::uint32_t value) noexcept {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::array<char, 8> text{};
    for (std::size_t i = text.size(); i-- > 0; value >>= 4) text[i] = kDigits[value & 0xF];
    return text;
}

std::string configHeaderLine(std::string_view model) {
    std::string line = "---> ";
    line.append(model);
    line.append(" Configuration File:\n");
    return line;
}

std::string configSectionLine(std::int32_t number, std::uint32_t value) {
    const auto hex = ToHex8(value);
    const auto n = static_cast<std::uint32_t>(number);
    std::string line(kSectionPrefix);
    line.push_back(static_cast<char>('0' + n / 100 % 10));
    line.push_back(static_cast<char>('0' + n / 10 % 10));
    line.push_back(static_cast<char>('0' + n % 10));
    line.push_back(':');
    line.append(hex.data(), hex.size());
    line.append(kSectionSuffix);
    line.push_back('\n');
    return line;
}

std::size_t firstRefusedValueLine(const ParsedConfigFile& parsed) noexcept {
    for (const ConfigEntry& entry : parsed.entries) {
        const ConfigSection& section = kSections[static_cast<std::size_t>(entry.section - 1)];
        if (section.kind == Kind::MetaDataState && entry.value > 1) return entry.line;
    }
    return 0;
}

ParsedConfigFile parseConfigFile(std::string_view text) {
    ParsedConfigFile parsed;
    std::size_t pos = 0;
    parsed.headerModel = secondPart(nextLine(text, pos));

    for (std::size_t lineNumber = 2; pos < text.size(); ++lineNumber) {
        const std::string_view line = nextLine(text, pos);
        if (line.empty()) break;
        if (!line.starts_with(kSectionPrefix)) continue;
        if (!digitsAt(line, kNumberPos, kNumberDigits, isDecimal) ||
            !digitsAt(line, kValuePos, kValueDigits, isHex)) {
            parsed.malformedLine = lineNumber;
            parsed.entries.clear();
            return parsed;
        }
        const auto section = fieldValue<std::int32_t>(line, kNumberPos, kNumberDigits, 10);
        if (section < 1 || section > kConfigSectionCount || section == kDpiCodeSection) continue;
        parsed.entries.push_back(
            {section, fieldValue<std::uint32_t>(line, kValuePos, kValueDigits, 16), lineNumber});
    }
    return parsed;
}

}  // namespace qorzelt
