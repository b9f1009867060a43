#pragma once

// Small helpers shared by the discovery sources: fixed text fields and the station-numbering rule.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "driver/qor_board.h"

namespace qorzelt::board_detail {

// The text of a fixed field: up to its first NUL, never past its end.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// Zero-fills the field and stores the text, cut so that the last byte stays NUL.
template <std::size_t N>
void storeText(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    if (!text.empty()) std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Zero-fills the field and copies up to `bytes` raw bytes of source into it, at most all but the
// last byte, so that the field ends in NUL whatever the source holds.
template <std::size_t N>
void copyRaw(char (&field)[N], const char* source, std::size_t bytes) {
    std::memset(field, 0, N);
    std::memcpy(field, source, std::min(bytes, N - 1));
}

// One register of an open GigE camera (4-byte port access); nothing when the read failed.
inline std::optional<std::uint32_t> readWord(CamHandle camera, std::uint32_t address) {
    std::uint32_t value = 0;
    if (CamDevPortRead(camera, &value, address, sizeof value) != CAM_OK) return std::nullopt;
    return value;
}

// The result is not looked at: the identity sequences go on, and a failed write shows in the
// reads that follow.
inline void writeWord(CamHandle camera, std::uint32_t address, std::uint32_t value) {
    CamDevPortWrite(camera, &value, address, sizeof value);
}

// Station numbers 1 to N, each once, for N = 1 to 4 ports; any order.
inline bool numberedOneToN(std::span<const std::uint32_t> numbers) {
    if (numbers.empty() || numbers.size() > kMaxDevicePorts) return false;
    bool seen[kMaxDevicePorts] = {};
    for (const std::uint32_t n : numbers) {
        if (n < 1 || n > numbers.size() || seen[n - 1]) return false;
        seen[n - 1] = true;
    }
    return true;
}

}  // namespace qorzelt::board_detail
