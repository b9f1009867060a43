// A station's image geometry: the per-DPI values of its register map, the DPI switch with its
// confirmation, the image height with the board's frame count and configuration file, the
// combine time-out, the pixel format and their raw read-backs.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_keys.h"
#include "driver/qor_zelt_board_config_dir.h"
#include "driver/qor_zelt_camera_registers.h"

namespace {

using namespace std::chrono_literals;
using qorzelt::DpiField;

using qorzelt::reg::kCameraWidthRegister;
constexpr std::uint32_t kSensorHeightRegister = 0x00020068;
using qorzelt::reg::kFpgaHeightRegister;
constexpr std::uint32_t kCombineTimeoutRegister = 0x01030014;
constexpr std::uint32_t kPixelFormatRegister = 0x01030020;
constexpr std::uint32_t kMainBoardDpiRegister = 0x03000108;
constexpr std::uint32_t kFpgaDpiRegister = 0x01050004;
using qorzelt::reg::kDpiLimitRegister;

// The DPI switch and the sensor height use this serial time-out whatever the caller gave.
constexpr std::uint32_t kFixedTimeoutMs = qorzelt::kInternalSerialTimeoutMs;

// The FPGA needs this long after a code written to it directly; then its code is read up to 51
// times, 100 ms apart (about 5 s in all).
constexpr auto kFpgaSettleTime = 500ms;
constexpr int kConfirmationReads = 51;
constexpr auto kConfirmationInterval = 100ms;

// The FPGA's height register holds height - 1 in 16 bits.
constexpr std::uint32_t kMaxHeight = 0x10000;

constexpr std::int32_t kMaxBoardFrames = 32;
constexpr double kBoardMemoryMiB = 4000.0;

// Per-DPI constants, by DPI index (300, 600, 1200, 900, 1800 dpi).
constexpr std::int32_t kDpiCodes[qorzelt::kResolutionCount] = {1, 0, 2, 3, 4};
constexpr std::int32_t kDpiCodes71111[qorzelt::kResolutionCount] = {0, 1, 2, 3, 4};
constexpr std::int32_t kColourSegmentWidths[qorzelt::kResolutionCount] = {409, 817, 817, 1024,
                                                                          2048};
constexpr std::int32_t kMonoSegmentWidths[qorzelt::kResolutionCount] = {205, 409, 865, 1024, 2048};
constexpr std::int32_t kMonoSegmentWidthsSeries7[qorzelt::kResolutionCount] = {217, 433, 865,
                                                                               1024, 2048};

constexpr bool isSeries7(qorzelt::DeviceTypeCode code) noexcept {
    return (static_cast<std::uint32_t>(code) & 0xF0000u) == 0x70000u;
}

// A register-map value as the station's fields hold it (a stored 0xFFFFFFFF reads -1).
std::int32_t mapValue(const Operator& op, std::string_view key) noexcept {
    if (!op.m_registerManager || key.empty()) return 0;
    return static_cast<std::int32_t>(op.m_registerManager->getAddress(key));
}

std::int32_t fieldValue(const Operator& op, DpiField field, int dpiIndex) noexcept {
    return mapValue(op, qorzelt::dpiKey(field, dpiIndex));
}

// Sets the board's frame count and logs the call with its result.
FgStatus setBoardFrameCount(Operator& op, std::int32_t frames) noexcept {
    const FgStatus result = FgSetInfo(op.m_hBoard, FG_INFO_BUFFER_COUNT, frames);
    QOR_OP_INFO("station:{},BOARD_FRAME_COUNT:{},ret:{} ", op.m_station, frames, result);
    return result;
}

// Writes the DPI code: through the main board, or straight to the FPGA followed by its settling
// time (waited whatever the write gave). 0, 61, or 26 (no handle or link, or no longer open).
QOR_Result writeDpiCode(Operator& op, std::int32_t code, bool viaMainBoard) noexcept {
    const auto word = static_cast<std::uint32_t>(code);
    if (viaMainBoard) {
        QOR_OP_INFO("dpi set value:{}", code);
        return op.WriteRegisterIfOpen(kMainBoardDpiRegister, word, kFixedTimeoutMs);
    }
    QOR_OP_INFO("mb disable, dpi set value:{}", code);
    const QOR_Result result = op.WriteRegisterIfOpen(kFpgaDpiRegister, word, kFixedTimeoutMs);
    qorzelt::sleepFor(kFpgaSettleTime);
    return result;
}

// Polls the FPGA's code until it reads `code`. 0 with the value in lastRead; 26 once the station
// is no longer open (checked before every read, and again after a failed one: a removed camera
// fails its reads before the removal has closed the station); 60, or 26 without handle, for a
// failed read; 40 after 51 other values.
QOR_Result confirmDpiCode(Operator& op, std::int32_t code, std::uint32_t& lastRead) noexcept {
    const auto wanted = static_cast<std::uint32_t>(code);
    for (int read = 0; read < kConfirmationReads; ++read) {
        if (read > 0) qorzelt::sleepFor(kConfirmationInterval);
        const QOR_Result result =
            op.ReadRegisterIfOpen(kFpgaDpiRegister, lastRead, kFixedTimeoutMs);
        if (result != QOR_SUCCESS) return op.m_isOpen ? result : QOR_NOT_OPEN;
        if (lastRead == wanted) return QOR_SUCCESS;
    }
    QOR_OP_ERROR("station:{}, setvalue:{}, readvalue:{}, set dpi timeout", op.m_station, code,
                 lastRead);
    return QOR_BOARD_PARAM_FAILED;
}

// The geometry of the confirmed DPI: row pitch, widths, offsets, the DPI limit and the crop.
void storeDpiGeometry(Operator& op, std::int32_t dpiIndex, std::int32_t pitch,
                      std::int32_t frames) noexcept {
    op.m_rowPitch = pitch;
    QOR_OP_INFO("w:{}", op.m_rowPitch);
    op.m_width = op.GetDpiParam(Operator::kDpiStationWidth, dpiIndex);
    QOR_OP_INFO("image w:{}", op.m_width);
    op.m_imageStart = 0;
    QOR_OP_INFO("image start:{}", op.m_imageStart);
    op.m_param.m_dpiIndex = dpiIndex;  // the lookups below ask for the current DPI
    op.m_lineIdOffset = op.GetDpiParam(Operator::kDpiLineIdOffset, -1);
    QOR_OP_INFO("frame start:{}", op.m_lineIdOffset);
    op.m_rtcOffset = op.GetDpiParam(Operator::kDpiRtcOffset, -1);
    QOR_OP_INFO("rtc start:{}", op.m_rtcOffset);
    const std::int32_t limit = op.GetDpiParam(Operator::kDpiLimit, -1);
    QOR_OP_INFO("dpi limit init:{}", limit);
    (void)op.WriteRegister(kDpiLimitRegister, static_cast<std::uint32_t>(limit), kFixedTimeoutMs);
    QOR_OP_INFO("board frame count:{}", frames);
    op.m_cropWidth = op.GetDpiParam(Operator::kDpiNominalWidth, -1) -
                     op.GetDpiParam(Operator::kDpiLastStationWidth, -1);
    QOR_OP_INFO("crop w:{}", op.m_cropWidth);
}

// Saves the board's configuration as "Default<station>.vlcf" in the configuration folder, which
// is made first. Nothing depends on the file: a folder that cannot be made is reported on
// standard error, a refused folder or file skips the save, and a failed save (or a path that
// cannot be built) is let pass.
void saveBoardConfiguration(const Operator& op) noexcept {
    try {
        const auto file = qorzelt::prepareBoardConfigFile(op.m_station);
        if (!file) return;
        const std::string path = file->string();
        QOR_OP_INFO("station:{},board path:{} ", op.m_station, path);
        (void)FgSaveConfigurationToFile(op.m_hBoard, path.c_str());
    } catch (const std::exception&) {
        // Only memory for the path can run out here; the file is a convenience.
    }
}

// The checks of the setters that keep to one register: 26 not open, 11 acquiring (logged with
// the state word); 0 when the setter may go on.
QOR_Result checkIdleSetter(const Operator& op) noexcept {
    if (!op.m_isOpen) return QOR_NOT_OPEN;
    if (const std::int32_t state = op.m_stateWord; state == qorzelt::kStationAcquiring) {
        QOR_OP_WARN("running_status:{}", state);
        return QOR_ACQUISITION_RUNNING;
    }
    return QOR_SUCCESS;
}

}  // namespace

