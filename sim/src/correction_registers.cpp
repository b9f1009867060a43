// The correction registers of a simulated station: AFE registers that keep their own width, and
// the flash commands as small state machines started by a write and advanced by the status reads.
#include "qorzelt_sim/correction_registers.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {
namespace {

// ---- AFE registers -------------------------------------------------------------------------

// A register that keeps `mask` of every word written to it.
void installMaskedWord(RegisterFile& registers, std::uint32_t address, std::uint32_t mask,
                       std::uint32_t powerUp) {
    // The hook drops the written word itself and afterWrite stores the masked one in its place.
    // With mask 0x3F, a write of 0x7F reads back as 0x3F.
    RegisterHook hook = writeIgnoredHook();
    hook.afterWrite = [&registers, mask](std::uint32_t at, std::uint32_t value) {
        registers.poke(at, value & mask);
    };
    registers.setHook(address, std::move(hook));
    registers.poke(address, powerUp);
}

// ---- Flash commands ------------------------------------------------------------------------

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One command: idle until started, then busy for the script's reads or time, then finished.
// Reads come from whichever thread reads the register (a test, the serial peer).
class FlashJob {
public:
    // The countdown decides just when the script is neither endless nor timed; otherwise it gets
    // kNever. Its initialiser reads script_, not the moved-from parameter, so script_ must stay
    // declared before reads_.
    explicit FlashJob(FlashScript script)
        : script_(std::move(script)),
          reads_(script_.forever || script_.busyFor.count() > 0 ? PollCountdown::kNever
                                                                  : script_.busyReads,
                 /*busy*/ 1, /*finished*/ 0) {}

    const FlashScript& script() const { return script_; }

    // Starting a job that is busy or finished begins it afresh, with a new start time and a new
    // countdown.
    void start() {
        const std::lock_guard lock(mutex_);
        running_ = true;
        startNs_ = now();
        reads_.start();
    }
    void stop() {
        const std::lock_guard lock(mutex_);
        running_ = false;
    }

    // One status read: empty while the command is not running, else whether it is still busy.
    std::optional<bool> read() {
        const std::lock_guard lock(mutex_);
        if (!running_) return std::nullopt;
        // Polled on each read of a running job, but the result counts only if neither `forever`
        // nor `busyFor` applies; `forever` wins over `busyFor`.
        const bool busyByReads = reads_.poll() == 1;
        if (script_.forever) return true;
        // Strictly less: a read taken exactly `busyFor` after the start already finds the command
        // finished.
        if (script_.busyFor.count() > 0) return now() - startNs_ < script_.busyFor.count();
        return busyByReads;
    }

private:
    // Called with mutex_ held, so a script's clock must not call back into this job.
    std::int64_t now() const { return script_.now ? script_.now() : steadyNs(); }

    const FlashScript script_;
    std::mutex mutex_;  // leaf (the script's clock takes only its own lock)
    PollCountdown reads_;
    bool running_ = false;
    std::int64_t startNs_ = 0;
};

// A command register. A write of 1 also starts `alsoStarts` (the flat-field save), when given.
RegisterHook commandHook(std::shared_ptr<FlashJob> job, std::shared_ptr<FlashJob> alsoStarts) {
    RegisterHook hook;
    // Any value but the start value stops this register's own job, after which reads give the
    // stored word again. A job in `alsoStarts` is started here but not stopped.
    hook.afterWrite = [job, alsoStarts](std::uint32_t, std::uint32_t value) {
        if (value != kFlashStart) {
            job->stop();
            return;
        }
        job->start();
        if (alsoStarts) alsoStarts->start();
    };
    // Three answers: the stored word while stopped, busyValue while busy, then the outcome. A
    // finished job still counts as running, so the outcome is repeated until the next write stops
    // or restarts it.
    hook.read = [job](std::uint32_t, std::uint32_t stored) {
        const std::optional<bool> busy = job->read();
        if (!busy) return stored;
        return *busy ? job->script().busyValue : job->script().outcome;
    };
    return hook;
}

// The flat-field status word: what it holds while the save runs, the outcome once it finished.
RegisterHook flatFieldStatusHook(std::shared_ptr<FlashJob> job, RegisterFile& registers) {
    RegisterHook hook;
    // Unlike a command register, this one shows its stored word while the save is busy. The first
    // read after the end puts the outcome into the register and stops the job, so later reads take
    // it from the stored word.
    hook.read = [job, &registers](std::uint32_t address, std::uint32_t stored) {
        const std::optional<bool> busy = job->read();
        if (!busy || *busy) return stored;
        job->stop();
        const std::uint32_t outcome = job->script().outcome;
        registers.poke(address, outcome);
        return outcome;
    };
    return hook;
}

// Each address here gets its own job in installFlashCommands. A script given for an address
// outside this list has no effect, because the scripts are looked up by these addresses.
constexpr std::array<std::uint32_t, 9> kCommandRegisters = {
    kSaveDarkRegister,          kDeleteDarkRegister,          kSaveWhiteRegister,
    kDeleteWhiteRegister,       kSavePixelRegister,           kDeletePixelRegister,
    kSaveDeviceControlRegister, kDeleteDeviceControlRegister, kSegmentSaveStageRegister};

// ---- In-camera corrections ------------------------------------------------------------------

// One dark or bright correction of a station: started by the start register, advanced by the
// reads of its status word.
class CameraCorrection {
public:
    explicit CameraCorrection(CameraCorrectionScript script) : script_(script) {}
    const CameraCorrectionScript& script() const { return script_; }

