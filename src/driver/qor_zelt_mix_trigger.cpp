/*
 * Drives the blend trigger registers of a camera's last station and clears those of the others.
 * The public accessors hand over to plainAccess, sourceAccess or ioModeAccess, or work directly as
 * the timer does. Each path passes checkUsable before it touches a register, and a null value or
 * bad channel ends there. The supported flag starts false and gates all of this, so
 * check_firmware_support has to run first. sync_stations builds on the same accessors to rewrite
 * the last station's settings.
 */
#include "driver/qor_zelt_mix_trigger.h"

#include <cmath>
#include <cstddef>
#include <memory>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"

namespace qorzelt {

// On false, code is left untouched, so the caller must supply its own fallback, as ioModeAccess
// does with kBlendIoModeDefault.
bool blendIoModeFromRegisters(std::uint32_t low, std::uint32_t middle, std::uint32_t high,
                              std::uint32_t& code) noexcept {
    // Each register carries one nibble; a word above 15 is no nibble, whatever it would add up to.
    if (low > 0xF || middle > 0xF || high > 0xF) return false;
    // Words 1, 0, 1 give 1 + 0 + 256 = 257, which is 0x101 and known; words 2, 1, 0 give 18, which
    // is 0x12 and refused below.
    const std::uint32_t composed = low + 16 * middle + 256 * high;
    for (std::uint32_t known : kBlendIoModeCodes) {
        if (composed == known) {
            code = composed;
            return true;
        }
    }
    return false;
}

bool blendTimerTicks(float milliseconds, std::uint32_t& ticks) noexcept {
    // NaN compares false with everything, so the sign test alone would let it through to the
    // integer cast; isfinite has to stand here as well.
    if (!std::isfinite(milliseconds) || milliseconds < 0.0f) return false;
    // 1.5 ms becomes 1,500,000 / 5 = 300,000 ticks. Double is wide enough for every 32-bit count,
    // which single precision is not.
    const double exact = static_cast<double>(milliseconds) * 1000000.0 / 5.0;
    if (exact >= 4294967296.0) return false;  // truncation would not fit the register
    // The checks above leave exact in the range from 0 to just below 2^32, so both casts are
    // defined and only the fraction is dropped.
    ticks = static_cast<std::uint32_t>(static_cast<std::int64_t>(exact));
    return true;
}

// The inverse of blendTimerTicks: 300,000 ticks give 1.5 ms. The count times 5 is exact in double,
// so rounding starts only with the division.
float blendTimerMilliseconds(std::uint32_t ticks) noexcept {
    return static_cast<float>(static_cast<double>(ticks) * 5.0 / 1000000.0);
}

}  // namespace qorzelt

using namespace qorzelt;

// The order of the tests decides which code the caller sees: a null value on an FPGA without the
// function gives the unsupported code, not the argument one. The first test is also what makes
// stations.back() valid in the methods that follow.
QOR_Result qor_zelt_mix_trigger::checkUsable(std::int32_t channel,
                                             const void* value) const noexcept {
    if (camera == nullptr || camera->stations.empty()) return QOR_NOT_OPEN;
    if (!supported) return QOR_FUNCTION_UNSUPPORTED;
    // Other channels would address registers outside the two blocks.
    if (channel != 0 && channel != 1) return QOR_INVALID_ARGUMENT;
    if (value == nullptr) return QOR_INVALID_ARGUMENT;
    return QOR_SUCCESS;
}

// Precondition: checkUsable has returned success. Neither the camera pointer nor the station list
// is tested again, and back() on an empty list is undefined.
QOR_Result qor_zelt_mix_trigger::readLast(std::uint32_t address, std::uint32_t& value) noexcept {
    return camera->stations.back()->ReadRegister(address, value, kBlendSerialTimeoutMs);
}

QOR_Result qor_zelt_mix_trigger::writeLast(std::uint32_t address, std::uint32_t value) noexcept {
    return camera->stations.back()->WriteRegister(address, value, kBlendSerialTimeoutMs);
}

