// Opening and closing a camera: every station of one discovered device gets its link and frame
// grabber opened and an Operator that is identified, configured, imported and initialised;
// closing releases all of it. The device information of an open camera is reported here too.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "camcore/camcore.h"
#include "driver/fpga_roi_multi_ports.h"
#include "driver/qor_board.h"
#include "driver/qor_board_detail.h"
#include "driver/qor_board_serial.h"
#include "driver/qor_zelt_mix_trigger.h"
#include "fgboard/fgboard.h"
#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_clock.h"
#include "interface/qor_zelt_ctrl_correct.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt_camera.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_type.h"
#include "serial/serial_port.h"
#include "driver/qor_zelt_camera_registers.h"

namespace {

using qorzelt::FoundDevice;
using qorzelt::DeviceTypeCode;
using qorzelt::StationRecord;

constexpr std::uint32_t kTimeoutMs = qorzelt::kInternalSerialTimeoutMs;

// Start-up registers of every station.
constexpr std::uint32_t kStationOrderRegister = 0x01020238;  // 0 on the first-found station
using qorzelt::reg::kCameraWidthRegister;
constexpr std::uint32_t kHostInitRegister = 0x01020504;
constexpr std::chrono::milliseconds kStartupSettle{10};
// A device of a type ending in 2 needs this long after power-up before it answers reliably.
constexpr std::chrono::seconds kUptimeWait{20};
constexpr double kUptimeWaitBelowMinutes = 2.0;

constexpr const char* kSeparator = "------------------------------------";

std::int32_t stationNumberOf(const StationRecord& record) {
    return record.mTransLayerType == qorzelt::kTransLayerCameraLink
               ? record.stationNumber
               : static_cast<std::int32_t>(record.position);
}

void forgetRecordHandles(StationRecord& record) noexcept {
    record.hBoard = FG_INVALID_HANDLE;
    record.hCamera = nullptr;
    record.hSerial = SERIAL_INVALID_HANDLE;
}

// Closes whatever handles the record holds and marks it as holding none.
void releaseRecordHandles(StationRecord& record) noexcept {
    if (record.hBoard != FG_INVALID_HANDLE) (void)FgClose(record.hBoard);
    if (record.hCamera != nullptr) (void)CamDevClose(record.hCamera);
    if (record.hSerial != SERIAL_INVALID_HANDLE) (void)SerialClose(record.hSerial);
    forgetRecordHandles(record);
}

// The record count, the port count and the positions must agree before anything is opened: the
// later stages index per-station lists and bit masks by position.
bool stationsConsistent(const FoundDevice& device) {
    if (device.stations.size() != device.ports) return false;
    std::vector<std::uint32_t> numbers;
    numbers.reserve(device.stations.size());
    for (const StationRecord& record : device.stations) {
        numbers.push_back(static_cast<std::uint32_t>(stationNumberOf(record)));
    }
    return qorzelt::board_detail::numberedOneToN(numbers);
}

// The frame grabber of port i did not open (its link is already closed again).
QOR_Result boardOpenFailed(const char* step, std::size_t i, std::int32_t index) {
    qorzelt::Error_Outstream(1, 0, step);
    QOR_OP_ERROR("open board {} failed corresponding to the current index {}", i, index);
    return QOR_BOARD_OPEN_FAILED;
}

// Opens one station's link and frame grabber into its record; 0 or the code to return.
QOR_Result openStationLink(StationRecord& record, std::size_t i, std::int32_t index) {
    if (record.mTransLayerType == qorzelt::kTransLayerCameraLink) {
        SerialHandle port = SERIAL_INVALID_HANDLE;
        const QOR_Result opened = qorzelt::OpenSerialPort(port, record.serialInfo.PortName);
        if (opened != QOR_SUCCESS) {
            QOR_OP_ERROR("open serial {} failed corresponding to the current index {}", i, index);
            return opened;
        }
        const FgHandle board = FgOpen(record.boardType, record.boardIndex);
        if (board == FG_INVALID_HANDLE) {
            (void)SerialClose(port);
            return boardOpenFailed("Open", i, index);
        }
        record.hSerial = port;
        record.hBoard = board;
        QOR_OP_INFO("index:{},ports:{},hBoard:{:x},hSerial:{:x}", index, i, board,
                    reinterpret_cast<std::uintptr_t>(port));
        return QOR_SUCCESS;
    }

    CamHandle camera = nullptr;
    const CamStatus opened = CamDevOpen(record.deviceIndex, CAM_ACCESS_EXCLUSIVE, &camera);
    qorzelt::Error_Outstream(0, opened, "DevOpen");
    if (opened != CAM_OK || camera == nullptr) {
        QOR_OP_ERROR("open camera {} failed corresponding to the current index {}", i, index);
        return QOR_CAMERA_OPEN_FAILED;
    }
    CamBoardRecord boardRecord = record.boardRecord;
    const FgHandle board = FgOpenGVB(0, record.info.BoardIndex, &boardRecord);
    if (board == FG_INVALID_HANDLE) {
        (void)CamDevClose(camera);
        return boardOpenFailed("OpenGVB", i, index);
    }
    record.hCamera = camera;
    record.hBoard = board;
    QOR_OP_INFO("index:{},ports:{},hBoard:{:x},hCamera:{:x}", index, i, board,
                reinterpret_cast<std::uintptr_t>(camera));
    return QOR_SUCCESS;
}

void logPortInfo(const QorZELT_PortInfo& info, std::int32_t linkKind) {
    using qorzelt::board_detail::fieldText;
    QOR_OP_INFO("{}", kSeparator);
    QOR_OP_INFO("DevSN:{}", fieldText(info.DevSN));
    QOR_OP_INFO("DevTypeStr:{}", fieldText(info.DevTypeStr));
    QOR_OP_INFO("mTransLayerType:{}", linkKind);
    QOR_OP_INFO("Gateway:{}", fieldText(info.Gateway));
    QOR_OP_INFO("IP:{}", fieldText(info.IP));
    QOR_OP_INFO("MAC:{}", fieldText(info.MAC));
    QOR_OP_INFO("SoftVersion:{}", fieldText(info.SoftVersion));
    QOR_OP_INFO("Subnet:{}", fieldText(info.Subnet));
    QOR_OP_INFO("VerDate:{}", fieldText(info.VerDate));
    QOR_OP_INFO("{}", kSeparator);
}

std::unique_ptr<Operator> makeStation(QorZELTCamera_p& camera, const StationRecord& record) {
    auto station = std::make_unique<Operator>(camera);
    station->mTransLayerType = record.mTransLayerType;
    station->m_hBoard = record.hBoard;
    station->m_station = stationNumberOf(record);
    if (record.mTransLayerType == qorzelt::kTransLayerCameraLink) {
        station->m_hCamera = nullptr;
        station->m_hSerial = record.hSerial;
        station->m_devInfo.serial = record.serialInfo;
    } else {
        station->m_hCamera = record.hCamera;
        station->m_hSerial = SERIAL_INVALID_HANDLE;
        station->m_devInfo.gige = record.info;
        logPortInfo(record.info, record.mTransLayerType);
    }
    return station;
}

// Closes one station's frame grabber and link; false when either did not close cleanly.
bool closeStationLink(Operator& station) noexcept {
    bool clean = true;
    if (station.mTransLayerType == qorzelt::kTransLayerGigE) {
        clean = FgClose(station.m_hBoard) == FG_OK;
        clean = CamDevClose(station.m_hCamera) == CAM_OK && clean;
    } else if (station.mTransLayerType == qorzelt::kTransLayerCameraLink) {
        clean = FgClose(station.m_hBoard) == FG_OK;
        clean = SerialClose(station.m_hSerial) == SERIAL_OK && clean;
    }
    station.m_hBoard = FG_INVALID_HANDLE;
    station.m_hSerial = SERIAL_INVALID_HANDLE;
    station.m_hCamera = nullptr;
    return clean;
}

// Closes every station and empties the list; true when every station closed cleanly. The
// station count stays (only closing the camera clears it).
bool closeAllStations(QorZELTCamera_p& camera) noexcept {
    bool clean = true;
    for (auto& station : camera.stations) {
        station->m_isOpen = false;
        station->m_lineRate = 0.0;
        station->m_lostCount = 0;
        station->m_timeoutCount = 0;
        const bool closed = closeStationLink(*station);
        if (closed) {
            QOR_OP_INFO("close device station:{} successfully.", station->m_station);
        } else {
            QOR_OP_ERROR("close device station:{} failed:{}.", station->m_station, 1);
        }
        clean = clean && closed;
        station->m_buffers.clear();
        station.reset();
    }
    camera.stations.clear();
    return clean;
}

// Reads DEVICE TYPE MAIN and gives the station its register map.
void identifyStation(Operator& station, DeviceTypeCode type) {
    station.m_registerManager.reset();
    constexpr std::uint32_t kTypeTimeoutMs = qorzelt::kImportSerialTimeoutMs;
    const std::uint32_t logged =
        station.ReadRegisterOr(qorzelt::kDeviceTypeMainRegister, 0, kTypeTimeoutMs);
    QOR_OP_INFO("type = {}, station = {}, DEVICE TYPE MAIN = {}", type, station.m_station, logged);
    const std::uint32_t value =
        station.ReadRegisterOr(qorzelt::kDeviceTypeMainRegister, 0, kTypeTimeoutMs);
    auto manager = std::make_unique<qorzelt::RegisterManager>();
    manager->variant = qorzelt::registerVariantFromDeviceTypeMain(value);
    manager->type = type;
    station.m_registerManager = std::move(manager);
    station.m_deviceType = type;
}

// Camera and board width of every station; 0, 27 or 40 (the caller closes on failure).
QOR_Result setStationWidths(QorZELTCamera_p& camera, std::int32_t dpiIndex, std::uint32_t width) {
    for (const auto& station : camera.stations) {
        station->m_param.m_dpiIndex = dpiIndex;
        QOR_OP_INFO("station={}, init camera width={}", station->m_station, width);
        const bool linked = linkHandlePresent(*station);
        if (!linked || station->WriteRegister(kCameraWidthRegister, width, kTimeoutMs) != 0) {
            QOR_OP_ERROR("station={}, init camera width={}", station->m_station, width);
            return QOR_INIT_FAILED;
        }
        QOR_OP_INFO("station={}, init board width={}", station->m_station, width);
        const FgStatus set = FgSetInfo(station->m_hBoard, FG_INFO_WIDTH, width);
        if (set != FG_OK) {
            QOR_OP_ERROR("station={}, init board width={}, ret:{}", station->m_station, width, set);
            return QOR_BOARD_PARAM_FAILED;
        }
    }
    return QOR_SUCCESS;
}

// Imports every station's parameters and makes the others equal to the first. false when any
// frame grabber or import failed (ok on entry carries the frame-grabber result).
bool importParameters(QorZELTCamera_p& camera, bool ok) {
    QOR_OP_INFO("load camera param.");
    bool firstImported = false;
    for (std::size_t i = 0; i < camera.stations.size(); ++i) {
        Operator& station = *camera.stations[i];
        QOR_OP_INFO("load camera {} param.", station.m_station);
        const QOR_Result imported =
            station.QorZELT_DeviceParam_Import(qorzelt::kImportSerialTimeoutMs);
        if (imported != QOR_SUCCESS) {
            QOR_OP_ERROR("Failed to load camera {} data, ret:{}.", station.m_station, imported);
            ok = false;
            break;
        }
        if (i == 0) firstImported = true;
        QOR_OP_INFO("Success to load camera {} data.", station.m_station);
    }
    // Without the first station's parameters its cache holds nothing worth copying.
    if (firstImported) {
        for (std::size_t i = 1; i < camera.stations.size(); ++i) {
            (void)camera.stations.front()->ApplyDeviceParams(*camera.stations[i]);
        }
    }
    return ok;
}

void writeStartupRegisters(Operator& station, DeviceTypeCode type) {
    station.m_isOpen = true;
    (void)station.WriteRegister(0x01090000, 1, kTimeoutMs);
    (void)station.WriteRegister(0x01030018, 1, kTimeoutMs);
    (void)station.WriteRegister(qorzelt::kImageCounterClearRegister, 1, kTimeoutMs);
    (void)station.WriteRegister(0x00022000, 0, kTimeoutMs);
    (void)station.WriteRegister(0x01020500, 1, kTimeoutMs);
    (void)station.WriteRegister(0x01030018, 1, kTimeoutMs);
    (void)station.WriteRegister(0x01030014, 0, kTimeoutMs);  // image combine time-out
    (void)station.WriteRegister(0x0102008C, 0, kTimeoutMs);
    qorzelt::sleepFor(kStartupSettle);
    std::int32_t mask = 0;
    if (qorzelt::manager_get_host_init_value(type, station.m_station, mask)) {
        (void)station.WriteRegister(kHostInitRegister, static_cast<std::uint32_t>(mask), kTimeoutMs);
        QOR_OP_INFO("Set station {} HOST_INIT value {}.", station.m_station, mask);
    }
}

void initFlatfieldCapability(QorZELTCamera_p& camera) {
    FlatfieldCorrectBase& flatfield = *camera.flatfield;
    flatfield.instance = nullptr;
    flatfield.CHECK("flatfield correct", &camera);
    {
        std::lock_guard lock(flatfield.progressMutex);
        flatfield.progress = 0.0f;
    }
    camera.flatfieldColourFit = false;
}

// A device whose type ends in 2 is given time after power-up before it is used.
void waitForUptime(QorZELTCamera_p& camera, DeviceTypeCode type) {
    if (qorzelt::codeDigit(type, 0) != 2) return;
    std::uint64_t ticks = 0;
    const bool read = !camera.stations.empty() &&
                      camera.stations.front()->Op_QorZELT_Get_Device_RTC(ticks, kTimeoutMs) == 0;
    double minutes = 0.0;
    if (read) minutes = static_cast<double>(ticks / 12000) / 1000000.0;
    if (!read || minutes < kUptimeWaitBelowMinutes) qorzelt::sleepFor(kUptimeWait);
    QOR_OP_INFO("TIME:{}", minutes);
}

// Segmented devices: every station gets the segment layout and its line delays, and the sensor
// stitch parameters are read. All three do nothing for the other device types.
void initSegmentsAndStitch(QorZELTCamera_p& camera) {
    camera.distributeSegmentLayout();
    camera.distributeSegmentValues(-1);
    camera.sensorStitch->init();
}

QOR_Result initialiseStations(QorZELTCamera_p& camera, FoundDevice& device, std::int32_t index);

QOR_Result openDevice(QorZELTCamera_p& camera, std::int32_t index) {
    // Error_Outstream reports on "Load", which only the static entry points create otherwise.
    QorZELT_SDK::QorZELTLogger::initLoadLogger();
    if (!camera.stations.empty()) {
        QOR_OP_ERROR("open device {} refused: the camera is already open", index);
        return QOR_INVALID_ARGUMENT;
    }
    camera.stationCount = 0;
    QOR_OP_INFO("open device {} start", index);
    const auto deviceCount = qorzelt::g_foundDevices.size();
    if (index < 0 || static_cast<std::size_t>(index) >= deviceCount) {
        QOR_OP_ERROR("index{} is out of range 0 to {}", index, deviceCount);
        return QOR_INVALID_ARGUMENT;
    }
    QOR_OP_INFO("index{} is within of range 0 to {}", index, deviceCount);

    FoundDevice& device = qorzelt::g_foundDevices[static_cast<std::size_t>(index)];
    if (device.ports == 0) {
        qorzelt::Error_Outstream(1, 0, "count of ethernet ports error = 0");
        QOR_OP_ERROR(
            "Number of network ports error corresponding to the current index {}, please "
            "FindDevice again",
            index);
        return QOR_CAMERA_OPEN_FAILED;
    }
    if (device.type == 0 || device.type == qorzelt::kUnknownDeviceType) {
        QOR_OP_ERROR("Camera type error corresponding to the current index {}, please FindDevice again",
                     index);
        return QOR_CAMERA_OPEN_FAILED;
    }
    if (!stationsConsistent(device)) {
        QOR_OP_ERROR(
            "Number of network ports error corresponding to the current index {}, please "
            "FindDevice again",
            index);
        return QOR_CAMERA_OPEN_FAILED;
    }

    camera.stationCount = static_cast<std::int32_t>(device.ports);
    for (std::size_t i = 0; i < device.stations.size(); ++i) {
        const QOR_Result opened = openStationLink(device.stations[i], i, index);
        if (opened != QOR_SUCCESS) {
            // The ports this call opened are released again: nobody else would close them.
            for (std::size_t j = 0; j < i; ++j) releaseRecordHandles(device.stations[j]);
            return opened;
        }
    }
    try {
        return initialiseStations(camera, device, index);
    } catch (...) {
        // Every handle is still in the device's records: close each once from there, and drop
        // the stations without closing their copies again.
        for (auto& station : camera.stations) {
            station->m_hBoard = FG_INVALID_HANDLE;
            station->m_hCamera = nullptr;
            station->m_hSerial = SERIAL_INVALID_HANDLE;
        }
        camera.stations.clear();
        for (StationRecord& record : device.stations) releaseRecordHandles(record);
        throw;
    }
}

// Everything after the links are open: stations, identification, set-up, initialisation. Any
// failure closes all stations.
QOR_Result initialiseStations(QorZELTCamera_p& camera, FoundDevice& device, std::int32_t index) {
    const DeviceTypeCode type = device.type;
    QOR_OP_INFO("index:{},type:{}", index, type);

    // From here a failure closes every station; the device list then holds no stale handle.
    const auto closeAndFail = [&camera, &device](QOR_Result code) {
        closeAllStations(camera);
        for (StationRecord& record : device.stations) forgetRecordHandles(record);
        return code;
    };
    camera.stations.reserve(device.stations.size());
    for (const StationRecord& record : device.stations) {
        camera.stations.push_back(makeStation(camera, record));
    }
    for (std::size_t i = 0; i < camera.stations.size(); ++i) {
        (void)camera.stations[i]->WriteRegister(kStationOrderRegister, i == 0 ? 0 : 1, kTimeoutMs);
    }
    std::reverse(camera.stations.begin(), camera.stations.end());
    for (const auto& station : camera.stations) identifyStation(*station, type);

    camera.colourMode = qorzelt::colourModeOf(type);
    QOR_OP_INFO("color = {}", camera.colourMode);

    bool ok = true;
    for (const auto& station : camera.stations) {
        const std::int32_t configured = station->Op_ConfigureFrameGrabber();
        if (configured != 0) {
            QOR_OP_ERROR("Failed to initialize collection card {} :{}.", station->m_station,
                         configured);
            ok = false;
        } else {
            QOR_OP_INFO("Success to initialize collection card {}.", station->m_station);
        }
    }

    const std::int32_t dpiIndex = qorzelt::openResolutionIndex(type);
    QOR_OP_INFO("Analyzing Dpi = {}", dpiIndex);
    auto width = static_cast<std::uint32_t>(
        camera.stations.front()->GetDpiParam(Operator::kDpiRowPitch, dpiIndex));
    if (camera.colourMode == qorzelt::kColourModeColour) width /= 3;

    if (const QOR_Result widths = setStationWidths(camera, dpiIndex, width);
        widths != QOR_SUCCESS) {
        return closeAndFail(widths);
    }
    if (!importParameters(camera, ok)) {
        QOR_OP_ERROR("load camera param error.");
        return closeAndFail(QOR_PARAM_IMPORT_FAILED);
    }
    QOR_OP_INFO("load camera param successful.");
    for (const auto& station : camera.stations) writeStartupRegisters(*station, type);

    QOR_OP_INFO("init dpi");
    for (const auto& station : camera.stations) {
        QOR_OP_INFO("init station {} dpi {}", station->m_station, dpiIndex);
        const QOR_Result set = station->Op_QorZELT_Set_Img_DPI(dpiIndex, kTimeoutMs);
        if (set != QOR_SUCCESS) {
            QOR_OP_ERROR("init station {} dpi {} error ret {}", station->m_station, dpiIndex, set);
            return closeAndFail(set);
        }
    }

    QOR_OP_INFO("init flip");
    camera.initFlip();
    QOR_OP_INFO("init roi");
    fpga_roi_multi_ports::init(camera.roi, camera);

    camera.saveLostImages = 0;
    camera.ledSelection.setDefaults();
    camera.ledSelection.applyFromDevice(camera);

    camera.fusion.reset();
    QOR_OP_INFO("init fusion");
    camera.fusion = std::make_unique<qor_zelt_photometricstereo>();
    camera.fusionEnabled = 0;

    camera.mixTrigger->check_firmware_support();
    camera.mixTrigger->sync_stations();

    camera.softwareCorrect = qorzelt::isSoftwareCorrectDeviceType(type);
    camera.pixelStepWait = false;
    initFlatfieldCapability(camera);
    waitForUptime(camera, type);
    initSegmentsAndStitch(camera);

    QOR_OP_INFO("OPEN");
    return QOR_SUCCESS;
}

QOR_Result closeDevice(QorZELTCamera_p& camera) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    // A pixel correction waiting on another thread for its confirmation returns first.
    qorzelt::cancelPixelStepWait(camera);
    // A started camera's grabbers and callback thread still use the stations and the ring.
    if (camera.acquisitionStarted) (void)camera.stopAcquisition();
    camera.joinCallbackThread();
    const bool clean = closeAllStations(camera);
    QOR_OP_INFO("CLOSE");
    camera.stationCount = 0;
    camera.imageBlock.reset();
    camera.ringSlots = 0;
    camera.imageBlockBytes = 0;
    camera.stationBytes = 0;
    camera.stitchRing.buffers.clear();
    camera.stitchRing.block.reset();
    camera.fusion.reset();
    // The ROI code reaches the fusion object only while fusion is on; a reopen must not find it
    // on without an object.
    camera.fusionEnabled = 0;
    // Any station that did not close cleanly fails the whole close.
    return clean ? QOR_SUCCESS : QOR_FAILED;
}