// ---- Lookups ------------------------------------------------------------------------------------

std::int32_t Operator::GetDpiParam(std::int32_t kind, std::int32_t dpiIndex) const noexcept {
    const std::int32_t index = dpiIndex == -1 ? m_param.m_dpiIndex : dpiIndex;
    if (!qorzelt::isResolutionIndex(index)) return 0;
    const auto i = static_cast<std::size_t>(index);
    const std::int32_t dpi = qorzelt::resolutionDpi(index);
    const bool group71111 = qorzelt::isGroup71111DeviceType(m_deviceType);

    switch (kind) {
        case kDpiRowPitch:
            return fieldValue(*this, DpiField::Width, index);
        case kDpiStationWidth:
            return GetDpiImageWidth(dpi, m_station);
        case kDpiWidthAll:
            return fieldValue(*this, DpiField::ImageWidthAll, index);
        case kDpiNominalOffset: {
            const std::int64_t offset = std::int64_t{m_station - 1} *
                                        fieldValue(*this, DpiField::ImageWidth, index);
            return static_cast<std::int32_t>(offset);
        }
        case kDpiLineIdOffset:
            return fieldValue(*this, DpiField::FrameCountStart, index);
        case kDpiRtcOffset:
            return fieldValue(*this, DpiField::RtcStart, index);
        case kDpiLineMinWidth:
            return fieldValue(*this, DpiField::LineMinWidth, index);
        case kDpiMaxPeriod:
            return fieldValue(*this, DpiField::MaxPeriod, index);
        case kDpiCode:
            return group71111 ? kDpiCodes71111[i] : kDpiCodes[i];
        case kDpiCalibrationStart:
            return index == 0 ? 2 : 5;
        case kDpiFlag:
            return (index <= 1 || group71111) ? 1 : 0;
        case kDpiLimit: {
            const bool subType2 = qorzelt::hasSubType2(m_deviceType);
            if (index == 0) return subType2 ? 1232 : 1740;
            if (index == 1) return subType2 ? 2032 : 2898;
            return 0;
        }
        case kDpiNominalWidth:
            return fieldValue(*this, DpiField::ImageWidth, index);
        case kDpiLastStationWidth:
            // A stored -1 stands for the station's own number, as GetDpiImageWidth takes it.
            return GetDpiImageWidth(dpi, mapValue(*this, qorzelt::kKeyNetworkPorts));
        case kDpiViaMainBoard:
            return index <= 2 ? 1 : 0;
        case kDpiColourSegmentWidth:
            return kColourSegmentWidths[i];
        case kDpiMonoSegmentWidth:
            return isSeries7(m_deviceType) ? kMonoSegmentWidthsSeries7[i] : kMonoSegmentWidths[i];
        case kDpiStationStart:
            return GetDpiImageStart(dpi);
        default:
            return 0;
    }
}

