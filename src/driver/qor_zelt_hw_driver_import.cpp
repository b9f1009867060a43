// The station's parameter cache against the camera: the import reads every parameter register
// into the cache (correcting values the camera must not keep), derives the geometry of the
// current DPI, checks and re-applies the height and reloads the segment settings; the copy makes
// another station's parameters equal to this one's through that station's setters.
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_register_keys.h"
#include "driver/qor_zelt_camera_registers.h"

namespace {

using C = OperatorParamCache;
using qorzelt::kInternalSerialTimeoutMs;

constexpr std::uint32_t kMaxImportedLinePeriod = 200'000;  // 5 ns ticks: a line rate of 1 kHz
using qorzelt::reg::kLinePeriodRegister;
using qorzelt::reg::kDpiLimitRegister;
using qorzelt::reg::kFpgaHeightRegister;
constexpr std::uint32_t kFpgaHeightLimit = 0xFFFF;
constexpr std::uint32_t kAnomalousFpgaHeight = 1023;       // what an oversized register becomes
constexpr const char* kAnomalyDumpFile = "tmp.qcf";
constexpr std::uint32_t kSegmentOverlapRegister = 0x01011004;
constexpr std::uint32_t kSegmentDelayRegister = 0x01011008;
constexpr std::uint32_t kSegmentInvertRegister = 0x0101100C;
constexpr std::uint32_t kPixelFormatDefinedBits = 0x1;

// ---- Import items ------------------------------------------------------------------------------

// One item of the import: reads its register into the cache, with its correction.
using ImportItem = QOR_Result (*)(Operator&, std::uint32_t timeoutMs);

template <auto Slot>
using SlotType = std::remove_reference_t<decltype(std::declval<C&>().*Slot)>;

// Reads through the station's getter into a cache slot; the slot changes only on success.
template <auto Getter, auto Slot>
QOR_Result readItem(Operator& station, std::uint32_t timeoutMs) {
    std::int32_t value = 0;
    const QOR_Result read = (station.*Getter)(value, timeoutMs);
    if (read == QOR_SUCCESS) station.m_param.*Slot = static_cast<SlotType<Slot>>(value);
    return read;
}

// Dividers and the input multiple must not be 0: the camera would divide by it. The cache takes
// 1 and the setter writes it; a failed write ends the import.
template <auto Getter, auto Slot, auto Setter>
QOR_Result readAtLeastOne(Operator& station, std::uint32_t timeoutMs) {
    const QOR_Result read = readItem<Getter, Slot>(station, timeoutMs);
    if (read != QOR_SUCCESS || station.m_param.*Slot != 0) return read;
    station.m_param.*Slot = 1;
    return (station.*Setter)(1, timeoutMs);
}

// The count mode, then the trigger mode read just before made to agree with it: the encoder
// counts with both modes set or with neither. The setter's result is not looked at.
template <auto Getter, auto CountSlot, auto TriggerSlot, auto TriggerSetter>
QOR_Result readCountModeAligned(Operator& station, std::uint32_t timeoutMs) {
    const QOR_Result read = readItem<Getter, CountSlot>(station, timeoutMs);
    if (read != QOR_SUCCESS) return read;
    std::int32_t& trigger = station.m_param.*TriggerSlot;
    const std::int32_t count = station.m_param.*CountSlot;
    if ((count == 0) == (trigger == 0)) return QOR_SUCCESS;
    trigger = count == 0 ? 0 : 1;
    (void)(station.*TriggerSetter)(trigger, timeoutMs);
    return QOR_SUCCESS;
}

// The internal line period, capped at 1 kHz. The cap is written with a plain register write: the
// period setter would lay out the light timing from a mode and exposures not read yet. The cap
// is made whatever the read gave (on the cached period), then the read's result counts.
QOR_Result readLinePeriod(Operator& station, std::uint32_t timeoutMs) {
    const QOR_Result read =
        readItem<&Operator::Op_QorZELT_Get_Acq_Intern_TrigPeriod, &C::m_acqInternTrigPeriod>(
            station, timeoutMs);
    if (station.m_param.m_acqInternTrigPeriod > kMaxImportedLinePeriod) {
        station.m_param.m_acqInternTrigPeriod = kMaxImportedLinePeriod;
        (void)station.WriteRegister(kLinePeriodRegister, kMaxImportedLinePeriod, timeoutMs);
    }
    return read;
}

QOR_Result readLedTriggerMode(Operator& station, std::uint32_t timeoutMs) {
    return station.Op_QorZELT_GetEnable_Multi_Trig(station.m_param.m_ledTriggerMode, timeoutMs);
}

// Length of light window `channel`, counted inclusively (end - start + 1).
QOR_Result readLightWindow(Operator& station, std::int32_t channel, std::int32_t& exposure,
                           std::uint32_t timeoutMs) {
    const std::uint32_t block = 0x10u * static_cast<std::uint32_t>(channel);
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (const QOR_Result r = station.ReadRegisterIfOpen(0x01020104 + block, start, timeoutMs)) {
        return r;
    }
    if (const QOR_Result r = station.ReadRegisterIfOpen(0x01020108 + block, end, timeoutMs)) {
        return r;
    }
    exposure = static_cast<std::int32_t>(end - start + 1);
    return QOR_SUCCESS;
}

// The exposures of the LED trigger mode just read. The camera object's LED selection is taken
// from the camera only after every station is imported, so the channels come from the camera's
// own light mask when it fits the mode (as a selection would take it), else from the selection
// as it stands; the shared selection itself is left alone.
QOR_Result readExposures(Operator& station, std::uint32_t timeoutMs) {
    C& p = station.m_param;
    const std::int32_t mode = p.m_ledTriggerMode;
    std::array<std::int32_t*, 3> targets{};
    std::size_t count = 0;
    switch (mode) {
        case LedSelection::kSingleBrightness: targets = {&p.m_exposure1}; count = 1; break;
        case LedSelection::kSeparateTimedFlashing:
            targets = {&p.m_exposure1, &p.m_exposure2};
            count = 2;
            break;
        case LedSelection::kBacklightOnly: targets = {&p.m_exposure3}; count = 1; break;
        case LedSelection::kTripleIndependent:
            targets = {&p.m_exposure1, &p.m_exposure2, &p.m_exposure3};
            count = 3;
            break;
        default: return QOR_SUCCESS;  // a mode that lights nothing has no exposure
    }

    std::uint32_t mask = 0;
    if (const QOR_Result r =
            station.ReadRegisterIfOpen(LedSelection::kMaskRegister, mask, timeoutMs)) {
        return r;
    }
    LedSelection channels = station.m_camera->ledSelection;
    (void)channels.select(mode, static_cast<std::int32_t>(mask));
    const std::span<const std::int32_t> lights = channels.lightsOf(mode);

    for (std::size_t i = 0; i < count && i < lights.size(); ++i) {
        if (const QOR_Result r = readLightWindow(station, lights[i], *targets[i], timeoutMs)) {
            return r;
        }
    }
    if (mode == LedSelection::kSingleBrightness) p.m_exposure2 = p.m_exposure1;
    return QOR_SUCCESS;
}

// The pixel format sizes the image ring as (format + 1) bytes a pixel: only its defined bit 0
// enters the cache.
QOR_Result readPixelFormat(Operator& station, std::uint32_t timeoutMs) {
    std::int32_t raw = 0;
    const QOR_Result read = station.Op_QorZELT_Get_Img_PixFormat(raw, timeoutMs);
    if (read != QOR_SUCCESS) return read;
    const auto word = static_cast<std::uint32_t>(raw);
    if ((word & ~kPixelFormatDefinedBits) != 0) {
        QOR_OP_ERROR("station:{}, pixel format register {:#x} has undefined bits set",
                     station.m_station, word);
    }
    station.m_param.m_pixelFormat = static_cast<std::int32_t>(word & kPixelFormatDefinedBits);
    return QOR_SUCCESS;
}

QOR_Result readUserGain(Operator& station, std::uint32_t timeoutMs) {
    return station.Op_QorZELT_Get_Global_User_DGain(station.m_param.m_userDigitalGain, timeoutMs);
}

using O = Operator;

// The items in the order they are read. The two input-multiple registers serve both acquisitions
// and are read twice into the acquisition-2 copies; the acquisition-1 copies are not read.
constexpr std::array<ImportItem, 41> kImportItems = {
    readItem<&O::Op_QorZELT_Get_Acq_TrigSource, &C::m_acqTrigSource>,
    readLinePeriod,
    readItem<&O::Op_QorZELT_Get_Acq_Intern_TrigNums, &C::m_acqInternTrigNums>,
    readItem<&O::Op_QorZELT_Get_Acq_IO_Mode, &C::m_acqIoMode>,
    readItem<&O::Op_QorZELT_Get_Acq_IO_TrigNums, &C::m_acqIoTrigNums>,
    readItem<&O::Op_QorZELT_Get_Acq_IO_TrigPeriod, &C::m_acqIoTrigPeriod>,
    readItem<&O::Op_QorZELT_Get_Acq_IO_OutputDelay, &C::m_acqIoOutputDelay>,
    readItem<&O::Op_QorZELT_Get_Acq_IO_FilterWidth, &C::m_acqIoFilterWidth>,
    readAtLeastOne<&O::Op_QorZELT_Get_Acq_IO_InputDiv, &C::m_acqIoInputDiv,
                   &O::Op_QorZELT_Set_Acq_IO_InputDiv>,
    readItem<&O::Op_QorZELT_Get_Acq_Encoder_TriggerMode, &C::m_acqEncoderTriggerMode>,
    readCountModeAligned<&O::Op_QorZELT_Get_Acq_Encoder_CountMode, &C::m_acqEncoderCountMode,
                         &C::m_acqEncoderTriggerMode, &O::Op_QorZELT_Set_Acq_Encoder_TriggerMode>,
    readItem<&O::Op_QorZELT_Get_Acq_Encoder_FilterWidth, &C::m_acqEncoderFilterWidth>,
    readAtLeastOne<&O::Op_QorZELT_Get_Acq_Encoder_InputDiv, &C::m_acqEncoderInputDiv,
                   &O::Op_QorZELT_Set_Acq_Encoder_InputDiv>,
    readItem<&O::Op_QorZELT_Get_Acq_Encoder_Ignore, &C::m_acqEncoderIgnore>,
    readItem<&O::Op_QorZELT_Get_Acq2_Encoder_Enable_InputMultiple,
             &C::m_acq2EncoderMultipleEnable>,
    readItem<&O::Op_QorZELT_Get_Acq2_Encoder_InputMultiple, &C::m_acq2EncoderInputMultiple>,
    readItem<&O::Op_QorZELT_Get_Acq_Fake_FPGA_Mode, &C::m_fakeFpgaMode>,
    readItem<&O::Op_QorZELT_Get_Acq_Fake_FPGA_Period, &C::m_fakeFpgaPeriod>,
    readItem<&O::Op_QorZELT_Get_Acq2_Enable, &C::m_acq2Enable>,
    readItem<&O::Op_QorZELT_Get_Acq2_TrigSource, &C::m_acq2TrigSource>,
    readItem<&O::Op_QorZELT_Get_Acq2_Intern_TrigPeriod, &C::m_acq2InternTrigPeriod>,
    readItem<&O::Op_QorZELT_Get_Acq2_Intern_TrigNums, &C::m_acq2InternTrigNums>,
    readItem<&O::Op_QorZELT_Get_Acq2_IO_Mode, &C::m_acq2IoMode>,
    readItem<&O::Op_QorZELT_Get_Acq2_IO_TrigNums, &C::m_acq2IoTrigNums>,
    readItem<&O::Op_QorZELT_Get_Acq2_IO_TrigPeriod, &C::m_acq2IoTrigPeriod>,
    readItem<&O::Op_QorZELT_Get_Acq2_IO_OutputDelay, &C::m_acq2IoOutputDelay>,
    readItem<&O::Op_QorZELT_Get_Acq2_IO_FilterWidth, &C::m_acq2IoFilterWidth>,
    readAtLeastOne<&O::Op_QorZELT_Get_Acq2_IO_InputDiv, &C::m_acq2IoInputDiv,
                   &O::Op_QorZELT_Set_Acq2_IO_InputDiv>,
    readItem<&O::Op_QorZELT_Get_Acq2_Encoder_TriggerMode, &C::m_acq2EncoderTriggerMode>,
    readCountModeAligned<&O::Op_QorZELT_Get_Acq2_Encoder_CountMode, &C::m_acq2EncoderCountMode,
                         &C::m_acq2EncoderTriggerMode,
                         &O::Op_QorZELT_Set_Acq2_Encoder_TriggerMode>,
    readItem<&O::Op_QorZELT_Get_Acq_Encoder_FilterWidth, &C::m_acq2EncoderFilterWidth>,
    readAtLeastOne<&O::Op_QorZELT_Get_Acq2_Encoder_InputDiv, &C::m_acq2EncoderInputDiv,
                   &O::Op_QorZELT_Set_Acq2_Encoder_InputDiv>,
    readItem<&O::Op_QorZELT_Get_Acq2_Encoder_Enable_InputMultiple,
             &C::m_acq2EncoderMultipleEnable>,
    readAtLeastOne<&O::Op_QorZELT_Get_Acq2_Encoder_InputMultiple, &C::m_acq2EncoderInputMultiple,
                   &O::Op_QorZELT_Set_Acq_Encoder_InputMultiple>,
    readItem<&O::Op_QorZELT_Get_Acq2_Encoder_Ignore, &C::m_acq2EncoderIgnore>,
    readLedTriggerMode,
    readExposures,
    readPixelFormat,
    readUserGain,
    readItem<&O::Op_QorZELT_Get_Gamma_Enable, &C::m_gammaEnable>,
    readItem<&O::Op_QorZELT_Get_Pix_Correct_Enable, &C::m_pixelCorrectEnable>,
};

// ---- Import steps after the items --------------------------------------------------------------

std::uint32_t minHeightOf(const Operator& station) {
    return station.m_registerManager
               ? station.m_registerManager->getAddress(qorzelt::kKeyMinHeight)
               : 0;
}

// The height from the FPGA's height - 1, at least the model's minimum.
std::uint32_t heightFrom(const Operator& station, std::uint32_t fpgaHeight) {
    const std::uint32_t minHeight = minHeightOf(station);
    if (fpgaHeight == 0) {
        QOR_OP_ERROR("station:{}, height too small to 1", station.m_station);
        return minHeight;
    }
    if (fpgaHeight + 1 < minHeight) {
        QOR_OP_ERROR("station:{}, height too small to {}", station.m_station, fpgaHeight + 1);
        return minHeight;
    }
    return fpgaHeight + 1;
}

// Four 7-bit fields (bits 0-6, 8-14, 16-22, 24-30) of a segment register.
std::array<std::int32_t, 4> sevenBitFields(std::uint32_t word) {
    return {static_cast<std::int32_t>(word & 0x7F), static_cast<std::int32_t>((word >> 8) & 0x7F),
            static_cast<std::int32_t>((word >> 16) & 0x7F),
            static_cast<std::int32_t>((word >> 24) & 0x7F)};
}

void assignFour(std::vector<std::int32_t>& list, const std::array<std::int32_t, 4>& values) {
    try {
        list.assign(values.begin(), values.end());
    } catch (const std::bad_alloc&) {
        QOR_OP_ERROR("segment settings lost: out of memory");
    }
}

// Zeroes the camera's segment registers, then loads the segment fields from them as the camera
// now reports them. A failed read of the overlaps or delays leaves those lists; the invert flag's
// read gives the result.
QOR_Result reloadSegments(Operator& station, std::uint32_t timeoutMs) {
    for (const std::uint32_t address :
         {kSegmentOverlapRegister, kSegmentDelayRegister, kSegmentInvertRegister}) {
        (void)station.WriteRegister(address, 0, timeoutMs);
    }

    std::uint32_t word = 0;
    if (station.ReadRegister(kSegmentOverlapRegister, word, timeoutMs) == QOR_SUCCESS) {
        const std::lock_guard lock(station.m_mutex);
        assignFour(station.m_segOverlap, sevenBitFields(word));
        assignFour(station.m_segOverlapSide,
                   {static_cast<std::int32_t>(word & 0x80u),
                    static_cast<std::int32_t>(word & 0x8000u),
                    static_cast<std::int32_t>(word & 0x800000u),
                    static_cast<std::int32_t>(word & 0x80000000u)});
    }
    if (station.ReadRegister(kSegmentDelayRegister, word, timeoutMs) == QOR_SUCCESS) {
        const std::lock_guard lock(station.m_mutex);
        assignFour(station.m_segDelayRaw, sevenBitFields(word));
    }
    const QOR_Result read = station.ReadRegister(kSegmentInvertRegister, word, timeoutMs);
    if (read == QOR_SUCCESS) {
        const std::lock_guard lock(station.m_mutex);
        station.m_segDelayInvert = static_cast<std::int32_t>(word);
    }
    return read;
}

// ---- Copy onto another station -----------------------------------------------------------------

constexpr std::uint32_t kApplyTimeoutMs = 1000;

// One item of the copy: calls the target's setter when the source's value differs. Results are
// not looked at (a refused item stays different), except where the encoder modes need them.
using ApplyItem = QOR_Result (*)(const Operator& source, Operator& target);

template <typename>
struct SetterValue;
template <typename Class, typename Value>
struct SetterValue<QOR_Result (Class::*)(Value, std::uint32_t) noexcept> {
    using type = Value;
};

template <auto Slot, auto Setter>
QOR_Result copyItem(const Operator& source, Operator& target) {
    const auto value = source.m_param.*Slot;
    if (value == target.m_param.*Slot) return QOR_SUCCESS;
    using Value = typename SetterValue<decltype(Setter)>::type;
    return (target.*Setter)(static_cast<Value>(value), kApplyTimeoutMs);
}

// The trigger-mode setter refuses a mode that disagrees with the count mode the camera has; when
// it does, the trigger mode goes again once the count mode is copied.
template <auto TriggerSlot, auto TriggerSetter, auto CountSlot, auto CountSetter>
QOR_Result copyEncoderModes(const Operator& source, Operator& target) {
    const QOR_Result trigger = copyItem<TriggerSlot, TriggerSetter>(source, target);
    (void)copyItem<CountSlot, CountSetter>(source, target);
    if (trigger == QOR_ENCODER_MODE_CONFLICT) {
        (void)copyItem<TriggerSlot, TriggerSetter>(source, target);
    }
    return QOR_SUCCESS;
}

// Unequal, or either not a number.
QOR_Result copyUserGain(const Operator& source, Operator& target) {
    const double gain = source.m_param.m_userDigitalGain;
    if (gain == target.m_param.m_userDigitalGain) return QOR_SUCCESS;
    return target.Op_QorZELT_Set_Global_User_DGain(gain, kApplyTimeoutMs);
}

QOR_Result copyHeight(const Operator& source, Operator& target) {
    if (source.m_height == target.m_height) return QOR_SUCCESS;
    return target.Op_QorZELT_Set_Img_TransHeight(static_cast<std::uint32_t>(source.m_height),
                                                 kApplyTimeoutMs);
}

// The LED trigger mode, then the exposures the target's mode (as it now stands) uses, with its
// light timing laid out again. An equal mode copies no exposure.
QOR_Result copyLedTriggerMode(const Operator& source, Operator& target) {
    if (source.m_param.m_ledTriggerMode == target.m_param.m_ledTriggerMode) return QOR_SUCCESS;
    (void)target.Op_QorZELT_Set_LED_TriggerMode(source.m_param.m_ledTriggerMode, kApplyTimeoutMs);

    const C& from = source.m_param;
    C& to = target.m_param;
    switch (to.m_ledTriggerMode) {
        case LedSelection::kSingleBrightness:
            to.m_exposure1 = from.m_exposure1;
            to.m_exposure2 = from.m_exposure1;
            break;
        case LedSelection::kSeparateTimedFlashing:
            to.m_exposure1 = from.m_exposure1;
            to.m_exposure2 = from.m_exposure2;
            break;
        case LedSelection::kBacklightOnly:
            to.m_exposure3 = from.m_exposure3;
            break;
        case LedSelection::kTripleIndependent:
            to.m_exposure1 = from.m_exposure1;
            to.m_exposure2 = from.m_exposure2;
            to.m_exposure3 = from.m_exposure3;
            break;
        default:
            return QOR_SUCCESS;
    }
    if (target.m_isOpen) (void)target.ProgramLedTiming();
    return QOR_SUCCESS;
}

// The items in the order they are copied. Both input-multiple copies go through the one setter,
// which sets both.
constexpr std::array<ApplyItem, 40> kApplyItems = {
    copyItem<&C::m_acqTrigSource, &O::Op_QorZELT_Set_Acq_TrigSource>,
    copyItem<&C::m_acqInternTrigNums, &O::Op_QorZELT_Set_Acq_Intern_TrigNums>,
    copyItem<&C::m_acqInternTrigPeriod, &O::Op_QorZELT_Set_Acq_Intern_TrigPeriod>,
    copyItem<&C::m_acqIoMode, &O::Op_QorZELT_Set_Acq_IO_Mode>,
    copyItem<&C::m_acqIoTrigNums, &O::Op_QorZELT_Set_Acq_IO_TrigNums>,
    copyItem<&C::m_acqIoTrigPeriod, &O::Op_QorZELT_Set_Acq_IO_TrigPeriod>,
    copyItem<&C::m_acqIoOutputDelay, &O::Op_QorZELT_Set_Acq_IO_OutputDelay>,
    copyItem<&C::m_acqIoFilterWidth, &O::Op_QorZELT_Set_Acq_IO_FilterWidth>,
    copyItem<&C::m_acqIoInputDiv, &O::Op_QorZELT_Set_Acq_IO_InputDiv>,
    copyEncoderModes<&C::m_acqEncoderTriggerMode, &O::Op_QorZELT_Set_Acq_Encoder_TriggerMode,
                     &C::m_acqEncoderCountMode, &O::Op_QorZELT_Set_Acq_Encoder_CountMode>,
    copyItem<&C::m_acqEncoderFilterWidth, &O::Op_QorZELT_Set_Acq_Encoder_FilterWidth>,
    copyItem<&C::m_acqEncoderIgnore, &O::Op_QorZELT_Set_Acq_Encoder_Ignore>,
    copyItem<&C::m_acqEncoderInputDiv, &O::Op_QorZELT_Set_Acq_Encoder_InputDiv>,
    copyItem<&C::m_acqEncoderMultipleEnable,
             &O::Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple>,
    copyItem<&C::m_acqEncoderInputMultiple, &O::Op_QorZELT_Set_Acq_Encoder_InputMultiple>,
    copyItem<&C::m_fakeFpgaPeriod, &O::Op_QorZELT_Set_Acq_Fake_FPGA_Period>,
    copyItem<&C::m_fakeFpgaMode, &O::Op_QorZELT_Set_Acq_Fake_FPGA_Mode>,
    copyItem<&C::m_acq2Enable, &O::Op_QorZELT_Set_Acq2_Enable>,
    copyItem<&C::m_acq2TrigSource, &O::Op_QorZELT_Set_Acq2_TrigSource>,
    copyItem<&C::m_acq2InternTrigNums, &O::Op_QorZELT_Set_Acq2_Intern_TrigNums>,
    copyItem<&C::m_acq2InternTrigPeriod, &O::Op_QorZELT_Set_Acq2_Intern_TrigPeriod>,
    copyItem<&C::m_acq2IoMode, &O::Op_QorZELT_Set_Acq2_IO_Mode>,
    copyItem<&C::m_acq2IoTrigNums, &O::Op_QorZELT_Set_Acq2_IO_TrigNums>,
    copyItem<&C::m_acq2IoTrigPeriod, &O::Op_QorZELT_Set_Acq2_IO_TrigPeriod>,
    copyItem<&C::m_acq2IoOutputDelay, &O::Op_QorZELT_Set_Acq2_IO_OutputDelay>,
    copyItem<&C::m_acq2IoFilterWidth, &O::Op_QorZELT_Set_Acq2_IO_FilterWidth>,
    copyItem<&C::m_acq2IoInputDiv, &O::Op_QorZELT_Set_Acq2_IO_InputDiv>,
    copyEncoderModes<&C::m_acq2EncoderTriggerMode, &O::Op_QorZELT_Set_Acq2_Encoder_TriggerMode,
                     &C::m_acq2EncoderCountMode, &O::Op_QorZELT_Set_Acq2_Encoder_CountMode>,
    copyItem<&C::m_acq2EncoderFilterWidth, &O::Op_QorZELT_Set_Acq2_Encoder_FilterWidth>,
    copyItem<&C::m_acq2EncoderIgnore, &O::Op_QorZELT_Set_Acq2_Encoder_Ignore>,
    copyItem<&C::m_acq2EncoderInputDiv, &O::Op_QorZELT_Set_Acq2_Encoder_InputDiv>,
    copyItem<&C::m_acq2EncoderMultipleEnable,
             &O::Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple>,
    copyItem<&C::m_acq2EncoderInputMultiple, &O::Op_QorZELT_Set_Acq_Encoder_InputMultiple>,
    copyItem<&C::m_pixelFormat, &O::Op_QorZELT_Set_Img_PixFormat>,
    copyUserGain,
    copyItem<&C::m_gammaEnable, &O::Op_QorZELT_Set_Gamma_Enable>,
    copyItem<&C::m_pixelCorrectEnable, &O::Op_QorZELT_Set_Pix_Correct_Enable>,
    copyItem<&C::m_dpiIndex, &O::Op_QorZELT_Set_Img_DPI>,
    copyHeight,
    copyLedTriggerMode,
};

}  // namespace

