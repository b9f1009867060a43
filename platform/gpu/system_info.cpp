#include "gpu/system_info.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "qorzelt_sim/computer.h"

// The stand-in holds a single key, so every open gives the same handle.
struct SysInfoKeyOpaque {};

namespace {

SysInfoKeyOpaque processorKey;
constexpr char16_t kReplacement = 0xFFFD;

// The value of the first "model name" line of the processor table, as the kernel writes it
// ("model name\t: <value>"): everything after ": ", blanks included.
std::optional<std::string> machineProcessorName() {
    std::ifstream table("/proc/cpuinfo");
    std::string line;
    constexpr std::string_view kField = "model name";
    while (std::getline(table, line)) {
        if (!line.starts_with(kField)) continue;
        const auto colon = line.find(':', kField.size());
        if (colon == std::string::npos) continue;
        std::size_t start = colon + 1;
        if (start < line.size() && line[start] == ' ') ++start;
        return line.substr(start);
    }
    return std::nullopt;
}

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot start one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The code point of the sequence at text[i] of the given length, or nothing when it is not a
// valid, shortest encoding of a code point outside the surrogates.
std::optional<char32_t> decodeAt(std::string_view text, std::size_t i, std::size_t length) {
    if (length == 0 || i + length > text.size()) return std::nullopt;
    constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t code = static_cast<unsigned char>(text[i]) & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return code;
}

// UTF-8 to UTF-16; a byte that does not begin a valid sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
        const auto code = decodeAt(text, i, length);
        if (!code) {
            out.push_back(kReplacement);
            ++i;
        } else if (*code >= 0x10000) {
            const char32_t offset = *code - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
            i += length;
        } else {
            out.push_back(static_cast<char16_t>(*code));
            i += length;
        }
    }
    return out;
}

bool isOpen(SysInfoKey key) { return key == &processorKey; }

}  // namespace

extern "C" SysInfoStatus SysInfoOpenKey(const char* path, SysInfoKey* key) {
    try {
        if (path == nullptr || key == nullptr) return SYSINFO_INVALID_ARGUMENT;
        if (std::strcmp(path, SYSINFO_PROCESSOR_KEY) != 0) return SYSINFO_NOT_FOUND;
        if (qorzelt_sim::computer().processorEntry().kind ==
            qorzelt_sim::ProcessorEntry::Kind::MissingKey) {
            return SYSINFO_NOT_FOUND;
        }
        *key = &processorKey;
        return SYSINFO_OK;
    } catch (...) {
        return SYSINFO_INVALID_ARGUMENT;
    }
}

extern "C" SysInfoStatus SysInfoQueryText(SysInfoKey key, const char* name, char16_t* buffer,
                                          std::uint32_t* size) {
    try {
        if (!isOpen(key) || name == nullptr || buffer == nullptr || size == nullptr) {
            return SYSINFO_INVALID_ARGUMENT;
        }
        if (std::strcmp(name, SYSINFO_PROCESSOR_NAME) != 0) return SYSINFO_NOT_FOUND;
        using Kind = qorzelt_sim::ProcessorEntry::Kind;
        const auto entry = qorzelt_sim::computer().processorEntry();
        std::u16string value;
        if (entry.kind == Kind::Given) {
            value = entry.value;
        } else if (const auto machine = machineProcessorName();
                   entry.kind == Kind::Machine && machine) {
            value = toUtf16(*machine);
        } else {
            return SYSINFO_NOT_FOUND;
        }
        const auto needed = static_cast<std::uint32_t>((value.size() + 1) * sizeof(char16_t));
        const std::uint32_t room = *size;
        *size = needed;
        if (needed > room) return SYSINFO_MORE_DATA;
        std::memcpy(buffer, value.c_str(), needed);
        return SYSINFO_OK;
    } catch (...) {
        return SYSINFO_INVALID_ARGUMENT;
    }
}

extern "C" SysInfoStatus SysInfoCloseKey(SysInfoKey key) {
    return isOpen(key) ? SYSINFO_OK : SYSINFO_INVALID_ARGUMENT;
}
