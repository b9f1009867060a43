#include "driver/station/station_rig.h"

#include <memory>
#include <stdexcept>

#include "driver/qor_board_serial.h"
#include "interface/qor_zelt_log.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"

namespace qorzelt::test {

std::string linkName(RigLink link) {
    return link == RigLink::GigE ? "GigE" : "CameraLink";
}

StationRig::StationRig(RigLink link) : link_(link) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");

    qorzelt_sim::DeviceConfig config;
    config.stations = 1;
    if (link == RigLink::Serial) {
        config.link = qorzelt_sim::Link::CameraLink;
        config.serialPorts = {"COM21"};
    }
    station_ = &sim_.addDevice(config).station(1);

    auto op = std::make_unique<Operator>(camera_);
    op->m_station = 1;
    if (link == RigLink::GigE) {
        if (CamManInitialize() != CAM_OK ||
            CamDevOpen(0, CAM_ACCESS_EXCLUSIVE, &cameraHandle_) != CAM_OK) {
            throw std::runtime_error("the simulated GigE camera does not open");
        }
        op->mTransLayerType = kTransLayerGigE;
        op->m_hCamera = cameraHandle_;
    } else {
        if (OpenSerialPort(portHandle_, peer().portText()) != QOR_SUCCESS) {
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

StationRig::~StationRig() {
    if (cameraHandle_ != nullptr) {
        CamDevClose(cameraHandle_);
        CamManTerminate();
    }
    if (portHandle_ != SERIAL_INVALID_HANDLE) SerialClose(portHandle_);
}

void StationRig::detachHandle() {
    op().m_hCamera = nullptr;
    op().m_hSerial = SERIAL_INVALID_HANDLE;
}

void StationRig::reattachHandle() {
    op().m_hCamera = cameraHandle_;
    op().m_hSerial = portHandle_;
}

qorzelt_sim::SerialPeer& StationRig::peer() {
    return qorzelt_sim::serialPeer(*station_);
}

std::vector<qorzelt_sim::JournalEntry> StationRig::journal() const {
    return qorzelt_sim::network().journal().accessesOf(station_->device().index(),
                                                       station_->position());
}

void StationRig::clearJournal() {
    qorzelt_sim::network().journal().clear();
}

}  // namespace qorzelt::test
