// The flat-field commands: prepare the camera (correction off, per-sensor offsets and gains
// reset), fit coefficients from a folder of images and upload them, switch the correction, save
// or delete the coefficients in the camera's flash. Every command needs stations (26) and the
// FPGA's flat-field function (56). The fit and upload run on the caller's thread; another thread
// follows them through the progress device parameter.
#include <cstdint>
#include <string>
#include <vector>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_api_shapes.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "processing/flat_field_correction.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_device_sets.h"

namespace {

// 0 before the fit switches the colour corrections' register off, 1 after it on again.
constexpr std::uint32_t kColourCorrectionRegister = 0x0105000C;
constexpr std::uint32_t kColourWriteTimeoutMs = 1000;
constexpr std::uint32_t kCorrectionOffTimeoutMs = 2000;

// 26 without stations, 56 without the flat-field function, else 0.
QOR_Result usable(const QorZELTCamera_p* impl) {
    if (impl == nullptr || impl->stations.empty()) return QOR_NOT_OPEN;
    if (!qorzelt::flatFieldCamera(*impl)) return QOR_FUNCTION_UNSUPPORTED;
    return QOR_SUCCESS;
}

// On colour devices: `value` to the colour corrections' register of every station, between a
// stream pause and resume while acquiring. Results are not looked at.
void writeColourEnable(QorZELTCamera_p& camera, std::uint32_t value) {
    if (camera.colourMode != qorzelt::kColourModeColour) return;
    const bool acquiring = camera.stations.front()->m_stateWord.load() == qorzelt::kStationAcquiring;
    if (acquiring) (void)camera.pauseStream();
    for (const auto& station : camera.stations) {
        (void)station->WriteRegister(kColourCorrectionRegister, value, kColourWriteTimeoutMs);
    }
    if (acquiring) (void)camera.continueStream();
}

// Every station's segment lists, in station order, read under each station's mutex.
void segmentLists(QorZELTCamera_p& camera, std::vector<std::int32_t>& lengths,
                  std::vector<std::int32_t>& skips) {
    for (const auto& station : camera.stations) {
        std::lock_guard lock(station->m_mutex);
        lengths.insert(lengths.end(), station->m_segLength.begin(), station->m_segLength.end());
        skips.insert(skips.end(), station->m_segSkip.begin(), station->m_segSkip.end());
    }
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Cmd_FlatfieldCorrect_Initialize() {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result refused = usable(impl); refused != QOR_SUCCESS) return refused;
        if (impl->roi.enable) {
            QOR_OP_ERROR("QOR_ROI_CONFLICT TO FlatfieldCorrect");
            return QOR_ROI_CONFLICT;
        }
        const Operator& first = *impl->stations.front();
        if (first.m_param.m_metaDataState == 1) {
            QOR_OP_ERROR("QOR_META_CONFLICT TO FlatfieldCorrect");
            return QOR_META_CONFLICT;
        }
        if (!qorzelt::isSegmentedDeviceType(first.m_deviceType) &&
            !qorzelt::resetSensorValues(*impl)) {
            return QOR_SENSOR_WRITE_FAILED;
        }
        (void)QorZELT_Set_FlatfieldCorrect_Enable(QorZELT_Func_Disable, kCorrectionOffTimeoutMs);
        writeColourEnable(*impl, 0);
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Cmd_FlatfieldCorrect_Terminate() {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result refused = usable(impl); refused != QOR_SUCCESS) return refused;
        writeColourEnable(*impl, 1);
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Cmd_FlatfieldCorrect_Calcaute(const char* path,
                                                               std::uint64_t length,
                                                               std::int32_t pixelCount,
                                                               std::int32_t fitParameter) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result refused = usable(impl); refused != QOR_SUCCESS) return refused;
        if (length == 0 || path == nullptr) return QOR_INVALID_ARGUMENT;
        std::string folder(path, static_cast<std::size_t>(length));
        if (folder.back() != '/') folder.push_back('/');
        QOR_OP_INFO("flatfield correct path:{}", folder);