QOR_Result deviceInfo(QorZELTCamera_p& camera, QorZELT_DeviceInfo& info) {
    if (camera.stations.empty()) return QOR_NOT_OPEN;
    const std::int32_t kind = camera.stations.front()->mTransLayerType;
    const std::size_t count = std::min(camera.stations.size(), qorzelt::kMaxDevicePorts);
    if (kind == qorzelt::kTransLayerGigE) {
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(info.Ports + i * sizeof(QorZELT_PortInfo),
                        &camera.stations[i]->m_devInfo.gige, sizeof(QorZELT_PortInfo));
        }
    } else if (kind == qorzelt::kTransLayerCameraLink) {
        for (std::size_t i = 0; i < count; ++i) {
            std::memcpy(info.Ports + i * sizeof(QorZELT_SerialPortInfo),
                        &camera.stations[i]->m_devInfo.serial, sizeof(QorZELT_SerialPortInfo));
        }
    } else {
        info.mTransLayerType = 0;
        return QOR_TRANSPORT_UNKNOWN;
    }
    info.mTransLayerType = kind;
    info.PortCount = camera.stationCount;
    info.DeviceType = camera.stations.front()->m_deviceType;
    return QOR_SUCCESS;
}

}  // namespace

QOR_Result QorZELTCamera::QorZELT_Cmd_Open(std::int32_t index) {
    return qorzelt::apiBoundary(QOR_CAMERA_OPEN_FAILED, [&] {
        if (impl == nullptr) return QOR_OUT_OF_MEMORY;
        return openDevice(*impl, index);
    });
}

QOR_Result QorZELTCamera::QorZELT_Cmd_Close() {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return closeDevice(*impl);
    });
}

QOR_Result QorZELTCamera::QorZELT_Get_DevInfo(QorZELT_DeviceInfo& info) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return deviceInfo(*impl, info);
    });
}