// Shared path for items that are one register holding a raw 32-bit word. There is no range check,
// so a limit on an item has to be enforced before this call.
QOR_Result qor_zelt_mix_trigger::plainAccess(bool set, std::int32_t channel, std::uint32_t offset,
                                             std::uint32_t* value) noexcept {
    if (const QOR_Result usable = checkUsable(channel, value); usable != QOR_SUCCESS) {
        return usable;
    }
    const std::uint32_t address = blendRegister(channel, offset);
    return set ? writeLast(address, *value) : readLast(address, *value);
}

// Shared path for the two trigger sources, with the highest permitted source given by the caller.
// Only a set is held against that limit; a read hands back whatever the register contains.
QOR_Result qor_zelt_mix_trigger::sourceAccess(bool set, std::int32_t channel,
                                              std::uint32_t offset, std::int32_t maximum,
                                              std::int32_t* value) noexcept {
    if (const QOR_Result usable = checkUsable(channel, value); usable != QOR_SUCCESS) {
        return usable;
    }
    std::uint32_t word = 0;
    if (set) {
        word = static_cast<std::uint32_t>(*value);
        // The unsigned comparison covers both ends at once: -1 turns into 0xFFFFFFFF and is
        // refused just like a source of 5 against a maximum of 4.
        if (word > static_cast<std::uint32_t>(maximum)) return QOR_INVALID_ARGUMENT;
        return writeLast(blendRegister(channel, offset), word);
    }
    const QOR_Result result = readLast(blendRegister(channel, offset), word);
    // The read goes into a local word first, so a failed one leaves the caller's value as it was.
    if (result == QOR_SUCCESS) *value = static_cast<std::int32_t>(word);
    return result;
}

QOR_Result qor_zelt_mix_trigger::ioModeAccess(bool set, std::int32_t channel,
                                              std::uint32_t offset,
                                              std::uint32_t* value) noexcept {
    if (const QOR_Result usable = checkUsable(channel, value); usable != QOR_SUCCESS) {
        return usable;
    }
    if (set) {
        for (std::uint32_t k = 0; k < 3; ++k) {
            // For 0x101 the three passes write 1, 0 and 1 at offset, offset + 4 and offset + 8.
            // Bits 12 and above are not sent.
            const std::uint32_t nibble = (*value >> (4 * k)) & 0xF;
            const QOR_Result result = writeLast(blendRegister(channel, offset + 4 * k), nibble);
            if (result != QOR_SUCCESS) return result;
        }
        return QOR_SUCCESS;
    }
    std::uint32_t words[3] = {0, 0, 0};
    for (std::uint32_t k = 0; k < 3; ++k) {
        // With 0 standing in for a failed read, the combination decides the result: if all three
        // fail, 0 is no known code and the unknown status follows, while 0x11 is still recognised
        // when only the high register fails.
        words[k] = camera->stations.back()->ReadRegisterOr(blendRegister(channel, offset + 4 * k),
                                                           0, kBlendSerialTimeoutMs);
    }
    std::uint32_t code = 0;
    // Both outcomes store a mode in *value, which lets sync_stations write something valid back
    // even after the unknown status.
    if (blendIoModeFromRegisters(words[0], words[1], words[2], code)) {
        *value = code;
        return QOR_SUCCESS;
    }
    *value = kBlendIoModeDefault;
    return QOR_BLEND_IO_MODE_UNKNOWN;
}

QOR_Result qor_zelt_mix_trigger::blend_enable(bool set, std::int32_t channel,
                                              std::int32_t* value) noexcept {
    // Written and read as given, so the full word passes either way.
    std::uint32_t word = value != nullptr ? static_cast<std::uint32_t>(*value) : 0;
    // A null pointer is passed on as null instead of &word, so that checkUsable still refuses it
    // in its usual order.
    const QOR_Result result = plainAccess(set, channel, kBlendEnable, value ? &word : nullptr);
    // Success implies that value was not null, because checkUsable would have refused it, so no
    // second test is needed before the dereference.
    if (!set && result == QOR_SUCCESS) *value = static_cast<std::int32_t>(word);
    return result;
}

QOR_Result qor_zelt_mix_trigger::blend_start_trig_source(bool set, std::int32_t channel,
                                                         std::int32_t* value) noexcept {
    return sourceAccess(set, channel, kBlendStartSource, kBlendStartSourceMax, value);
}

QOR_Result qor_zelt_mix_trigger::blend_end_trig_source(bool set, std::int32_t channel,
                                                       std::int32_t* value) noexcept {
    return sourceAccess(set, channel, kBlendEndSource, kBlendEndSourceMax, value);
}

