#ifndef QORZELT_SIM_CORRECTION_REGISTERS_H
#define QORZELT_SIM_CORRECTION_REGISTERS_H

// The correction side of a station's registers: the fixed correction words, the registers of the
// station's analogue front ends (AFEs), and the flash commands that save groups of settings into
// the camera's non-volatile memory or delete them.
//
// Fixed words. Gamma enable, pixel-correction enable and the global digital gain are plain words.
//
// AFE registers. Front end a has the block from 0x2000000 + 0x1000 * a. Two AFE chips exist. The
// whole-step chip of the "AA1" and "BA" boards has per channel c a 6-bit offset at +0x4 + c and a
// 7-bit gain at +0xD + c. The quarter-step chip of every other board has per channel an offset
// sign bit at +0x7 + 2c (1: negative), an 8-bit offset magnitude in quarter steps at +0x8 + 2c and
// an 8-bit gain in 1/64 steps at +0x19 + c. Each of these registers keeps only its own width of
// what is written (the journal still shows the word as written); all of them power up with offset
// 0 and unity gain, on every front end of the model, in use or not.
//
// Flash commands. A command register takes 1 to start its command; each read of it then gives the
// script's busy value until the command finishes, and its outcome from then on (done 0, failed
// 2), until 1 is written again. Any other value written stops the command and is kept as a plain
// word. 0x3000044 is the first stage of the device-control save on segmented devices and works
// the same way. The flat-field save is started by 1 written to 0x3000034 (which also starts the
// pixel-correction save): its status word 0x3000400 keeps reading what it holds (0 once the
// library cleared it) until the save finishes, when the word becomes the outcome (1 done, 2
// failed) and stays so until written.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include "qorzelt_sim/model.h"