    // Resets the read count, so a second start goes through the busy reads again. There is no
    // stop: after the first start the status words come from the script, no longer from the stored
    // words.
    void start() {
        const std::lock_guard lock(mutex_);
        running_ = true;
        reads_ = 0;
    }
    // The count includes the current read. With busyReads 2 and changeAfter 3, reads 1 and 2 give
    // busyStatus, reads 3 to 5 doneStatus, and read 6 onwards changedStatus. A changeAfter of 0
    // keeps doneStatus for good.
    std::uint32_t readStatus(std::uint32_t stored) {
        const std::lock_guard lock(mutex_);
        if (!running_) return stored;
        ++reads_;
        if (script_.forever || reads_ <= script_.busyReads) return script_.busyStatus;
        if (script_.changeAfter != 0 && reads_ > script_.busyReads + script_.changeAfter) {
            return script_.changedStatus;
        }
        return script_.doneStatus;
    }
    // Looks at the count without advancing it, so a caller that polls only this word sees it busy
    // without end. With busyReads 2 it turns to doneStatus2 after the third read of the first
    // status word.
    std::uint32_t readStatus2(std::uint32_t stored) {
        const std::lock_guard lock(mutex_);
        if (!running_) return stored;
        return finishedLocked() ? script_.doneStatus2 : script_.busyStatus;
    }

private:
    // The caller holds mutex_.
    bool finishedLocked() const { return !script_.forever && reads_ > script_.busyReads; }

    const CameraCorrectionScript script_;
    std::mutex mutex_;  // leaf
    bool running_ = false;
    std::uint32_t reads_ = 0;
};

void installStatusHooks(RegisterFile& registers, const std::shared_ptr<CameraCorrection>& job) {
    const CameraCorrectionScript& s = job->script();
    // An address of 0 means the script has no such status word.
    if (s.statusAddress != 0) {
        registers.setHook(s.statusAddress, computedHook([job](std::uint32_t, std::uint32_t stored) {
                              return job->readStatus(stored);
                          }));
    }
    if (s.status2Address != 0) {
        registers.setHook(s.status2Address,
                          computedHook([job](std::uint32_t, std::uint32_t stored) {
                              return job->readStatus2(stored);
                          }));
    }
}

// ---- Pixel tables ----------------------------------------------------------------------------

// The tables live in words no camera register uses: table base + idx << 16 + 4 j.
constexpr std::uint32_t kGainTableStore = 0xF1000000;
constexpr std::uint32_t kOffsetTableStore = 0xF2000000;

// Bits 0-15 hold the byte offset of j, the bits above them idx: idx 2, j 5 in the gain table is
// 0xF1020014. The 14-bit cut of j keeps the offset at 0xFFFC or below, so it cannot run into the
// next idx. idx must stay below 256, since 256 in the gain table would reach the first word of the
// offset table.
constexpr std::uint32_t tableWord(std::uint32_t base, std::uint32_t idx, std::uint32_t j) {
    return base + (idx << 16) + 4u * (j & 0x3FFFu);
}

void installTable(RegisterFile& registers, std::uint32_t entries, std::uint32_t position,
                  std::uint32_t store) {
    RegisterHook hook;
    // The entry register gives idx and the position register, read at the moment of the write,
    // gives j. So the position has to be set before the entry: with position 5, a write to
    // `entries` + 8 is stored for idx 2, j 5. The position is not moved on.
    hook.afterWrite = [&registers, entries, position, store](std::uint32_t at, std::uint32_t value) {
        registers.poke(tableWord(store, (at - entries) / 4, registers.peek(position)), value);
    };
    registers.setHookRange(entries, kPixelTableChannels, hook);
}

}  // namespace

