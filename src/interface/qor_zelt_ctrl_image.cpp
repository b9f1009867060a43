// Image format and geometry commands of the camera: height, combine time-out, pixel format,
// frame-bits cycle, resolution (read only) and metadata state. The setters follow the common
// setter shape over the stations' geometry operations; the getters read the first station.
// None of them takes a lock.
#include "interface/qor_zelt_ctrl_image.h"

#include <cstdint>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_device_sets.h"

namespace {

using qorzelt::shapes::asGiven;

// Registers this family reads or writes itself.
constexpr std::uint32_t kCombTimeoutRegister = 0x01030014;
// This register is both written and read here: writeFrameBitsCycle sets it on a station and the
// getter reads it back from the first one, so both must keep using the same address.
constexpr std::uint32_t kFrameBitsCycleRegister = 0x01050000;
// Holds a device-specific code, not a QorZELT_DPI index; QorZELT_Get_Img_DPI translates it through
// the station's table.
constexpr std::uint32_t kFpgaDpiCodeRegister = 0x01050004;
// The DPI read does not use the caller's time-out.
constexpr std::uint32_t kDpiReadTimeoutMs = qorzelt::kInternalSerialTimeoutMs;
// The resolution indices a DPI code can name (QorZELT_DPI).
constexpr std::int32_t kDpiIndexCount = 5;

// The getter shapes over the first station; the shapes give 26 without a station and 10 for a
// null output before the read.
template <typename Out, typename Read>
QOR_Result readFirstInto(QorZELTCamera_p& camera, Out* out, Read&& read) {
    // The dereference of out stays inside the callback, so it happens only after the shape has
    // refused a null output. Binding *out to a reference before the call would bypass that check.
    return qorzelt::shapes::readFirstStation(
        camera.stations, [&](Operator& station) { return read(station, *out); }, out);
}

// Register variant of the helper above. deliver receives the raw 32-bit word and the caller's
// output, and decides how, or whether, the word is stored; this lets the DPI getter translate a
// code while the others copy the word unchanged.
template <typename Out, typename Deliver>
QOR_Result readRegisterInto(QorZELTCamera_p& camera, Out* out, std::uint32_t address,
                            std::uint32_t timeoutMs, Deliver&& deliver) {
    return qorzelt::shapes::readRegisterOfFirstStation(
        camera.stations, address, timeoutMs, [&](std::uint32_t raw) { deliver(raw, *out); },
        out);
}

// The frame-bits cycle has no station operation: the same checks, written here.
QOR_Result writeFrameBitsCycle(Operator& station, std::uint32_t value, std::uint32_t timeoutMs) {
    // A station that is not open reports that first, whatever its state word says; the register is
    // written only when the station is open and not acquiring.
    if (!station.m_isOpen) return QOR_NOT_OPEN;
    if (station.m_stateWord == qorzelt::kStationAcquiring) return QOR_ACQUISITION_RUNNING;
    return station.WriteRegister(kFrameBitsCycleRegister, value, timeoutMs);
}

// The metadata state's conflicts, for switching it on only: fusion, then ROI, then flip.
QOR_Result metaDataConflict(const QorZELTCamera_p& camera) {
    // The order decides which code the caller sees: with fusion and flip both on, the result is
    // the fusion conflict, and the flip conflict appears only once fusion and ROI are off.
    if (camera.fusionEnabled != 0) return QOR_FUSION_CONFLICT;
    if (camera.roi.enable) return QOR_ROI_CONFLICT;
    if (camera.flipEnabled != 0) return QOR_FLIP_CONFLICT;
    return QOR_SUCCESS;
}

}  // namespace

