/*
 * Opens a simulated device station by station, filling the Operator fields directly instead of
 * calling the camera's own open. For each station the constructor gets a handle for the chosen
 * link, reads the register that decides the register variant, and moves the finished Operator into
 * the camera object. The raw handles are also kept in two lists, which the destructor closes while
 * the simulated network still exists.
 */
#include "interface/private/camera_rig.h"

#include <memory>
#include <stdexcept>

#include "driver/qor_board_serial.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {

std::string linkName(CameraRig::Link link) {
    return link == CameraRig::Link::GigE ? "GigE" : "CameraLink";
}

CameraRig::CameraRig(Link link, const std::string& model, int stations) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");

    qorzelt_sim::DeviceConfig config;
    config.model = model;
    config.stations = stations;
    if (link == Link::CameraLink) {
        config.link = qorzelt_sim::Link::CameraLink;
        // Ports are numbered from COM21, so two stations get COM21 and COM22.
        for (int p = 1; p <= stations; ++p) {
            config.serialPorts.push_back("COM" + std::to_string(20 + p));
        }
    }
    device_ = &sim_.addDevice(config);

    DeviceTypeCode type = kUnknownDeviceType;
    manager_get_device_type_from_str(type, model);
    if (link == Link::GigE) {
        if (CamManInitialize() != CAM_OK) throw std::runtime_error("no camera library");
        managerInitialized_ = true;
    }
    for (int p = 1; p <= stations; ++p) {
        auto op = std::make_unique<Operator>(camera_);
        op->m_station = p;
        if (link == Link::GigE) {
            CamHandle handle = nullptr;
            // The library counts devices from 0 and stations count from 1, so station 1 opens
            // index 0.
            if (CamDevOpen(static_cast<std::uint32_t>(p - 1), CAM_ACCESS_EXCLUSIVE, &handle) !=
                CAM_OK) {
                throw std::runtime_error("a simulated GigE station does not open");
            }
            cameras_.push_back(handle);
            op->mTransLayerType = kTransLayerGigE;
            op->m_hCamera = handle;
        } else {
            SerialHandle port = SERIAL_INVALID_HANDLE;
            if (OpenSerialPort(port, qorzelt_sim::serialPeer(station(p)).portText()) !=
                QOR_SUCCESS) {
                throw std::runtime_error("a simulated COM port does not open");
            }
            ports_.push_back(port);
            op->mTransLayerType = kTransLayerCameraLink;
            op->m_hSerial = port;
        }
        op->m_deviceType = type;
        op->m_registerManager = std::make_unique<RegisterManager>();
        op->m_registerManager->type = type;
        // The read goes through this Operator, so link type, handle and station number must be set
        // before it. A failed read counts as 0.
        op->m_registerManager->variant = registerVariantFromDeviceTypeMain(
            op->ReadRegisterOr(kDeviceTypeMainRegister, 0, kImportSerialTimeoutMs));
        op->m_isOpen = true;
        camera_.stations.push_back(std::move(op));
    }
    camera_.stationCount = stations;
    // Drops the device type reads made above, so that a test's journal starts with its own
    // accesses.
    clearJournal();
}

CameraRig::~CameraRig() {
    // Camera handles are closed before the library that issued them is shut down, and that happens
    // only if this rig started it.
    for (CamHandle handle : cameras_) CamDevClose(handle);
    if (managerInitialized_) CamManTerminate();
    for (SerialHandle port : ports_) SerialClose(port);
}

qorzelt_sim::Station& CameraRig::station(int position) {
    return device_->station(position);
}

std::vector<qorzelt_sim::JournalEntry> CameraRig::journal() const {
    const std::size_t device = device_->index();
    return qorzelt_sim::network().journal().entries(
        [device](const qorzelt_sim::JournalEntry& e) { return e.device == device; });
}

// Empties the journal of the whole network, while journal() filters by this rig's device.
void CameraRig::clearJournal() {
    qorzelt_sim::network().journal().clear();
}

}  // namespace qorzelt::test