std::int32_t Operator::GetDpiImageWidth(std::int32_t dpi, std::int32_t image) const noexcept {
    const int index = qorzelt::resolutionIndexFromDpi(dpi);
    if (index < 0) return 0;
    return mapValue(*this, qorzelt::stationImageWidthKey(index, image == -1 ? m_station : image));
}

std::int32_t Operator::GetDpiImageStart(std::int32_t dpi) const noexcept {
    const int index = qorzelt::resolutionIndexFromDpi(dpi);
    if (index < 0) return 0;
    return mapValue(*this, qorzelt::stationImageStartKey(index, m_station));
}

std::int32_t Operator::boardFrameCountFor(std::int32_t height, std::int32_t rowPitch) noexcept {
    const double frameMiB =
        static_cast<double>(height) * static_cast<double>(rowPitch) / (1024.0 * 1024.0);
    if (frameMiB == 0.0) return kMaxBoardFrames;
    if (frameMiB < 0.0) return 0;  // no such frame; the board refuses a count of 0
    const double fitting = std::floor(kBoardMemoryMiB / frameMiB);
    return fitting >= kMaxBoardFrames ? kMaxBoardFrames : static_cast<std::int32_t>(fitting);
}

std::string Operator::GetBoardConfigDir() {
    return qorzelt::boardConfigFolder().string();
}

