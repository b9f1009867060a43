/*
 * Builds one simulated camera station with an open Operator on it, so that correction commands can
 * run over GigE or a serial port, and turns the network's journal into plain access records that
 * tests compare whole. The constructor adds the device, installs the station's registers, opens
 * the chosen link and then fills in the Operator's fields by hand. It clears the journal last, so
 * a test sees only its own accesses. The destructor closes through the rig's own handles, not the
 * Operator's, and so still works after detachHandle().
 */
#include "driver/correct/correction_rig.h"

#include <iomanip>
#include <memory>
#include <stdexcept>

#include "driver/qor_board_serial.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {

std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << qorzelt_sim::toString(a.operation) << " 0x" << std::hex << a.address << " = 0x"
              << a.value << std::dec << (a.failed ? " (failed)" : "");
}

std::vector<Access> accessesOf(const std::vector<qorzelt_sim::JournalEntry>& journal) {
    std::vector<Access> accesses;
    for (const qorzelt_sim::JournalEntry& e : journal) {
        accesses.push_back({e.operation, e.address, e.value, e.failed});
    }
    return accesses;
}

std::vector<Access> writesOf(const std::vector<qorzelt_sim::JournalEntry>& journal) {
    std::vector<Access> writes;
    for (const Access& a : accessesOf(journal)) {
        if (a.operation == qorzelt_sim::Operation::Write) writes.push_back(a);
    }
    return writes;
}

CorrectionRig::CorrectionRig(RigLink link, const RigStation& where) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");

    qorzelt_sim::DeviceConfig config;
    config.model = where.model;
    config.stations = where.stations;
    if (link == RigLink::Serial) {
        config.link = qorzelt_sim::Link::CameraLink;
        // One port per station, numbered from the position: two stations get COM41 and COM42.
        for (int p = 1; p <= where.stations; ++p) {
            config.serialPorts.push_back("COM" + std::to_string(40 + p));
        }
    }
    station_ = &sim_.addDevice(config).station(where.position);
    // Only the station under test gets correction registers, even when the device has several.
    qorzelt_sim::installCorrectionRegisters(*station_);

    auto op = std::make_unique<Operator>(camera_);
    op->m_station = where.position;
    manager_get_device_type_from_str(op->m_deviceType, where.model);
    if (link == RigLink::GigE) {
        // Camera indexes count from 0 but positions from 1, so position 2 opens index 1.
        const auto index = static_cast<std::uint32_t>(where.position - 1);
        if (CamManInitialize() != CAM_OK ||
            CamDevOpen(index, CAM_ACCESS_EXCLUSIVE, &cameraHandle_) != CAM_OK) {
            throw std::runtime_error("the simulated GigE camera does not open");
        }
        op->mTransLayerType = kTransLayerGigE;
        op->m_hCamera = cameraHandle_;
    } else {
        if (OpenSerialPort(portHandle_, qorzelt_sim::serialPeer(*station_).portText()) !=
            QOR_SUCCESS) {
            throw std::runtime_error("the simulated COM port does not open");
        }
        op->mTransLayerType = kTransLayerCameraLink;
        op->m_hSerial = portHandle_;
    }
    op->m_isOpen = true;
    camera_.stations.push_back(std::move(op));
    camera_.stationCount = 1;
    clearJournal();
}

CorrectionRig::~CorrectionRig() {
    // The handle stays null on a serial rig, which never initialized the camera library and so
    // must not terminate it.
    if (cameraHandle_ != nullptr) {
        CamDevClose(cameraHandle_);
        CamManTerminate();
    }
    if (portHandle_ != SERIAL_INVALID_HANDLE) SerialClose(portHandle_);
}

void CorrectionRig::detachHandle() {
    op().m_hCamera = nullptr;
    op().m_hSerial = SERIAL_INVALID_HANDLE;
}

std::vector<qorzelt_sim::JournalEntry> CorrectionRig::journal() const {
    return qorzelt_sim::network().journal().accessesOf(station_->device().index(),
                                                       station_->position());
}

void CorrectionRig::clearJournal() {
    // This empties the journal of the whole network, while journal() reads back one station's
    // part.
    qorzelt_sim::network().journal().clear();
}

}  // namespace qorzelt::test