void installCameraCorrections(Station& station, const CameraCorrectionScripts& scripts) {
    RegisterFile& registers = station.registers();
    // The hooks share ownership of both jobs, which therefore outlive this function.
    auto dark = std::make_shared<CameraCorrection>(scripts.dark);
    auto bright = std::make_shared<CameraCorrection>(scripts.bright);
    installStatusHooks(registers, dark);
    installStatusHooks(registers, bright);
    registers.setHook(kCorrectStartRegister,
                      sideEffectHook([&registers, dark, bright](std::uint32_t, std::uint32_t value) {
                          if (value != 1) return;
                          // The selection is read when the start arrives, so it must be written
                          // first. 1 picks the bright correction, any other value the dark one.
                          const bool isBright = registers.peek(kCorrectSelectRegister) == 1;
                          const auto& job = isBright ? bright : dark;
                          job->start();
                          // The error bits appear at the start, not when the status turns to done;
                          // address 0 means none are reported.
                          if (job->script().errorBitsAddress != 0) {
                              registers.poke(job->script().errorBitsAddress,
                                             job->script().errorBits);
                          }
                      }));
    // Each stage register has a countdown of its own, so polling one does not advance the other.
    for (const std::uint32_t stage : {kPixelDarkStageRegister, kPixelBrightStageRegister}) {
        registers.setHook(stage,
                          pollingHook(std::make_shared<PollCountdown>(scripts.pixelStageReads, 1, 0)));
    }
}

// Reads the table word directly, so the result does not depend on the current position register.
std::uint32_t pixelGainCode(Station& station, std::uint32_t idx, std::uint32_t j) {
    return station.registers().peek(tableWord(kGainTableStore, idx, j));
}

std::uint32_t pixelOffsetCode(Station& station, std::uint32_t idx, std::uint32_t j) {
    return station.registers().peek(tableWord(kOffsetTableStore, idx, j));
}

void installPixelTables(Station& station) {
    RegisterFile& registers = station.registers();
    installTable(registers, kPixelGainEntries, kPixelGainPosition, kGainTableStore);
    installTable(registers, kPixelOffsetEntries, kPixelOffsetPosition, kOffsetTableStore);
}

// Only the end of the name counts: a name ending in "-BA" is WholeStep, one ending in "-BA1" is
// QuarterStep, as is any name with neither suffix.
AfeChip afeChipOf(std::string_view model) {
    return model.ends_with("-AA1") || model.ends_with("-BA") ? AfeChip::WholeStep
                                                              : AfeChip::QuarterStep;
}

void installAfeRegisters(Station& station) {
    const ModelDescription& model = station.model();
    RegisterFile& registers = station.registers();
    const AfeChip chip = afeChipOf(model.model);
    for (int a = 0; a < model.afes; ++a) {
        for (int c = 0; c < model.channelsPerAfe; ++c) {
            // A whole-step channel has a 6-bit offset and a 7-bit gain; a quarter-step one has a
            // separate sign bit, an 8-bit magnitude and an 8-bit gain. Both power up with offset 0
            // and unity gain.
            if (chip == AfeChip::WholeStep) {
                installMaskedWord(registers, wholeStepOffsetAddress(a, c), 0x3F, 0);
                installMaskedWord(registers, wholeStepGainAddress(a, c), 0x7F,
                                  kWholeStepUnityGain);
            } else {
                installMaskedWord(registers, offsetSignAddress(a, c), 0x1, 0);
                installMaskedWord(registers, offsetMagnitudeAddress(a, c), 0xFF, 0);
                installMaskedWord(registers, quarterStepGainAddress(a, c), 0xFF,
                                  kQuarterStepUnityGain);
            }
        }
    }
}

void installFlashCommands(Station& station, const FlashScripts& scripts) {
    RegisterFile& registers = station.registers();
    // One job shared by two hooks: a write to the pixel save register starts it, and reads of the
    // flat-field status word advance and finish it. Separate jobs would leave the status word
    // unaware of the save.
    auto flatField = std::make_shared<FlashJob>(scripts.flatFieldSave);
    registers.setHook(kFlatFieldStatusRegister, flatFieldStatusHook(flatField, registers));
    for (const std::uint32_t address : kCommandRegisters) {
        const auto own = scripts.commands.find(address);
        // A command without a script of its own runs with the default FlashScript.
        auto job = std::make_shared<FlashJob>(own != scripts.commands.end() ? own->second
                                                                            : FlashScript{});
        registers.setHook(address, commandHook(std::move(job), address == kSavePixelRegister
                                                                   ? flatField
                                                                   : nullptr));
    }
}

// Leaves out the in-camera corrections, which need their scripts and are installed by
// installCameraCorrections.
void installCorrectionRegisters(Station& station) {
    installAfeRegisters(station);
    installPixelTables(station);
    installFlashCommands(station);
}

StationBehaviour correctionRegisters() {
    return [](Station& station) { installCorrectionRegisters(station); };
}

}  // namespace qorzelt_sim