// ---- DPI switch ---------------------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Set_Img_DPI(std::int32_t dpiIndex, std::uint32_t) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    if (m_stateWord == qorzelt::kStationAcquiring) {
        QOR_OP_ERROR("station {} is running", m_station);
        return QOR_ACQUISITION_RUNNING;
    }
    const std::int32_t pitch = GetDpiParam(kDpiRowPitch, dpiIndex);
    QOR_OP_INFO("station:{}, width:{}", m_station, pitch);
    if (pitch == 0) return QOR_INVALID_ARGUMENT;

    // A colour row is three bytes a pixel; the camera and the board count it in pixels.
    const std::int32_t divisor = m_camera->colourMode == qorzelt::kColourModeColour ? 3 : 1;
    const std::int32_t width = pitch / divisor;
    QOR_OP_INFO("station:{}, width:{}, color multi:{}", m_station, width, divisor);
    if (WriteRegister(kCameraWidthRegister, static_cast<std::uint32_t>(width), kFixedTimeoutMs) !=
        QOR_SUCCESS) {
        QOR_OP_ERROR("station:{}, width:{}, set camera error", m_station, width);
        return QOR_INIT_FAILED;
    }
    const FgStatus widthSet = FgSetInfo(m_hBoard, FG_INFO_WIDTH, width);
    QOR_OP_INFO("station:{}, BOARD_IMAGE_WIDTH:{},ret:{} ", m_station, width, widthSet);
    if (widthSet != FG_OK) {
        QOR_OP_ERROR("station:{}, width:{}, set board error", m_station, width);
        return QOR_BOARD_PARAM_FAILED;
    }

    const std::int32_t frames = boardFrameCountFor(m_height, pitch);
    m_boardFrameCount = frames;
    QOR_OP_INFO("station:{}, w:{},h:{},FrameCount:{}", m_station, pitch, m_height, frames);
    if (const FgStatus set = setBoardFrameCount(*this, frames); set != FG_OK) {
        QOR_OP_ERROR("station:{},BOARD_FRAME_COUNT:{},ret:{} ", m_station, frames, set);
        return QOR_BOARD_FRAME_COUNT_FAILED;
    }

    const std::int32_t code = GetDpiParam(kDpiCode, dpiIndex);
    const bool viaMainBoard = GetDpiParam(kDpiViaMainBoard, dpiIndex) != 0;
    if (const QOR_Result r = writeDpiCode(*this, code, viaMainBoard); r != QOR_SUCCESS) return r;
    std::uint32_t readBack = 0;
    if (const QOR_Result r = confirmDpiCode(*this, code, readBack); r != QOR_SUCCESS) return r;
    QOR_OP_INFO("dpi read value:{}", readBack);

    storeDpiGeometry(*this, dpiIndex, pitch, frames);
    return QOR_SUCCESS;
}