namespace qorzelt {

// This can clear the fusion switch but never sets it: a camera whose fusion was already off gets
// false even when mode, height and row dealing all fit.
bool keepFusionOnlyWhenInterleaved(QorZELTCamera_p& camera) noexcept {
    if (camera.stations.empty()) return false;
    const Operator& first = *camera.stations.front();
    const std::int32_t mode = first.m_param.m_ledTriggerMode;
    const std::int32_t lights = ledInterleaveCount(mode);
    // The mode test comes first so that the modulo runs only for modes 3 and 7; a count returned
    // for another mode never becomes a divisor. With a count of 4, height 1000 passes, while 1002
    // leaves remainder 2 and fusion goes off.
    const bool interleaved = (mode == 3 || mode == 7) && first.m_height % lights == 0 &&
                             first.m_multiTrigger;
    if (!interleaved) camera.fusionEnabled = 0;
    return camera.fusionEnabled != 0;
}

// Validates the height, sets it on the stations, then settles fusion. The order matters because
// keepFusionOnlyWhenInterleaved looks at the first station's stored m_height, not at the height
// argument.
QOR_Result setImageHeight(QorZELTCamera_p& camera, std::uint32_t height,
                          std::uint32_t timeoutMs) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    const Operator& first = *camera.stations.front();
    // Rows dealt into light images must divide evenly among them.
    const auto lights = static_cast<std::uint32_t>(camera.getMultiTrigCount());
    // The check applies only while the first station deals rows into light images. With 2 lights,
    // a height of 1001 leaves remainder 1 and is refused before any station is touched.
    if (first.m_multiTrigger && height % lights != 0) return QOR_SIZE_NOT_DIVISIBLE;

    const QOR_Result result = shapes::setEveryStation(
        camera.stations, "Set_Img_TransHeight:{}",
        "Station:{}, Set_Img_TransHeight({}) error, ret:{}", asGiven,
        [timeoutMs](Operator& station, std::uint32_t lines) {
            return station.Op_QorZELT_Set_Img_TransHeight(lines, timeoutMs);
        },
        height);
    // On failure the fusion switch and its geometry stay as they were.
    if (result != QOR_SUCCESS) return result;
    // Fusion that survives the new height needs its geometry set again, since that was set up for
    // the earlier height. When fusion is off, there is nothing to refresh.
    if (keepFusionOnlyWhenInterleaved(camera)) {
        camera.refreshFusionGeometry(camera.fusionGeometryWidth());
    }
    return QOR_SUCCESS;
}

}  // namespace qorzelt