QOR_Result qor_zelt_mix_trigger::blend_start_io_mode(bool set, std::int32_t channel,
                                                     std::uint32_t* value) noexcept {
    return ioModeAccess(set, channel, kBlendStartIoMode, value);
}

QOR_Result qor_zelt_mix_trigger::blend_end_io_mode(bool set, std::int32_t channel,
                                                   std::uint32_t* value) noexcept {
    return ioModeAccess(set, channel, kBlendEndIoMode, value);
}

// Unlike the source setters, this one and the trigger number accept any 32-bit word.
QOR_Result qor_zelt_mix_trigger::blend_end_encoder_width(bool set, std::int32_t channel,
                                                         std::uint32_t* value) noexcept {
    return plainAccess(set, channel, kBlendEndEncoderWidth, value);
}

QOR_Result qor_zelt_mix_trigger::blend_end_trigger_num(bool set, std::int32_t channel,
                                                       std::uint32_t* value) noexcept {
    return plainAccess(set, channel, kBlendEndTriggerNum, value);
}

QOR_Result qor_zelt_mix_trigger::blend_end_timer_ms(bool set, std::int32_t channel,
                                                    float* value) noexcept {
    if (const QOR_Result usable = checkUsable(channel, value); usable != QOR_SUCCESS) {
        return usable;
    }
    const std::uint32_t address = blendRegister(channel, kBlendEndTimer);
    if (set) {
        std::uint32_t ticks = 0;
        // The conversion comes before the write, so a refused time leaves the register with its
        // old count.
        if (!blendTimerTicks(*value, ticks)) return QOR_INVALID_ARGUMENT;
        return writeLast(address, ticks);
    }
    std::uint32_t ticks = 0;
    const QOR_Result result = readLast(address, ticks);
    *value = result == QOR_SUCCESS ? blendTimerMilliseconds(ticks) : 0.0f;
    return result;
}

QOR_Result qor_zelt_mix_trigger::blend_start_manual_start(std::int32_t channel) noexcept {
    // A manual command has no value of its own; the address of this dummy only satisfies the null
    // test in checkUsable.
    const std::int32_t dummy = 0;
    if (const QOR_Result usable = checkUsable(channel, &dummy); usable != QOR_SUCCESS) {
        return usable;
    }
    const std::uint32_t manual = blendRegister(channel, kBlendManualTrigger);
    if (const QOR_Result result = writeLast(manual, 1); result != QOR_SUCCESS) return result;
    std::int32_t endSource = 0;
    // endSource starts at 0, the same as a manual end, so the status must be tested too; otherwise
    // a failed read would leave the trigger active.
    if (blend_end_trig_source(false, channel, &endSource) == QOR_SUCCESS && endSource == 0) {
        return QOR_SUCCESS;  // a manual end source: the trigger stays active until manual end
    }
    return writeLast(manual, 0);
}

QOR_Result qor_zelt_mix_trigger::blend_end_manual_end(std::int32_t channel) noexcept {
    const std::int32_t dummy = 0;
    if (const QOR_Result usable = checkUsable(channel, &dummy); usable != QOR_SUCCESS) {
        return usable;
    }
    const std::uint32_t manual = blendRegister(channel, kBlendManualTrigger);
    // Read directly with a fallback of 0, so a failed read does not abort the command: the 0 below
    // is still written.
    const std::uint32_t startSource = camera->stations.back()->ReadRegisterOr(
        blendRegister(channel, kBlendStartSource), 0, kBlendSerialTimeoutMs);
    // blend_start_manual_start can leave the register at 1, and then the closing 0 is a change by
    // itself. With another start source the 1 goes out first, so that the 0 ends a pulse.
    if (startSource != 0) {
        if (const QOR_Result result = writeLast(manual, 1); result != QOR_SUCCESS) return result;
    }
    return writeLast(manual, 0);
}

