// The identity texts discovery reads from an open GigE camera, and the step check it logs with.
#include <algorithm>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "driver/qor_board.h"
#include "driver/qor_board_detail.h"
#include "base/qor_zelt_log.h"

namespace qorzelt {
namespace {

using board_detail::readWord;
using board_detail::storeText;
using board_detail::writeWord;

constexpr std::uint32_t kModelStringWords = 8;
constexpr std::uint32_t kSerialNumberWords = 4;
constexpr std::size_t kLongestStoredText = kTextFieldBytes - 1;

// A failed read counts as 0.
std::uint32_t readWordOrZero(CamHandle camera, std::uint32_t address) {
    return readWord(camera, address).value_or(0);
}

// The bytes of a word, lowest first, up to its highest non-zero byte (zero bytes below it
// included). Nothing for a zero word.
std::string wordBytes(std::uint32_t word) {
    std::string bytes;
    for (; word != 0; word >>= 8) bytes.push_back(static_cast<char>(word & 0xFFu));
    return bytes;
}

void eraseBytes(std::string& text, std::string_view unwanted) {
    std::erase_if(text, [unwanted](char c) { return unwanted.find(c) != std::string_view::npos; });
}

// Binary-coded decimal digits as they stand, without leading zeros.
std::string bcdText(std::uint32_t bcd) {
    return fmt::format("{:x}", bcd);
}

}  // namespace

void Error_Outstream(std::int32_t expected, std::int32_t actual, std::string_view step) {
    if (expected != actual) QOR_LOAD_ERROR("{} error:{}.", step, actual);
}

void ReadDevTypeStr(CamHandle camera, TextField& field) {
    storeText(field, {});
    writeWord(camera, kIdentityUnlockRegister, kIdentityUnlockWord);
    Error_Outstream(static_cast<std::int32_t>(kIdentityUnlockWord),
                    static_cast<std::int32_t>(readWordOrZero(camera, kIdentityUnlockRegister)),
                    "Read MB_CHECK ");
    std::string text;
    for (std::uint32_t k = 0; k < kModelStringWords; ++k) {
        // A failed read adds nothing, like a zero word.
        text += wordBytes(readWordOrZero(camera, kModelStringRegister + 4 * k));
    }
    writeWord(camera, kIdentityUnlockRegister, 0);

    eraseBytes(text, std::string_view("\xFF# ", 3));
    std::string model;
    manager_from_str_to_str(std::move(text), model);
    if (model.size() <= kLongestStoredText) storeText(field, model);
}

void ReadDevSN(CamHandle camera, TextField& field) {
    storeText(field, {});
    writeWord(camera, kIdentityUnlockRegister, kIdentityUnlockWord);
    std::string text;
    for (std::uint32_t k = 0; k < kSerialNumberWords; ++k) {
        const std::string piece = wordBytes(readWordOrZero(camera, kSerialNumberRegister + 4 * k));
        text.append(piece, 0, piece.find('\0'));
    }
    writeWord(camera, kIdentityUnlockRegister, 0);

    eraseBytes(text, std::string_view("\xFF#", 2));
    storeText(field, text);
}

void ReadSoftVersion(CamHandle camera, TextField& field) {
    storeText(field, fmt::format("{:x}_{}", readWordOrZero(camera, kFirmwareVersionRegister),
                                 readWordOrZero(camera, kFirmwareBuildRegister)));
}

void ReadVerDate(CamHandle camera, TextField& field) {
    const std::uint32_t date = readWordOrZero(camera, kFirmwareDateRegister);
    const std::uint32_t time = readWordOrZero(camera, kFirmwareTimeRegister);
    storeText(field, fmt::format("{}-{}-{} {}:{}", bcdText(date >> 16),
                                 bcdText((date >> 8) & 0xFFu), bcdText(date & 0xFFu),
                                 bcdText(time >> 16), bcdText(time & 0xFFu)));
}

}  // namespace qorzelt