        FlatfieldCorrectBase& flat = *impl->flatfield;
        Operator& first = *impl->stations.front();
        // No fit can deliver more pixels than the widest line; a larger count would only size
        // the index list.
        if (pixelCount > first.GetDpiParam(Operator::kDpiWidthAll, -1)) {
            flat.setProgress(-1.0F);
            return QOR_FLATFIELD_CALC_FAILED;
        }
        flat.pixelCount = pixelCount;
        flat.fitParameter = fitParameter;
        if (impl->colourMode == qorzelt::kColourModeColour) {
            const std::int32_t block = first.GetDpiParam(Operator::kDpiColourSegmentWidth, -1);
            const bool fitted = impl->flatfieldColourFit ? flat.calcaute_color(folder, block)
                                                         : flat.calcaute(folder, block);
            if (!fitted) return QOR_FLATFIELD_CALC_FAILED;
            flat.enable_color();
            return QOR_SUCCESS;
        }
        const std::int32_t block = first.GetDpiParam(Operator::kDpiMonoSegmentWidth, -1);
        if (qorzelt::isSegmentedDeviceType(first.m_deviceType)) {
            std::vector<std::int32_t> lengths;
            std::vector<std::int32_t> skips;
            segmentLists(*impl, lengths, skips);
            if (!flat.calcaute(folder, block, lengths)) return QOR_FLATFIELD_CALC_FAILED;
            flat.enable_sensor(lengths, skips);
            return QOR_SUCCESS;
        }
        if (!flat.calcaute(folder, block)) return QOR_FLATFIELD_CALC_FAILED;
        flat.enable_mono();
        return QOR_SUCCESS;
    });
}

QOR_Result QorZELTCamera::QorZELT_Set_FlatfieldCorrect_Enable(QorZELT_FuncEnable value,
                                                             std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result refused = usable(impl); refused != QOR_SUCCESS) return refused;
        return qorzelt::shapes::setEveryStationSilently(
            impl->stations, "Station:{}, enable flatfield correct({}) error, ret:{}",
            qorzelt::shapes::asGiven,
            [timeoutMs](Operator& station, std::int32_t enable) {
                return station.Op_QorZELT_Set_Pix_Correct_Enable(enable, timeoutMs);
            },
            static_cast<std::int32_t>(value));
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_FlatfieldCorrect_Enable(QorZELT_FuncEnable* value,
                                                             std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result refused = usable(impl); refused != QOR_SUCCESS) return refused;
        return qorzelt::shapes::readCodeOfFirstStation(
            impl->stations, value, [timeoutMs](Operator& station, std::int32_t& enable) {
                return station.Op_QorZELT_Get_Pix_Correct_Enable(enable, timeoutMs);
            });
    });
}

QOR_Result QorZELTCamera::QorZELT_Save_FlatfieldCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result refused = usable(impl); refused != QOR_SUCCESS) return refused;
        return qorzelt::shapes::setEveryStationSilently(
            impl->stations, "Station:{}, Save_FlatfieldCorrect_Param() error, ret:{}",
            qorzelt::shapes::asGiven, [timeoutMs](Operator& station, const auto&) {
                return station.Op_QorZELT_Save_FlatfieldCorrect_Param(timeoutMs);
            });
    });
}

// The coefficients live in the pixel-correction registers: deleting them is the pixel
// correction's flash command.
QOR_Result QorZELTCamera::QorZELT_Delete_FlatfieldCorrect_Param(std::uint32_t timeoutMs) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (const QOR_Result refused = usable(impl); refused != QOR_SUCCESS) return refused;
        return qorzelt::shapes::setEveryStationSilently(
            impl->stations, "Station:{}, Delete_FlatfieldCorrect_Param() error, ret:{}",
            qorzelt::shapes::asGiven, [timeoutMs](Operator& station, const auto&) {
                return station.Op_QorZELT_Delete_PixelCorrect_Param(timeoutMs);
            });
    });
}
