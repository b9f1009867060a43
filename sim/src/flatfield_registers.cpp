/*
 * Takes flat-field coefficients written through the block registers, keeps them in a private store
 * and applies them to grey values. A write to a block's last word triggers the copy, filed under
 * the group and front-end select held at that moment, so these and the block's other words must be
 * written first. With select 0 the words become a mono pixel, which applyFlatField decodes afresh
 * through storedFlatField on each call; with another select they are kept undecoded for
 * storedColourWord.
 */
#include "qorzelt_sim/flatfield_registers.h"

#include <algorithm>

#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {
namespace {

constexpr std::uint32_t kWordsPerPixel = 7;
constexpr std::uint32_t kPixelsPerGroup = 8;
// The stored words live in a private part of the register file, out of the camera's address
// space: mono pixel p at kMonoStore + 32 p, colour entries at kColourStore by select, group and
// block. A marker word tells stored pixels from never-written ones.
constexpr std::uint32_t kMonoStore = 0x70000000;
constexpr std::uint32_t kColourStore = 0x78000000;
constexpr std::uint32_t kStoredMarker = 7;

constexpr std::uint32_t monoWord(std::uint32_t pixel, std::uint32_t w) {
    return kMonoStore + 32u * pixel + 4u * w;
}
constexpr std::uint32_t colourWord(std::uint32_t select, std::uint32_t group, std::uint32_t block,
                                   std::uint32_t w) {
    // The masks keep select to 4 bits, group to 12 and block to 4, so larger values wrap instead
    // of running into other addresses. Select 1, group 2, block 3, word 0 gives slot 0x10023,
    // times 32 bytes: 0x78200460.
    return kColourStore + (((select & 0xFu) * 4096u + (group & 0xFFFu)) * 16u + (block & 0xFu)) *
                              32u +
           4u * w;
}

// The last word of block k arrived: keep the block's words as the pixel of this group.
void storeBlock(RegisterFile& registers, std::uint32_t block) {
    // Unless the upload register holds 1 when the last word arrives, nothing is copied and earlier
    // stored words stay.
    if (registers.peek(kFlatFieldUploadRegister) != 1) return;
    const std::uint32_t group = registers.peek(kFlatFieldGroupRegister);
    const std::uint32_t select = registers.peek(kFlatFieldFrontEndRegister);
    const std::uint32_t base = kFlatFieldBlockRegister + kFlatFieldBlockStride * block;
    for (std::uint32_t w = 0; w < kWordsPerPixel; ++w) {
        const std::uint32_t value = registers.peek(base + 4u * w);
        if (select != 0) {
            registers.poke(colourWord(select, group, block, w), value);
        } else {
            registers.poke(monoWord(kPixelsPerGroup * group + block, w), value);
        }
    }
    // Only mono pixels get a marker, set after their seven words; colour entries have none, so
    // storedColourWord cannot tell a never-written entry.
    if (select == 0) registers.poke(monoWord(kPixelsPerGroup * group + block, kStoredMarker), 1);
}

double evaluate(const double (&c)[3], double x) {
    return c[0] + c[1] * x + c[2] * x * x;
}

}  // namespace

// Bits 5 to 14 are the magnitude, bits 0 to 4 the power of two dividing it, bit 15 the sign:
// 0x8062 is 3 / 4 with the sign set, so -0.75.
double decodeCoefficientCode(std::uint32_t code) {
    const double magnitude = static_cast<double>((code >> 5) & 0x3FFu) /
                             static_cast<double>(1u << (code & 0x1Fu));
    return (code & 0x8000u) != 0 ? -magnitude : magnitude;
}

// Sign and magnitude, not two's complement: 0x805 is -5.
double decodeCoefficientInteger(std::uint32_t word) {
    const auto magnitude = static_cast<double>(word & 0x7FFu);
    return (word & 0x800u) != 0 ? -magnitude : magnitude;
}

void installFlatFieldRegisters(Station& station) {
    RegisterFile& registers = station.registers();
    for (std::uint32_t block = 0; block < 9; ++block) {
        const std::uint32_t last =
            kFlatFieldBlockRegister + kFlatFieldBlockStride * block + 4u * (kWordsPerPixel - 1);
        registers.setHook(last, sideEffectHook([&registers, block](std::uint32_t, std::uint32_t) {
                              storeBlock(registers, block);
                          }));
    }
}

std::optional<FlatFieldCoefficients> storedFlatField(Station& station, std::uint32_t pixel) {
    RegisterFile& registers = station.registers();
    if (registers.peek(monoWord(pixel, kStoredMarker)) != 1) return std::nullopt;
    const auto word = [&](std::uint32_t w) { return registers.peek(monoWord(pixel, w)); };
    FlatFieldCoefficients c;
    // Words run from the quadratic term down to the constant, while the arrays are indexed by
    // power of x, hence the reversed indices.
    c.segment0[2] = decodeCoefficientCode(word(0));
    c.segment0[1] = decodeCoefficientCode(word(1));
    c.segment0[0] = decodeCoefficientInteger(word(2));
    c.segment1[2] = decodeCoefficientCode(word(3));
    c.segment1[1] = decodeCoefficientCode(word(4));
    c.segment1[0] = decodeCoefficientInteger(word(5));
    c.threshold = word(6) & 0xFFu;
    return c;
}

std::uint32_t storedColourWord(Station& station, std::uint32_t frontEndSelect, std::uint32_t group,
                               std::uint32_t block, std::uint32_t word) {
    return station.registers().peek(colourWord(frontEndSelect, group, block, word));
}

double applyFlatField(Station& station, std::uint32_t pixel, double raw) {
    if ((station.registers().peek(kPixelCorrectEnableRegister) & 1u) == 0) return raw;
    const std::optional<FlatFieldCoefficients> c = storedFlatField(station, pixel);
    if (!c) return raw;
    const double x = std::clamp(raw, 0.0, 255.0);
    // The threshold itself belongs to segment 0. With segment 0 as 2 + 1.5 x and threshold 100, a
    // raw 80 gives 122.
    const double out = x <= c->threshold ? evaluate(c->segment0, x) : evaluate(c->segment1, x);
    return std::clamp(out, 0.0, 255.0);
}

}  // namespace qorzelt_sim