QOR_Result Operator::QorZELT_DeviceParam_Import(std::uint32_t timeoutMs) noexcept {
    // The station operations below run only on an open station; an early failure leaves the
    // mark for the caller, which closes the station.
    m_isOpen = true;
    for (const ImportItem item : kImportItems) {
        if (const QOR_Result r = item(*this, timeoutMs)) return r;
    }
    QOR_OP_INFO("loaded camera {} some param.", m_station);

    const std::int32_t limit = GetDpiParam(kDpiLimit, -1);
    QOR_OP_INFO("dpi limit init:{}", limit);
    (void)WriteRegister(kDpiLimitRegister, static_cast<std::uint32_t>(limit),
                        kInternalSerialTimeoutMs);
    m_rowPitch = GetDpiParam(kDpiRowPitch, -1);
    QOR_OP_INFO("w:{}", m_rowPitch);
    m_width = GetDpiParam(kDpiStationWidth, -1);
    QOR_OP_INFO("image w:{}", m_width);
    m_imageStart = 0;
    QOR_OP_INFO("image start:{}", m_imageStart);
    m_lineIdOffset = GetDpiParam(kDpiLineIdOffset, -1);
    QOR_OP_INFO("frame start:{}", m_lineIdOffset);
    m_rtcOffset = GetDpiParam(kDpiRtcOffset, -1);
    QOR_OP_INFO("rtc start:{}", m_rtcOffset);

    // A failed read neither dumps the configuration nor changes the height.
    std::uint32_t fpgaHeight = 0;
    const QOR_Result heightRead = ReadRegister(kFpgaHeightRegister, fpgaHeight, timeoutMs);
    if (heightRead != QOR_SUCCESS) return heightRead;
    QOR_OP_INFO("get fpga height:{}", fpgaHeight);
    if (fpgaHeight > kFpgaHeightLimit) {
        // Keep what the camera held for a later look, then go on with a usual height.
        QOR_OP_ERROR("Excessive height anomaly: {}", fpgaHeight);
        (void)Op_Save_QorZELT_ConfigFile(kAnomalyDumpFile, kInternalSerialTimeoutMs);
        fpgaHeight = kAnomalousFpgaHeight;
    }
    const std::uint32_t height = heightFrom(*this, fpgaHeight);
    m_height = static_cast<std::int32_t>(height);
    QOR_OP_INFO("set height:{}", height);
    if (const QOR_Result r = Op_QorZELT_Set_Img_TransHeight(height, timeoutMs)) return r;

    const QOR_Result result = reloadSegments(*this, timeoutMs);
    m_isOpen = false;
    return result;
}

QOR_Result Operator::ApplyDeviceParams(Operator& target) const noexcept {
    target.m_isOpen = true;
    for (const ApplyItem item : kApplyItems) (void)item(*this, target);
    target.m_isOpen = false;
    // The metadata state lives in the cache only.
    target.m_param.m_metaDataState = m_param.m_metaDataState;
    return QOR_SUCCESS;
}
