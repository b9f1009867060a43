// The station's line-trigger settings: one row per setting {register, encoding, decoding, cache
// slots} serves the plain setters and getters; the encoder modes, the encoder filter width and
// the acquisition-1 line period add their own steps; the enable sequences switch a trigger
// source on at the start of acquisition.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "driver/qor_zelt_hw_driver.h"

namespace {

using qorzelt::kInternalSerialTimeoutMs;

// How a setter turns its value into the register word, and a getter the word into its value.
enum class Encode : std::uint8_t {
    // The word is the value's own 32 bits, so a signed setting of -1 goes out as 0xFFFFFFFF.
    AsGiven,
    // The upper 28 bits are dropped, not refused: 0x12 is written as 0x2.
    Low4Bits,
    Bit0,
    MultiplierLess1,  // the encoder input multiple: multiplier - 1 (wrapping), at most 31
};
// Not a mirror of Encode. Bits4To7 has no encoding because the count mode is written through
// replaceBits, and Bit0 has no decoding because the getter of that register returns the whole
// word.
enum class Decode : std::uint8_t { AsRead, Low4Bits, Bits4To7, PlusOne };

using CacheStore = void (*)(OperatorParamCache&, std::uint32_t);

// Stores a value (as given, its 32 bits) into one slot of the parameter cache.
template <auto Slot>
void storeIn(OperatorParamCache& cache, std::uint32_t value) {
    using Field = std::remove_reference_t<decltype(cache.*Slot)>;
    // The slot is a template argument, so each instantiation is an ordinary function whose address
    // fits CacheStore and can sit in a constexpr row. The reference is stripped because
    // cache.*Slot is an lvalue, and the cast needs the plain field type. For a signed 32-bit field
    // the bits survive the trip: 0xFFFFFFFF is stored as -1.
    cache.*Slot = static_cast<Field>(value);
}

// One setting as data. setRegister and getRegister take all that differs between settings from
// here, so a new plain setting needs a row and two one-line methods. The defaults describe a
// register that passes values through and has no cache slot.
struct TriggerRegister {
    std::uint32_t address = 0;
    Encode encode = Encode::AsGiven;
    Decode decode = Decode::AsRead;
    // May be null only for rows that never reach setRegister and leave getterCaches false, since
    // neither caller tests it before the call. The encoder mode fields and the filter width row
    // are such rows.
    CacheStore slot = nullptr;  // the setter's slot
    // Null means there is no second slot, and setRegister does test this one.
    CacheStore copy = nullptr;  // the other acquisition's slot of a shared register
    bool getterCaches = false;  // the trigger sources: the getter refreshes the slot too
};

// The members not listed keep their defaults: no second slot, and a getter that leaves the cache
// alone.
constexpr TriggerRegister plain(std::uint32_t address, CacheStore slot) {
    return {address, Encode::AsGiven, Decode::AsRead, slot};
}
// Masks in both directions. The setter writes the whole register with bits 4-31 at zero, and the
// getter reports 0 to 15 whatever those bits hold.
constexpr TriggerRegister fourBits(std::uint32_t address, CacheStore slot) {
    return {address, Encode::Low4Bits, Decode::Low4Bits, slot};
}
// Like plain, but a successful read also updates the cache, so the cached source follows what the
// camera reports and not just what was last set here.
constexpr TriggerRegister source(std::uint32_t address, CacheStore slot) {
    return {address, Encode::AsGiven, Decode::AsRead, slot, nullptr, true};
}

using C = OperatorParamCache;

// Acquisition 1.
constexpr TriggerRegister kAcqTrigSource = source(0x03000100, storeIn<&C::m_acqTrigSource>);
// Its setter does more than the row describes: it also reprograms the light timing after a
// successful write.
constexpr TriggerRegister kAcqInternPeriod = plain(0x01020014, storeIn<&C::m_acqInternTrigPeriod>);
constexpr TriggerRegister kAcqInternNums = plain(0x01020018, storeIn<&C::m_acqInternTrigNums>);
constexpr TriggerRegister kAcqIoPeriod = plain(0x01020020, storeIn<&C::m_acqIoTrigPeriod>);
// A mode of four bits: the rest of this register is written as zero, unlike the encoder control
// register, where the neighbouring bits are kept.
constexpr TriggerRegister kAcqIoMode = fourBits(0x01020028, storeIn<&C::m_acqIoMode>);
constexpr TriggerRegister kAcqIoNums = plain(0x0102002C, storeIn<&C::m_acqIoTrigNums>);
constexpr TriggerRegister kAcqIoDelay = plain(0x01020030, storeIn<&C::m_acqIoOutputDelay>);
constexpr TriggerRegister kAcqIoFilter = plain(0x01020034, storeIn<&C::m_acqIoFilterWidth>);
constexpr TriggerRegister kAcqIoDiv = plain(0x01020038, storeIn<&C::m_acqIoInputDiv>);
constexpr TriggerRegister kAcqEncoderIgnore = plain(0x01020044, storeIn<&C::m_acqEncoderIgnore>);
constexpr TriggerRegister kAcqEncoderDiv = plain(0x01020048, storeIn<&C::m_acqEncoderInputDiv>);
constexpr TriggerRegister kFakeFpgaMode = fourBits(0x01030004, storeIn<&C::m_fakeFpgaMode>);
constexpr TriggerRegister kFakeFpgaPeriod = plain(0x01030008, storeIn<&C::m_fakeFpgaPeriod>);

// Acquisition 2.
constexpr TriggerRegister kAcq2Enable = {0x01020050, Encode::Bit0, Decode::AsRead,
                                         storeIn<&C::m_acq2Enable>};
constexpr TriggerRegister kAcq2TrigSource = source(0x03000104, storeIn<&C::m_acq2TrigSource>);
// From here on, each address is that of the matching acquisition 1 register plus 0x40: 0x01020014
// becomes 0x01020054, and 0x01020048 becomes 0x01020088. The trigger source above does not follow
// this; it lies 4 bytes after its counterpart.
constexpr TriggerRegister kAcq2InternPeriod =
    plain(0x01020054, storeIn<&C::m_acq2InternTrigPeriod>);
constexpr TriggerRegister kAcq2InternNums = plain(0x01020058, storeIn<&C::m_acq2InternTrigNums>);
constexpr TriggerRegister kAcq2IoPeriod = plain(0x01020060, storeIn<&C::m_acq2IoTrigPeriod>);
constexpr TriggerRegister kAcq2IoMode = fourBits(0x01020068, storeIn<&C::m_acq2IoMode>);
constexpr TriggerRegister kAcq2IoNums = plain(0x0102006C, storeIn<&C::m_acq2IoTrigNums>);
constexpr TriggerRegister kAcq2IoDelay = plain(0x01020070, storeIn<&C::m_acq2IoOutputDelay>);
constexpr TriggerRegister kAcq2IoFilter = plain(0x01020074, storeIn<&C::m_acq2IoFilterWidth>);
constexpr TriggerRegister kAcq2IoDiv = plain(0x01020078, storeIn<&C::m_acq2IoInputDiv>);
constexpr TriggerRegister kAcq2EncoderIgnore =
    plain(0x01020084, storeIn<&C::m_acq2EncoderIgnore>);
constexpr TriggerRegister kAcq2EncoderDiv = plain(0x01020088, storeIn<&C::m_acq2EncoderInputDiv>);

// One register for both acquisitions, each keeping its own cached copy.
constexpr TriggerRegister kEncoderMultipleEnable = {
    0x01020240, Encode::AsGiven, Decode::AsRead, storeIn<&C::m_acqEncoderMultipleEnable>,
    storeIn<&C::m_acq2EncoderMultipleEnable>};
// Callers and both cache slots deal in the multiplier, the register in the multiplier less one.
// Setting 4 writes 3 and caches 4 twice; a getter that reads 3 returns 4.
constexpr TriggerRegister kEncoderInputMultiple = {
    0x01020244, Encode::MultiplierLess1, Decode::PlusOne, storeIn<&C::m_acqEncoderInputMultiple>,
    storeIn<&C::m_acq2EncoderInputMultiple>};
// It has no slot, so it must not be passed to setRegister. setFilterWidth borrows the address for
// its own write and updates the cache itself.
constexpr TriggerRegister kEncoderFilterWidth = {0x01020258};  // read only through this row

// The encoder control register of an acquisition: trigger mode in bits 0-3, count mode in bits
// 4-7, the encoder trigger enable in bit 8; and the acquisition's own encoder filter register,
// kept at 0 since the width lives in the shared register.
struct EncoderControl {
    // This row and the next name the same register and differ only in the bits they decode. They
    // serve the getters and supply the address for replaceBits; they have no slots, so writing
    // through setRegister is not possible for them.
    TriggerRegister triggerModeField;
    TriggerRegister countModeField;
    // Written with 0 whenever the width is set; the width getter does not read it.
    std::uint32_t ownFilterRegister;
    // Pointers to members, applied to the station's m_param, let one set of functions serve both
    // acquisitions without a branch on which one is meant.
    std::int32_t C::*triggerMode;
    std::int32_t C::*countMode;
    std::int32_t C::*filterWidth;
};

// Used both by the mode setters, which keep the enable bit, and by the enable sequence, which
// keeps the modes.
constexpr std::uint32_t kAcqEncoderControl = 0x01020040;
constexpr std::uint32_t kAcq2EncoderControl = 0x01020080;
// The two mode masks do not overlap and together make up kEncoderModeBits, with the enable bit
// just above them. Changing one mask means changing the combined one too, or the enable sequence
// would drop mode bits.
constexpr std::uint32_t kTriggerModeBits = 0x0000000F;
constexpr std::uint32_t kCountModeBits = 0x000000F0;
constexpr std::uint32_t kEncoderModeBits = 0x000000FF;
constexpr std::uint32_t kEncoderEnableBit = 0x00000100;

constexpr EncoderControl kAcqEncoder = {
    {kAcqEncoderControl, Encode::AsGiven, Decode::Low4Bits},
    {kAcqEncoderControl, Encode::AsGiven, Decode::Bits4To7},
    0x0102004C,
    &C::m_acqEncoderTriggerMode,
    &C::m_acqEncoderCountMode,
    &C::m_acqEncoderFilterWidth};
// Must keep the same member order as kAcqEncoder. The two cached modes and the width have the same
// pointer type, so swapping them would still compile.
constexpr EncoderControl kAcq2Encoder = {
    {kAcq2EncoderControl, Encode::AsGiven, Decode::Low4Bits},
    {kAcq2EncoderControl, Encode::AsGiven, Decode::Bits4To7},
    0x0102008C,
    &C::m_acq2EncoderTriggerMode,
    &C::m_acq2EncoderCountMode,
    &C::m_acq2EncoderFilterWidth};

// The largest word a multiplier can be limited to; encoded uses it for every multiplier from 32
// up.
constexpr std::uint32_t kMaxMultiplierWord = 31;  // multiplier 32

// Turns a caller's value into the word to write. It does not report values out of range: they are
// masked, limited or passed on, depending on the encoding.
std::uint32_t encoded(Encode encode, std::uint32_t value) {
    switch (encode) {
        case Encode::Low4Bits: return value & 0xFu;
        case Encode::Bit0: return value & 1u;
        // Multiplier 1 gives 0, 8 gives 7, 31 gives 30, and 32 or 500 both give 31. The value is
        // unsigned, so 0 is below 32 and wraps to 0xFFFFFFFF, the word that PlusOne turns back
        // into 0.
        case Encode::MultiplierLess1: return value < 32 ? value - 1 : kMaxMultiplierWord;
        case Encode::AsGiven: break;
    }
    // Reached by AsGiven, which leaves the switch by its break.
    return value;
}

std::uint32_t decoded(Decode decode, std::uint32_t word) {
    switch (decode) {
        case Decode::Low4Bits: return word & 0xFu;
        // The shift comes before the mask: for the control word 0x135 it gives 0x13, then 3, so
        // the enable bit in bit 8 does not show up in the count mode.
        case Decode::Bits4To7: return (word >> 4) & 0xFu;
        // Undoes MultiplierLess1 for multipliers up to 32: word 7 reads back as 8 and word 31 as
        // 32.
        case Decode::PlusOne: return word + 1;
        case Decode::AsRead: break;
    }
    return word;
}

// What every setter checks first: 26 when not open, 11 while acquiring, else 0.
QOR_Result refuseSetter(const Operator& station) {
    // Tested before the state, so a station that is both closed and marked as acquiring reports
    // that it is not open.
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    // runEnableSequence sets this state once a source is on. From then on settings are refused for
    // as long as the state word holds that value, while getters go on working.
    if (station.m_stateWord == qorzelt::kStationAcquiring) return QOR_ACQUISITION_RUNNING;
    return QOR_SUCCESS;
}

// The common path of the plain setters: check the station, encode, write the register, then record
// the value in the cache. The cache changes only after a successful write, so a refused or failed
// call leaves the previous value in place.
QOR_Result setRegister(Operator& station, const TriggerRegister& row, std::uint32_t value,
                       std::uint32_t timeoutMs) {
    // Relies on QOR_SUCCESS being 0: any other result is true here and is returned as it is.
    if (const QOR_Result refused = refuseSetter(station)) return refused;
    // This checks the open flag again and also the link handle, so an open station without a
    // usable handle still ends in QOR_NOT_OPEN.
    const QOR_Result written =
        station.WriteRegisterIfOpen(row.address, encoded(row.encode, value), timeoutMs);
    if (written != QOR_SUCCESS) return written;
    // The cache gets the caller's value and not the encoded word, which is why an input multiple
    // is cached as the multiplier. The slot is called without a test, so each row used here must
    // have one.
    row.slot(station.m_param, value);
    // For a register shared by both acquisitions the other one's slot changes too, since the
    // single write has changed the setting for both.
    if (row.copy != nullptr) row.copy(station.m_param, value);
    return QOR_SUCCESS;
}

// Most settings are signed at the interface. The conversion keeps the bit pattern, and storeIn
// converts back, so -1 is written as 0xFFFFFFFF and cached as -1 in a signed slot.
QOR_Result setRegister(Operator& station, const TriggerRegister& row, std::int32_t value,
                       std::uint32_t timeoutMs) {
    return setRegister(station, row, static_cast<std::uint32_t>(value), timeoutMs);
}

// The common path of the getters: read, decode, hand out. It does not call refuseSetter, so it can
// be used during acquisition.
QOR_Result getRegister(Operator& station, const TriggerRegister& row, std::int32_t& out,
                       std::uint32_t timeoutMs) {
    std::uint32_t word = 0;
    const QOR_Result read = station.ReadRegisterIfOpen(row.address, word, timeoutMs);
    // Returns before out is touched. setTriggerMode depends on this: it passes a cache slot as out
    // and expects the old value to remain after a failed read.
    if (read != QOR_SUCCESS) return read;
    const std::uint32_t value = decoded(row.decode, word);
    out = static_cast<std::int32_t>(value);
    // Caches the decoded value, and only for the rows made by source. Other getters leave the
    // cache as the setters left it, even if the camera reports something else.
    if (row.getterCaches) row.slot(station.m_param, value);
    return QOR_SUCCESS;
}

// Replaces the bits of `field` in a register with those of `bits`, keeping every other bit.
QOR_Result replaceBits(Operator& station, std::uint32_t address, std::uint32_t field,
                       std::uint32_t bits, std::uint32_t timeoutMs) {
    // Reading first is what allows one field to change by itself. If the read fails nothing is
    // written, since the other bits would be unknown.
    std::uint32_t word = 0;
    const QOR_Result read = station.ReadRegisterIfOpen(address, word, timeoutMs);
    if (read != QOR_SUCCESS) return read;
    // With word 0x135, field 0xF0 and bits 0x40, the cleared word is 0x105 and the result 0x145.
    // Masking bits with field as well keeps an oversized value from spilling into the neighbouring
    // fields.
    return station.WriteRegisterIfOpen(address, (word & ~field) | (bits & field), timeoutMs);
}

// Changes bits 4-7 of the encoder control register and does not compare them with the trigger
// mode. That check is made in setTriggerMode alone, so the count mode has to be set first, both
// when turning the pair on and when turning it off.
QOR_Result setCountMode(Operator& station, const EncoderControl& encoder, std::int32_t value,
                        std::uint32_t timeoutMs) {
    if (const QOR_Result refused = refuseSetter(station)) return refused;
    // The value is cut to four bits and then moved into place: mode 2 becomes 0x20, and the
    // trigger mode and enable bit come back unchanged from replaceBits.
    const QOR_Result written =
        replaceBits(station, encoder.countModeField.address, kCountModeBits,
                    (static_cast<std::uint32_t>(value) & 0xFu) << 4, timeoutMs);
    if (written != QOR_SUCCESS) return written;
    // The value as given is kept, and only once the register has taken it. setTriggerMode falls
    // back on this slot when it cannot read the camera.
    station.m_param.*encoder.countMode = value;
    return QOR_SUCCESS;
}

// Accepts a trigger mode only if it agrees with the count mode on being zero or nonzero. The count
// mode is read from the camera straight into its cache slot, so a successful read refreshes that
// slot even if the call then ends in a conflict.
QOR_Result setTriggerMode(Operator& station, const EncoderControl& encoder, std::int32_t value,
                          std::uint32_t timeoutMs) {
    if (const QOR_Result refused = refuseSetter(station)) return refused;
    // The camera's count mode, or the cached one when it cannot be read: counting runs with both
    // modes set or with neither.
    std::int32_t& countMode = station.m_param.*encoder.countMode;
    (void)getRegister(station, encoder.countModeField, countMode, timeoutMs);
    // Compares zero against nonzero, not the modes themselves. Count mode 1 with trigger mode 2
    // passes, as does 0 with 0; count mode 1 with trigger mode 0, or 0 with 1, is refused before
    // anything is written.
    if ((countMode != 0) != (value != 0)) return QOR_ENCODER_MODE_CONFLICT;

    // No shift is needed because the field starts at bit 0; replaceBits cuts the value to four
    // bits.
    const QOR_Result written =
        replaceBits(station, encoder.triggerModeField.address, kTriggerModeBits,
                    static_cast<std::uint32_t>(value), timeoutMs);
    if (written != QOR_SUCCESS) return written;
    station.m_param.*encoder.triggerMode = value;
    return QOR_SUCCESS;
}

// Writes the width to the register that both acquisitions share, then clears the acquisition's own
// filter register. The width last set for either acquisition is therefore the one in the shared
// register, while only the slot of the acquisition named by encoder is updated.
QOR_Result setFilterWidth(Operator& station, const EncoderControl& encoder, std::int32_t value,
                          std::uint32_t timeoutMs) {
    if (const QOR_Result refused = refuseSetter(station)) return refused;
    // The shared width register's own result is not looked at.
    (void)station.WriteRegister(kEncoderFilterWidth.address, static_cast<std::uint32_t>(value),
                                timeoutMs);
    // This write alone decides the result and whether the width is cached.
    const QOR_Result written =
        station.WriteRegisterIfOpen(encoder.ownFilterRegister, 0, timeoutMs);
    if (written != QOR_SUCCESS) return written;
    station.m_param.*encoder.filterWidth = value;
    return QOR_SUCCESS;
}

// ---- Enable sequences ------------------------------------------------------------------------

struct RegisterWord {
    // An address and the full word to write there; these words replace the register and are not
    // merged into it.
    std::uint32_t address;
    std::uint32_t value;
};

// The enables of one line trigger's sources, then its encoder control register.
struct EnableSequence {
    // Sized for acquisition 1, which has three such sources. They are written in array order.
    std::array<RegisterWord, 3> enables;
    // How many entries of enables are real. Acquisition 2 fills two, and the empty third must stay
    // outside the count or the sequence would write to address 0.
    std::size_t enableCount;
    std::uint32_t encoderControl;
    // The encoder has no entry in enables because its switch is one bit of a register that also
    // holds the modes, so it takes a read and a write.
    bool encoderEnable;
};

// Each source other than the encoder has an enable register of its own, written with 1 or 0.
constexpr std::uint32_t kAcqInternEnable = 0x0102001C;
constexpr std::uint32_t kAcqFakeFpgaEnable = 0x01030000;
constexpr std::uint32_t kAcqIoEnable = 0x01020024;
constexpr std::uint32_t kAcq2InternEnable = 0x0102005C;
constexpr std::uint32_t kAcq2IoEnable = 0x01020064;

// Lists every source, not just the one wanted, so that starting one also switches off any other
// left on by an earlier start.
constexpr EnableSequence acqSequence(std::uint32_t intern, std::uint32_t fake, std::uint32_t io,
                                     bool encoder) {
    // The four opening braces belong to the sequence, the std::array, the array inside it, and the
    // first RegisterWord.
    return {{{{kAcqInternEnable, intern}, {kAcqFakeFpgaEnable, fake}, {kAcqIoEnable, io}}},
            3,
            kAcqEncoderControl,
            encoder};
}
constexpr EnableSequence acq2Sequence(std::uint32_t intern, std::uint32_t io, bool encoder) {
    // The empty braces fill the third place with zeros; the count of 2 keeps it from being
    // written.
    return {{{{kAcq2InternEnable, intern}, {kAcq2IoEnable, io}, {}}}, 2, kAcq2EncoderControl,
            encoder};
}

// Writes the source enables in order, then the encoder enable, and marks the station as acquiring
// only when all of it has succeeded. An error ends the sequence at once: words already written
// stay in the camera, and the state word is left as it was.
QOR_Result runEnableSequence(Operator& station, const EnableSequence& sequence) {
    // The acquiring state is not tested here, unlike in the setters, so acquisition 2 can be
    // started after acquisition 1 has already marked the station.
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    // Limits the loop to the filled entries, three for acquisition 1 and two for acquisition 2.
    for (const RegisterWord& enable : std::span(sequence.enables).first(sequence.enableCount)) {
        const QOR_Result written =
            station.WriteRegisterIfOpen(enable.address, enable.value, kInternalSerialTimeoutMs);
        if (written != QOR_SUCCESS) return written;
    }
    // The encoder modes stay; the enable bit and everything above it are rewritten.
    std::uint32_t control = 0;
    // Read even when the encoder is to be off, since its enable bit may still be set and the modes
    // beside it must survive the write.
    QOR_Result result =
        station.ReadRegisterIfOpen(sequence.encoderControl, control, kInternalSerialTimeoutMs);
    if (result != QOR_SUCCESS) return result;
    // A control word of 0xA21 becomes 0x121 with the encoder on and 0x021 with it off: the modes 2
    // and 1 stay, and everything from bit 8 up is replaced.
    control = (control & kEncoderModeBits) | (sequence.encoderEnable ? kEncoderEnableBit : 0);
    result = station.WriteRegisterIfOpen(sequence.encoderControl, control,
                                         kInternalSerialTimeoutMs);
    if (result != QOR_SUCCESS) return result;
    // Comes last because it locks the settings: from here refuseSetter turns every setter away
    // with QOR_ACQUISITION_RUNNING.
    station.m_stateWord = qorzelt::kStationAcquiring;
    return QOR_SUCCESS;
}

}  // namespace

