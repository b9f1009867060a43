#pragma once

// The blend trigger of the camera FPGA: one register block per line acquisition (channel 0 for
// acquisition 1, channel 1 for acquisition 2) with an enable, a start condition and an end
// condition. The object remembers whether the FPGA has the function, reads and writes the
// blocks, drives the manual start and end, and leaves the function configured on one station
// only. Every register access goes to the last station of the camera's list; neither its open
// flag nor its acquisition state is looked at, so the blocks can change while acquiring.
//
// No lock is taken: the operations run on the application's thread.

#include <cstdint>

#include "qorzelt/qor_result.h"

class QorZELTCamera_p;

namespace qorzelt {

// Block of channel c at kBlendBlockBase + kBlendChannelStride x c.
inline constexpr std::uint32_t kBlendBlockBase = 0x01020E00;
inline constexpr std::uint32_t kBlendChannelStride = 0x100;

// Offsets inside a block.
inline constexpr std::uint32_t kBlendEnable = 0x00;
inline constexpr std::uint32_t kBlendStartSource = 0x04;
inline constexpr std::uint32_t kBlendStartIoMode = 0x08;  // three registers: low, middle, high nibble
inline constexpr std::uint32_t kBlendEndSource = 0x14;
inline constexpr std::uint32_t kBlendEndIoMode = 0x18;    // three registers, as the start's
inline constexpr std::uint32_t kBlendEndEncoderWidth = 0x24;
inline constexpr std::uint32_t kBlendEndTriggerNum = 0x28;
inline constexpr std::uint32_t kBlendEndTimer = 0x2C;     // 5 ns ticks
inline constexpr std::uint32_t kBlendManualTrigger = 0x30;  // 1 active, 0 idle
inline constexpr std::uint32_t kBlendLastOffset = kBlendManualTrigger;

inline constexpr std::int32_t kBlendStartSourceMax = 1;
inline constexpr std::int32_t kBlendEndSourceMax = 4;
// What every access of the last station's serial link waits.
inline constexpr std::uint32_t kBlendSerialTimeoutMs = 2000;

constexpr std::uint32_t blendRegister(std::int32_t channel, std::uint32_t offset) noexcept {
    return kBlendBlockBase + kBlendChannelStride * static_cast<std::uint32_t>(channel) + offset;
}

// The four IO mode codes the FPGA knows; each is split over three registers, one nibble each.
inline constexpr std::uint32_t kBlendIoModeCodes[] = {0x11, 0x101, 0x22, 0x202};
inline constexpr std::uint32_t kBlendIoModeDefault = 0x11;
// Whether the three register words (low, middle, high) form one of the four codes; the code
// they form when they do.
bool blendIoModeFromRegisters(std::uint32_t low, std::uint32_t middle, std::uint32_t high,
                              std::uint32_t& code) noexcept;

// The end timer's tick count (5 ns) for a time in milliseconds: the milliseconds widened to
// double, x 1,000,000 / 5, truncated. false for NaN, infinities, negative times and times whose
// count does not fit 32 bits (above 21474.836475 ms), which the register would wrap.
bool blendTimerTicks(float milliseconds, std::uint32_t& ticks) noexcept;
// The milliseconds of a tick count, rounded to single precision.
float blendTimerMilliseconds(std::uint32_t ticks) noexcept;

}  // namespace qorzelt

class qor_zelt_mix_trigger {
public:
    explicit qor_zelt_mix_trigger(QorZELTCamera_p* camera) noexcept : camera(camera) {}
    qor_zelt_mix_trigger(const qor_zelt_mix_trigger&) = delete;
    qor_zelt_mix_trigger& operator=(const qor_zelt_mix_trigger&) = delete;

    // Accessors of one item of a channel's block: set writes *value, otherwise the register is
    // read into it. 26 without stations, 56 without the function, 10 for a channel other than
    // 0 and 1 or a null value (no I/O for any of these), then 26 (no handle or link on the last
    // station), 60 / 61. Reads write *value only on success, except where stated.
    QOR_Result blend_enable(bool set, std::int32_t channel, std::int32_t* value) noexcept;
    // Sets refuse a source above 1 (start) or 4 (end), compared unsigned, with 10 and no I/O.
    QOR_Result blend_start_trig_source(bool set, std::int32_t channel, std::int32_t* value) noexcept;
    QOR_Result blend_end_trig_source(bool set, std::int32_t channel, std::int32_t* value) noexcept;
    // IO mode codes. Set writes the low, middle and high nibble to the three registers, stopping
    // at the first failure (earlier registers keep their nibble). Get counts a failed read as 0
    // and gives 0 for one of the four codes, else 64 with *value 0x11.
    QOR_Result blend_start_io_mode(bool set, std::int32_t channel, std::uint32_t* value) noexcept;
    QOR_Result blend_end_io_mode(bool set, std::int32_t channel, std::uint32_t* value) noexcept;
    QOR_Result blend_end_encoder_width(bool set, std::int32_t channel,
                                       std::uint32_t* value) noexcept;
    QOR_Result blend_end_trigger_num(bool set, std::int32_t channel, std::uint32_t* value) noexcept;
    // Milliseconds over 5 ns ticks: set refuses what blendTimerTicks refuses with 10, no I/O;
    // a failed get sets *value to 0.0 together with its code.
    QOR_Result blend_end_timer_ms(bool set, std::int32_t channel, float* value) noexcept;

    // Manual start: 1 to the manual trigger; it stays 1 when the channel's end source reads 0
    // (manual end), otherwise (also when that read fails) it is pulsed back to 0. 26, 56, 10,
    // the write's 26 / 61.
    QOR_Result blend_start_manual_start(std::int32_t channel) noexcept;
    // Manual end: a pulse 1, 0 on the manual trigger when the start source is not 0 (a failed
    // read counts as 0), else only the 0. 26, 56, 10, the writes' 26 / 61.
    QOR_Result blend_end_manual_end(std::int32_t channel) noexcept;

    // Finds whether the FPGA has the function: the enable of channel 0 is saved, written 1, read
    // back and restored; supported when it read 1, else the warning "FPGA do not support blend
    // trig." Access failures count as 0. Nothing happens without stations.
    void check_firmware_support() noexcept;
    // Re-writes every item of the last station with its own value (both channels), then zeroes
    // both blocks of every other station, register by register. Results are not looked at.
    // Nothing happens without the function or without stations.
    void sync_stations() noexcept;

    // ---- Fields ---------------------------------------------------------------------------

    bool supported = false;  // set by check_firmware_support
    QorZELTCamera_p* camera;

private:
    // The checks every accessor and manual command starts with: 0 when it may go on.
    QOR_Result checkUsable(std::int32_t channel, const void* value) const noexcept;
    QOR_Result plainAccess(bool set, std::int32_t channel, std::uint32_t offset,
                           std::uint32_t* value) noexcept;
    QOR_Result sourceAccess(bool set, std::int32_t channel, std::uint32_t offset,
                            std::int32_t maximum, std::int32_t* value) noexcept;
    QOR_Result ioModeAccess(bool set, std::int32_t channel, std::uint32_t offset,
                            std::uint32_t* value) noexcept;
    QOR_Result readLast(std::uint32_t address, std::uint32_t& value) noexcept;
    QOR_Result writeLast(std::uint32_t address, std::uint32_t value) noexcept;
};