namespace qorzelt_sim {

class Station;

// ---- Fixed correction words ----------------------------------------------------------------

inline constexpr std::uint32_t kGammaEnableRegister = 0x01040028;
inline constexpr std::uint32_t kGlobalDigitalGainRegister = 0x01040040;  // unsigned, 1/16 steps
inline constexpr std::uint32_t kPixelCorrectEnableRegister = 0x01040060;

// ---- AFE registers -------------------------------------------------------------------------

enum class AfeChip { WholeStep, QuarterStep };

// The chip of a model string: whole-step on the "AA1" and "BA" boards.
AfeChip afeChipOf(std::string_view model);

constexpr std::uint32_t afeBlock(int afe) {
    return 0x02000000u + 0x1000u * static_cast<std::uint32_t>(afe);
}
constexpr std::uint32_t wholeStepOffsetAddress(int afe, int channel) {
    return afeBlock(afe) + 0x4u + static_cast<std::uint32_t>(channel);
}
constexpr std::uint32_t wholeStepGainAddress(int afe, int channel) {
    return afeBlock(afe) + 0xDu + static_cast<std::uint32_t>(channel);
}
constexpr std::uint32_t offsetSignAddress(int afe, int channel) {
    return afeBlock(afe) + 0x7u + 2u * static_cast<std::uint32_t>(channel);
}
constexpr std::uint32_t offsetMagnitudeAddress(int afe, int channel) {
    return afeBlock(afe) + 0x8u + 2u * static_cast<std::uint32_t>(channel);
}
constexpr std::uint32_t quarterStepGainAddress(int afe, int channel) {
    return afeBlock(afe) + 0x19u + static_cast<std::uint32_t>(channel);
}

// Unity gain of each chip as its gain register holds it.
inline constexpr std::uint32_t kWholeStepUnityGain = 1;
inline constexpr std::uint32_t kQuarterStepUnityGain = 0x40;

// Installs the AFE registers of the station's model (its front ends and channels per front end,
// with the chip of its model string). Nothing for a model without AFE facts. Installing again
// powers them up afresh.
void installAfeRegisters(Station& station);

// ---- Flash commands ------------------------------------------------------------------------

inline constexpr std::uint32_t kSaveDarkRegister = 0x03000024;
inline constexpr std::uint32_t kDeleteDarkRegister = 0x03000028;
inline constexpr std::uint32_t kSaveWhiteRegister = 0x0300002C;
inline constexpr std::uint32_t kDeleteWhiteRegister = 0x03000030;
inline constexpr std::uint32_t kSavePixelRegister = 0x03000034;  // also starts the flat-field save
inline constexpr std::uint32_t kDeletePixelRegister = 0x03000038;
inline constexpr std::uint32_t kSaveDeviceControlRegister = 0x0300003C;
inline constexpr std::uint32_t kDeleteDeviceControlRegister = 0x03000040;
inline constexpr std::uint32_t kSegmentSaveStageRegister = 0x03000044;
inline constexpr std::uint32_t kFlatFieldStatusRegister = 0x03000400;

inline constexpr std::uint32_t kFlashStart = 1;   // written to a command register
inline constexpr std::uint32_t kFlashDone = 0;
inline constexpr std::uint32_t kFlashFailed = 2;
inline constexpr std::uint32_t kFlashBusy = 5;
inline constexpr std::uint32_t kFlatFieldDone = 1;
inline constexpr std::uint32_t kFlatFieldFailed = 2;

// How one command answers once started. It finishes after busyReads reads that gave busy, or,
// when busyFor is positive, at the first read busyFor or more after the start, measured on `now`
// (monotonic nanoseconds; the machine's steady clock when empty, a test's fake clock otherwise).
// A forever script never finishes. The flat-field save has no busy value of its own (see above).
struct FlashScript {
    std::uint32_t busyValue = kFlashBusy;
    std::uint32_t outcome = kFlashDone;
    std::uint32_t busyReads = 2;
    std::chrono::nanoseconds busyFor{0};
    bool forever = false;
    std::function<std::int64_t()> now{};
};

// The scripts of one station: a command register without a script of its own gets the default
// script (busy twice, then done).
struct FlashScripts {
    std::map<std::uint32_t, FlashScript> commands{};
    FlashScript flatFieldSave{.outcome = kFlatFieldDone};
};

// Installs every command register, the device-control stage register and the flat-field status
// with the scripts, replacing the command behaviour the station had (a command that was running
// is forgotten; the words keep their values).
void installFlashCommands(Station& station, const FlashScripts& scripts = {});

// ---- In-camera dark, bright and pixel corrections --------------------------------------------

inline constexpr std::uint32_t kDarkTargetRegister = 0x01040000;
inline constexpr std::uint32_t kBrightTargetRegister = 0x01040004;
inline constexpr std::uint32_t kCorrectSelectRegister = 0x01040008;  // 0 dark, 1 bright
inline constexpr std::uint32_t kCorrectStartRegister = 0x01040010;   // 1 starts the selected one
inline constexpr std::uint32_t kPixelBrightStageRegister = 0x01040050;
inline constexpr std::uint32_t kPixelTargetRegister = 0x01040054;
inline constexpr std::uint32_t kPixelDarkStageRegister = 0x01040058;
inline constexpr std::uint32_t kCorrectEnableRegister = 0x0105000C;

// How one in-camera dark or bright correction answers on a station. Its status registers (model
// dependent: the test gives their addresses) read `busyStatus` until the correction has seen
// `busyReads` reads of its status word after its start, then `doneStatus` / `doneStatus2`; with
// `changeAfter` non-zero the status word reads `changedStatus` once that many more reads went by.
// A forever correction never finishes. The error-bits word holds `errorBits` from the start on.
struct CameraCorrectionScript {
    std::uint32_t statusAddress = 0;
    std::uint32_t status2Address = 0;
    std::uint32_t errorBitsAddress = 0;
    std::uint32_t doneStatus = 0;
    std::uint32_t doneStatus2 = 0;
    std::uint32_t busyStatus = 0xFFFFFFFFu;
    std::uint32_t busyReads = 2;
    std::uint32_t changeAfter = 0;
    std::uint32_t changedStatus = 0xFFFFFFFFu;
    std::uint32_t errorBits = 0;
    bool forever = false;
};

struct CameraCorrectionScripts {
    CameraCorrectionScript dark{};
    CameraCorrectionScript bright{};
    // Reads of a pixel stage register after its start that still give non-zero (then 0).
    std::uint32_t pixelStageReads = 2;
};

// Installs the start register (1 starts the correction 0x1040008 selects; the status registers
// of the other one keep their words), the status registers the scripts name and the two pixel
// stage registers.
void installCameraCorrections(Station& station, const CameraCorrectionScripts& scripts);

// ---- Pixel tables ----------------------------------------------------------------------------
// The per-column gain and offset tables: a write to 0x0104010C + 4 idx (gain) or 0x0104030C +
// 4 idx (offset) stores the code for channel idx at the position 0x01040104 (gain) or 0x01040304
// (offset) holds. The tables apply to the flat picture while 0x1040060 holds bit 0.

inline constexpr std::uint32_t kPixelGainPosition = 0x01040104;
inline constexpr std::uint32_t kPixelGainEntries = 0x0104010C;
inline constexpr std::uint32_t kPixelOffsetPosition = 0x01040304;
inline constexpr std::uint32_t kPixelOffsetEntries = 0x0104030C;
inline constexpr std::uint32_t kPixelTableChannels = 64;  // idx 0 to 63 are kept

// The stored code of channel idx at position j (0 when never written).
std::uint32_t pixelGainCode(Station& station, std::uint32_t idx, std::uint32_t j);
std::uint32_t pixelOffsetCode(Station& station, std::uint32_t idx, std::uint32_t j);
void installPixelTables(Station& station);

// ---- Everything together -------------------------------------------------------------------

// The AFE registers of the station's model, the pixel tables and the flash commands with the
// default scripts.
void installCorrectionRegisters(Station& station);
// The same as a behaviour a model description installs on each of its stations.
StationBehaviour correctionRegisters();

}  // namespace qorzelt_sim

#endif