QOR_Result QorZELTCamera::QorZELT_Set_Img_TransHeight(std::uint32_t height,
                                                      std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::setImageHeight(*impl, height, timeoutMs);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_Img_CombTimeout(std::uint32_t value,
                                                      std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Img_CombTimeout:{}",
            "Station:{}, Set_Img_CombTimeout({}) error, ret:{}", asGiven,
            [timeoutMs](Operator& station, std::uint32_t v) {
                return station.Op_QorZELT_Set_Img_CombTimeout(v, timeoutMs);
            },
            value);
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_Img_PixFormat(QorZELT_PixelFormat format,
                                                    std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        // The station operation refuses a format other than 0 and 1 before any I/O.
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Img_PixFormat:{}",
            "Station:{}, Set_Img_PixFormat({}) error, ret:{}", asGiven,
            [timeoutMs](Operator& station, std::int32_t f) {
                return station.Op_QorZELT_Set_Img_PixFormat(f, timeoutMs);
            },
            static_cast<std::int32_t>(format));
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_Img_FrameBitsCycle(std::uint32_t value,
                                                         std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return qorzelt::shapes::setEveryStation(
            impl->stations, "Set_Img_FrameBitsCycle:{}",
            "Station:{}, Set_Img_FrameBitsCycle({}) error, ret:{}", asGiven,
            [timeoutMs](Operator& station, std::uint32_t v) {
                return writeFrameBitsCycle(station, v, timeoutMs);
            },
            value);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Img_TransHeight(std::uint32_t* height,
                                                      std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return readFirstInto(*impl, height, [timeoutMs](Operator& station, std::uint32_t& out) {
            // The camera counts height - 1.
            std::uint32_t fpgaHeight = 0;
            const QOR_Result r = station.Op_QorZELT_Get_Img_TransHeight(fpgaHeight, timeoutMs);
            // A raw count of 1023 is reported as 1024. The output is assigned only on success, so
            // a failed read leaves the caller's value alone.
            if (r == QOR_SUCCESS) out = fpgaHeight + 1;
            return r;
        });
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Img_CombTimeout(std::uint32_t* value,
                                                      std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        // Opening a camera writes 0 to this same register on every station, after the parameter
        // import.
        return readRegisterInto(*impl, value, kCombTimeoutRegister, timeoutMs,
                                [](std::uint32_t raw, std::uint32_t& out) { out = raw; });
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Img_FrameBitsCycle(std::uint32_t* value,
                                                         std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return readRegisterInto(*impl, value, kFrameBitsCycleRegister, timeoutMs,
                                [](std::uint32_t raw, std::uint32_t& out) { out = raw; });
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_Img_PixFormat(QorZELT_PixelFormat* format,
                                                    std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        // The station operation fills a plain 32-bit word while the caller passes an enum pointer;
        // the code-reading shape bridges the two types.
        return qorzelt::shapes::readCodeOfFirstStation(
            impl->stations, format, [timeoutMs](Operator& station, std::int32_t& word) {
                return station.Op_QorZELT_Get_Img_PixFormat(word, timeoutMs);
            });
    });
}

// Works as a reverse lookup: it reads the code from the first station and searches that station's
// resolution table for the index carrying it. The callback returns nothing, so an unmatched code
// does not turn into an error by itself; a caller can preset the output to a value outside 0 to 4
// to notice that case.
QOR_Result QorZELTCamera::QorZELT_Get_Img_DPI(QorZELT_DPI* dpi, std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return readRegisterInto(
            *impl, dpi, kFpgaDpiCodeRegister, kDpiReadTimeoutMs,
            [this](std::uint32_t code, QorZELT_DPI& out) {
                // Taking front() is valid here because the callback runs only after a first
                // station has been read.
                const Operator& first = *impl->stations.front();
                // The table value is signed and the register word unsigned, hence the cast before
                // comparing. The search stops at the first match, so the lowest index wins if two
                // share a code.
                for (std::int32_t i = 0; i < kDpiIndexCount; ++i) {
                    if (static_cast<std::uint32_t>(first.GetDpiParam(Operator::kDpiCode, i)) ==
                        code) {
                        // The table index becomes the enum value directly, so the QorZELT_DPI
                        // values must stay in step with the table order.
                        out = static_cast<QorZELT_DPI>(i);
                        return;
                    }
                }
                // A code of no index leaves the output as it was.
            });
    });
}

// No register is written: the state lives in each station's parameters on the host. The fusion
// switch and the flat-field preparation read it from the first station and refuse while it is 1,
// so the exclusion with fusion holds in both directions.
QOR_Result QorZELTCamera::QorZELT_Set_MetaData_State(QorZELT_FuncEnable state,
                                                     std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        const auto value = static_cast<std::int32_t>(state);
        // The frame hand-over knows only these two layouts; any other would deliver nothing.
        if (value != QorZELT_Func_Disable && value != QorZELT_Func_Enable) return QOR_INVALID_ARGUMENT;
        // Switching off skips the conflict test and therefore cannot be refused by it. For
        // switching on, the test precedes the loop, so a refusal leaves every station unchanged.
        if (value == QorZELT_Func_Enable) {
            if (const QOR_Result r = metaDataConflict(*impl); r != QOR_SUCCESS) return r;
        }
        // All stations receive the same value, which is what lets the getter and the conflict
        // checks consult only the first.
        for (const auto& station : impl->stations) {
            station->m_param.m_metaDataState = value;
            QOR_OP_INFO("Set port {} meta data state {} successful.", station->m_station, value);
        }
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_MetaData_State(QorZELT_FuncEnable* state,
                                                     std::uint32_t /*timeoutMs*/) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        // The station test must precede front() below, and it also outranks the null check: a
        // closed camera reports not open even for a null output.
        if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
        if (state == nullptr) return QOR_INVALID_ARGUMENT;
        // The station's open flag is not looked at: the state is the SDK's own.
        *state = static_cast<QorZELT_FuncEnable>(impl->stations.front()->m_param.m_metaDataState.load());
        return QOR_SUCCESS;
    });
}