// ---- Acquisition 1 setters -------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Set_Acq_TrigSource(std::int32_t value,
                                                   std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqTrigSource, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Intern_TrigPeriod(std::int32_t value,
                                                          std::uint32_t timeoutMs) noexcept {
    // The light timing is touched only after both the register and the cache hold the new period;
    // a refused or failed write returns with the lights unchanged.
    const QOR_Result result = setRegister(*this, kAcqInternPeriod, value, timeoutMs);
    if (result != QOR_SUCCESS) return result;
    // The light windows follow the new line; a failure there does not undo the period.
    (void)ProgramLedTiming();
    // The caller learns only whether the period was set; the result of the light timing is
    // dropped.
    return QOR_SUCCESS;
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Intern_TrigNums(std::int32_t value,
                                                        std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqInternNums, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_IO_TrigPeriod(std::int32_t value,
                                                      std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqIoPeriod, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_IO_Mode(std::int32_t value,
                                                std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqIoMode, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_IO_TrigNums(std::int32_t value,
                                                    std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqIoNums, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_IO_OutputDelay(std::int32_t value,
                                                       std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqIoDelay, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_IO_FilterWidth(std::int32_t value,
                                                       std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqIoFilter, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_IO_InputDiv(std::int32_t value,
                                                    std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqIoDiv, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Encoder_TriggerMode(std::int32_t value,
                                                            std::uint32_t timeoutMs) noexcept {
    // Needs the matching count mode in place first, otherwise it returns
    // QOR_ENCODER_MODE_CONFLICT. To turn the encoder modes on, set count mode 1 and then trigger
    // mode 1; to turn them off, set count mode 0 and then trigger mode 0.
    return setTriggerMode(*this, kAcqEncoder, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Encoder_CountMode(std::int32_t value,
                                                          std::uint32_t timeoutMs) noexcept {
    return setCountMode(*this, kAcqEncoder, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Encoder_Ignore(std::int32_t value,
                                                       std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqEncoderIgnore, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Encoder_InputDiv(std::int32_t value,
                                                         std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcqEncoderDiv, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Encoder_FilterWidth(std::int32_t value,
                                                            std::uint32_t timeoutMs) noexcept {
    // Also changes the width that acquisition 2 uses, as the register is shared.
    return setFilterWidth(*this, kAcqEncoder, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple(
    std::int32_t value, std::uint32_t timeoutMs) noexcept {
    // One write covers both acquisitions, and both cached flags follow it; there is no separate
    // setter for acquisition 2.
    return setRegister(*this, kEncoderMultipleEnable, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Encoder_InputMultiple(std::uint32_t value,
                                                              std::uint32_t timeoutMs) noexcept {
    // The value is unsigned here, so this call goes directly to the unsigned setRegister. The row
    // then writes the multiplier less one and caches the multiplier for both acquisitions.
    return setRegister(*this, kEncoderInputMultiple, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Fake_FPGA_Mode(std::int32_t value,
                                                       std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kFakeFpgaMode, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq_Fake_FPGA_Period(std::int32_t value,
                                                         std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kFakeFpgaPeriod, value, timeoutMs);
}

// ---- Acquisition 2 setters -------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Set_Acq2_Enable(std::int32_t value,
                                                std::uint32_t timeoutMs) noexcept {
    // Only bit 0 reaches the register, so an even value such as 2 writes 0 and an odd one such as
    // 3 writes 1.
    return setRegister(*this, kAcq2Enable, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_TrigSource(std::int32_t value,
                                                    std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2TrigSource, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_Intern_TrigPeriod(std::int32_t value,
                                                           std::uint32_t timeoutMs) noexcept {
    // Unlike the acquisition 1 period, this one does not reprogram the light timing.
    return setRegister(*this, kAcq2InternPeriod, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_Intern_TrigNums(std::int32_t value,
                                                         std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2InternNums, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_IO_TrigPeriod(std::int32_t value,
                                                       std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2IoPeriod, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_IO_Mode(std::int32_t value,
                                                 std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2IoMode, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_IO_TrigNums(std::int32_t value,
                                                     std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2IoNums, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_IO_OutputDelay(std::int32_t value,
                                                        std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2IoDelay, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_IO_FilterWidth(std::int32_t value,
                                                        std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2IoFilter, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_IO_InputDiv(std::int32_t value,
                                                     std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2IoDiv, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_Encoder_TriggerMode(std::int32_t value,
                                                             std::uint32_t timeoutMs) noexcept {
    // Checked against acquisition 2's own count mode; the modes of acquisition 1 play no part.
    return setTriggerMode(*this, kAcq2Encoder, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_Encoder_CountMode(std::int32_t value,
                                                           std::uint32_t timeoutMs) noexcept {
    return setCountMode(*this, kAcq2Encoder, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_Encoder_Ignore(std::int32_t value,
                                                        std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2EncoderIgnore, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_Encoder_InputDiv(std::int32_t value,
                                                          std::uint32_t timeoutMs) noexcept {
    return setRegister(*this, kAcq2EncoderDiv, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Acq2_Encoder_FilterWidth(std::int32_t value,
                                                             std::uint32_t timeoutMs) noexcept {
    return setFilterWidth(*this, kAcq2Encoder, value, timeoutMs);
}

// ---- Acquisition 1 getters -------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Get_Acq_TrigSource(std::int32_t& out,
                                                   std::uint32_t timeoutMs) noexcept {
    // Besides returning the source, a successful read stores it in the cache, so this getter is
    // not free of side effects.
    return getRegister(*this, kAcqTrigSource, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Intern_TrigPeriod(std::int32_t& out,
                                                          std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqInternPeriod, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Intern_TrigNums(std::int32_t& out,
                                                        std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqInternNums, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_IO_TrigPeriod(std::int32_t& out,
                                                      std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqIoPeriod, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_IO_Mode(std::int32_t& out,
                                                std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqIoMode, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_IO_TrigNums(std::int32_t& out,
                                                    std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqIoNums, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_IO_OutputDelay(std::int32_t& out,
                                                       std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqIoDelay, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_IO_FilterWidth(std::int32_t& out,
                                                       std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqIoFilter, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_IO_InputDiv(std::int32_t& out,
                                                    std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqIoDiv, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Encoder_TriggerMode(std::int32_t& out,
                                                            std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqEncoder.triggerModeField, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Encoder_CountMode(std::int32_t& out,
                                                          std::uint32_t timeoutMs) noexcept {
    // Returns bits 4-7 moved down to 0-15. The cached count mode is not refreshed here; the read
    // inside setTriggerMode does that.
    return getRegister(*this, kAcqEncoder.countModeField, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Encoder_Ignore(std::int32_t& out,
                                                       std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqEncoderIgnore, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Encoder_InputDiv(std::int32_t& out,
                                                         std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcqEncoderDiv, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Encoder_FilterWidth(std::int32_t& out,
                                                            std::uint32_t timeoutMs) noexcept {
    // Reads the shared width register, so it also returns a width that was set through acquisition
    // 2.
    return getRegister(*this, kEncoderFilterWidth, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Fake_FPGA_Mode(std::int32_t& out,
                                                       std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kFakeFpgaMode, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq_Fake_FPGA_Period(std::int32_t& out,
                                                         std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kFakeFpgaPeriod, out, timeoutMs);
}

// ---- Acquisition 2 getters -------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Get_Acq2_Enable(std::int32_t& out,
                                                std::uint32_t timeoutMs) noexcept {
    // Returns the whole register word, not just the bit that the setter writes.
    return getRegister(*this, kAcq2Enable, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_TrigSource(std::int32_t& out,
                                                    std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2TrigSource, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Intern_TrigPeriod(std::int32_t& out,
                                                           std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2InternPeriod, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Intern_TrigNums(std::int32_t& out,
                                                         std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2InternNums, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_IO_TrigPeriod(std::int32_t& out,
                                                       std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2IoPeriod, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_IO_Mode(std::int32_t& out,
                                                 std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2IoMode, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_IO_TrigNums(std::int32_t& out,
                                                     std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2IoNums, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_IO_OutputDelay(std::int32_t& out,
                                                        std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2IoDelay, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_IO_FilterWidth(std::int32_t& out,
                                                        std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2IoFilter, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_IO_InputDiv(std::int32_t& out,
                                                     std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2IoDiv, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Encoder_TriggerMode(std::int32_t& out,
                                                             std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2Encoder.triggerModeField, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Encoder_CountMode(std::int32_t& out,
                                                           std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2Encoder.countModeField, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Encoder_Ignore(std::int32_t& out,
                                                        std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2EncoderIgnore, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Encoder_InputDiv(std::int32_t& out,
                                                          std::uint32_t timeoutMs) noexcept {
    return getRegister(*this, kAcq2EncoderDiv, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Encoder_Enable_InputMultiple(
    std::int32_t& out, std::uint32_t timeoutMs) noexcept {
    // Reads the register shared with acquisition 1, so it reflects what the acquisition 1 setter
    // wrote.
    return getRegister(*this, kEncoderMultipleEnable, out, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Acq2_Encoder_InputMultiple(std::int32_t& out,
                                                               std::uint32_t timeoutMs) noexcept {
    // Adds 1 to the register word, so the caller gets the multiplier in the same form as the
    // setter takes it.
    return getRegister(*this, kEncoderInputMultiple, out, timeoutMs);
}

// ---- Enable sequences ------------------------------------------------------------------------

QOR_Result Operator::Op_Start_Acq_Intern() noexcept {
    // Switches the internal source on and the other two enables and the encoder off. Settings have
    // to be made before this call, as setters are refused once it succeeds.
    return runEnableSequence(*this, acqSequence(1, 0, 0, false));
}

QOR_Result Operator::Op_Start_Acq_IO() noexcept {
    return runEnableSequence(*this, acqSequence(0, 0, 1, false));
}

QOR_Result Operator::Op_Start_Acq_Encoder() noexcept {
    // All three enable registers are written with 0, and the encoder bit is then set beside the
    // trigger and count modes already in the control register. Those modes therefore have to be
    // set beforehand.
    return runEnableSequence(*this, acqSequence(0, 0, 0, true));
}

QOR_Result Operator::Op_Start_Acq_Fake_FPGA() noexcept {
    return runEnableSequence(*this, acqSequence(0, 1, 0, false));
}

QOR_Result Operator::Op_Start_Acq2_Intern() noexcept {
    // Touches only the registers of acquisition 2; whatever was enabled for acquisition 1 stays as
    // it is.
    return runEnableSequence(*this, acq2Sequence(1, 0, false));
}

QOR_Result Operator::Op_Start_Acq2_IO() noexcept {
    return runEnableSequence(*this, acq2Sequence(0, 1, false));
}

QOR_Result Operator::Op_Start_Acq2_Encoder() noexcept {
    return runEnableSequence(*this, acq2Sequence(0, 0, true));
}