// Talks to the station directly because the accessors refuse everything while supported is false,
// which is the very flag decided here.
void qor_zelt_mix_trigger::check_firmware_support() noexcept {
    if (camera == nullptr || camera->stations.empty()) return;
    Operator& last = *camera->stations.back();
    const std::uint32_t enable = blendRegister(0, kBlendEnable);
    // The enable is saved before the probe overwrites it. Channel 0 holds an enable of 1 until the
    // restoring write below, so this belongs where a brief change does no harm.
    const std::uint32_t kept = last.ReadRegisterOr(enable, 0, kBlendSerialTimeoutMs);
    (void)last.WriteRegister(enable, 1, kBlendSerialTimeoutMs);
    const std::uint32_t probed = last.ReadRegisterOr(enable, 0, kBlendSerialTimeoutMs);
    (void)last.WriteRegister(enable, kept, kBlendSerialTimeoutMs);
    // Only an exact 1 counts. A failed read-back gives 0 and so reports the function as absent.
    supported = probed == 1;
    if (!supported) QOR_OP_WARN("FPGA do not support blend trig.");
}

void qor_zelt_mix_trigger::sync_stations() noexcept {
    if (!supported || camera == nullptr || camera->stations.empty()) return;

    // The last station keeps its settings: each item read, then written back as read (an item
    // whose read failed is skipped; one out of range is refused by its own setter).
    using SignedAccessor = QOR_Result (qor_zelt_mix_trigger::*)(bool, std::int32_t,
                                                                std::int32_t*) noexcept;
    using UnsignedAccessor = QOR_Result (qor_zelt_mix_trigger::*)(bool, std::int32_t,
                                                                  std::uint32_t*) noexcept;
    // The tables are split by value type, and the IO modes stand apart because for them an unknown
    // status also leads to a write. A new accessor belongs in the table that matches both.
    constexpr SignedAccessor kSigned[] = {&qor_zelt_mix_trigger::blend_enable,
                                          &qor_zelt_mix_trigger::blend_start_trig_source,
                                          &qor_zelt_mix_trigger::blend_end_trig_source};
    constexpr UnsignedAccessor kIoModes[] = {&qor_zelt_mix_trigger::blend_start_io_mode,
                                             &qor_zelt_mix_trigger::blend_end_io_mode};
    constexpr UnsignedAccessor kCounts[] = {&qor_zelt_mix_trigger::blend_end_encoder_width,
                                            &qor_zelt_mix_trigger::blend_end_trigger_num};
    // The manual trigger register is in none of the tables, so on the last station it is left as
    // it stands.
    for (std::int32_t channel = 0; channel < 2; ++channel) {
        for (SignedAccessor item : kSigned) {
            std::int32_t value = 0;
            if ((this->*item)(false, channel, &value) == QOR_SUCCESS) {
                (void)(this->*item)(true, channel, &value);
            }
        }
        for (UnsignedAccessor item : kIoModes) {
            std::uint32_t value = 0;
            const QOR_Result read = (this->*item)(false, channel, &value);
            // An unknown combination reads as 0x11, which is what goes back.
            if (read == QOR_SUCCESS || read == QOR_BLEND_IO_MODE_UNKNOWN) {
                (void)(this->*item)(true, channel, &value);
            }
        }
        for (UnsignedAccessor item : kCounts) {
            std::uint32_t value = 0;
            if ((this->*item)(false, channel, &value) == QOR_SUCCESS) {
                (void)(this->*item)(true, channel, &value);
            }
        }
        // Handled outside the tables because it is the one accessor with a float value.
        float milliseconds = 0.0f;
        if (blend_end_timer_ms(false, channel, &milliseconds) == QOR_SUCCESS) {
            (void)blend_end_timer_ms(true, channel, &milliseconds);
        }
    }

    // Every other station gets the function switched off with all its blend registers 0.
    const std::size_t others = camera->stations.size() - 1;
    // Offsets 0x00 to 0x30 in steps of 4 are 13 registers, so two channels make 26 writes per
    // station. Offset 0 is the enable, so the function is switched off before its conditions are
    // cleared. With a single station, others is 0 and nothing is written.
    for (std::uint32_t offset = 0; offset <= kBlendLastOffset; offset += 4) {
        for (std::int32_t channel = 0; channel < 2; ++channel) {
            for (std::size_t i = 0; i < others; ++i) {
                (void)camera->stations[i]->WriteRegister(blendRegister(channel, offset), 0,
                                                         kBlendSerialTimeoutMs);
            }
        }
    }
}