// ---- Height -------------------------------------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Set_Img_TransHeight(std::uint32_t height,
                                                    std::uint32_t timeoutMs) noexcept {
    if (!m_isOpen) return QOR_NOT_OPEN;
    if (m_stateWord == qorzelt::kStationAcquiring) {
        QOR_OP_ERROR("RUNNING");
        return QOR_ACQUISITION_RUNNING;
    }
    const auto minHeight = static_cast<std::uint32_t>(mapValue(*this, qorzelt::kKeyMinHeight));
    if (height < minHeight) {
        QOR_OP_INFO("height is smaller to min height {}", minHeight);
        return QOR_HEIGHT_TOO_SMALL;
    }
    // The FPGA counts height - 1 in 16 bits: any other height would give it another frame than
    // the sensor and the board get.
    if (height == 0 || height > kMaxHeight) {
        QOR_OP_ERROR("station:{}, height {} is outside 1 to {}", m_station, height, kMaxHeight);
        return QOR_INVALID_ARGUMENT;
    }

    const std::uint32_t fpgaHeight = (height - 1) & 0xFFFFu;
    QOR_OP_INFO("station:{}, fpga h:{}", m_station, fpgaHeight);
    if (WriteRegister(kFpgaHeightRegister, fpgaHeight, timeoutMs) != QOR_SUCCESS) {
        return QOR_FAILED;
    }
    QOR_OP_INFO("station:{}, sensor h:{}", m_station, height);
    if (WriteRegister(kSensorHeightRegister, height, kFixedTimeoutMs) != QOR_SUCCESS) {
        return QOR_FAILED;
    }

    std::int64_t boardWidth = 0;
    const FgStatus widthRead = FgGetInfo(m_hBoard, FG_INFO_WIDTH, &boardWidth);
    QOR_OP_INFO("station:{},board w:{}, member w{}, ret:{} ", m_station, boardWidth, m_rowPitch,
                widthRead);
    const FgStatus heightSet = FgSetInfo(m_hBoard, FG_INFO_HEIGHT, height);
    QOR_OP_INFO("station:{},set board h:{},ret:{} ", m_station, height, heightSet);
    if (heightSet != FG_OK) {
        QOR_OP_ERROR("station:{},set board height error", m_station);
        return QOR_FAILED;
    }
    // The board delivers frames of this height from now on, whatever the frame count does, so
    // the frame callback must walk this many rows.
    m_height = static_cast<std::int32_t>(height);

    saveBoardConfiguration(*this);

    const std::int32_t frames = boardFrameCountFor(m_height, m_rowPitch);
    m_boardFrameCount = frames;
    QOR_OP_INFO("station:{}, w:{},h:{},FrameCount:{}", m_station, m_rowPitch, height, frames);
    if (setBoardFrameCount(*this, frames) != FG_OK) {
        QOR_OP_ERROR("station:{}, set board frame count error", m_station);
        return QOR_BOARD_FRAME_COUNT_FAILED;
    }
    QOR_OP_INFO("station:{}, member h:{} ", m_station, m_height);
    return QOR_SUCCESS;
}

// ---- Combine time-out and pixel format ----------------------------------------------------------

QOR_Result Operator::Op_QorZELT_Set_Img_CombTimeout(std::uint32_t value,
                                                    std::uint32_t timeoutMs) noexcept {
    if (const QOR_Result r = checkIdleSetter(*this); r != QOR_SUCCESS) return r;
    return WriteRegisterIfOpen(kCombineTimeoutRegister, value, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Set_Img_PixFormat(std::int32_t format,
                                                  std::uint32_t timeoutMs) noexcept {
    if (const QOR_Result r = checkIdleSetter(*this); r != QOR_SUCCESS) return r;
    // The cached format sizes the image ring: only the two formats the camera has may enter it.
    if (format != 0 && format != 1) {
        QOR_OP_ERROR("station:{}, pixel format {} is neither 0 nor 1", m_station, format);
        return QOR_INVALID_ARGUMENT;
    }
    const QOR_Result result =
        WriteRegisterIfOpen(kPixelFormatRegister, static_cast<std::uint32_t>(format), timeoutMs);
    if (result == QOR_SUCCESS) m_param.m_pixelFormat = format;
    return result;
}

QOR_Result Operator::Op_QorZELT_Get_Img_TransHeight(std::uint32_t& fpgaHeight,
                                                    std::uint32_t timeoutMs) noexcept {
    return ReadRegisterIfOpen(kFpgaHeightRegister, fpgaHeight, timeoutMs);
}

QOR_Result Operator::Op_QorZELT_Get_Img_PixFormat(std::int32_t& format,
                                                  std::uint32_t timeoutMs) noexcept {
    std::uint32_t raw = 0;
    const QOR_Result result = ReadRegisterIfOpen(kPixelFormatRegister, raw, timeoutMs);
    if (result == QOR_SUCCESS) format = static_cast<std::int32_t>(raw);
    return result;
}
