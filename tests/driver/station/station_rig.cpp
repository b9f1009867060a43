/*
 * Builds a simulated device with one or more stations and connects a driver object to each, over
 * GigE or a serial port, so that tests can run driver functions against simulated registers. The
 * constructor adds the device, opens each station's link, opens its board if a DPI index is given,
 * and only then marks the driver object open. Stations, driver objects and handles lie in parallel
 * lists, reached by a position that counts from 1. The rig keeps its own copy of the handles and
 * closes from that, so a test may detach a station's handles. The access journal is cleared last
 * and so starts with the test's own accesses.
 */
#include "driver/station/station_rig.h"

#include <memory>
#include <stdexcept>

#include "driver/qor_board_serial.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"
#include "registers/qor_zelt_device_sets.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {

// Serves as a GoogleTest case name, so the text may hold only letters, digits and underscores.
std::string linkName(RigLink link) {
    return link == RigLink::GigE ? "GigE" : "CameraLink";
}

StationRig::StationRig(RigLink link, const RigOptions& options) : link_(link) {
    // Comes first, so that driver code run during the set-up finds the logger ready.
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");

    qorzelt_sim::DeviceConfig config;
    config.model = options.model;
    config.stations = options.stations;
    if (link == RigLink::Serial) {
        config.link = qorzelt_sim::Link::CameraLink;
        for (int p = 1; p <= options.stations; ++p) {
            // One port per station, numbered from COM21: a rig with two stations gets COM21 and
            // COM22.
            config.serialPorts.push_back("COM" + std::to_string(20 + p));
        }
    }
    qorzelt_sim::Device& device = sim_.addDevice(config);
    // Sized once before the loop, so the references that openLink() and openAtDpi() take into it
    // stay valid.
    handles_.resize(static_cast<std::size_t>(options.stations));

    // The camera library is started for GigE rigs only; the destructor ends it under the same
    // condition.
    if (link == RigLink::GigE && CamManInitialize() != CAM_OK) {
        throw std::runtime_error("the simulated camera library does not start");
    }
    for (int p = 1; p <= options.stations; ++p) {
        // Must come before openLink(): slot() checks positions against this list and would throw
        // for a station not yet added.
        stations_.push_back(&device.station(p));
        auto op = std::make_unique<Operator>(camera_);
        op->m_station = p;
        openLink(p, *op);
        if (options.dpiIndex) openAtDpi(p, *options.dpiIndex, *op);
        // Set last, since driver calls on a station that is not open are refused with
        // QOR_NOT_OPEN.
        op->m_isOpen = true;
        // Only the pointer moves, so the Operator keeps its address. From here on op(p) finds it.
        camera_.stations.push_back(std::move(op));
    }
    camera_.stationCount = options.stations;
    // Drops whatever the set-up itself did on the registers.
    clearJournal();
}

void StationRig::openLink(int position, Operator& op) {
    Handles& h = handles_[slot(position)];
    if (link_ == RigLink::GigE) {
        // The rig's device is the network's only one: its stations enumerate in position order.
        if (CamDevOpen(static_cast<std::uint32_t>(position - 1), CAM_ACCESS_EXCLUSIVE,
                       &h.camera) != CAM_OK) {
            throw std::runtime_error("the simulated GigE camera does not open");
        }
        op.mTransLayerType = kTransLayerGigE;
        op.m_hCamera = h.camera;
    } else {
        if (OpenSerialPort(h.port, peer(position).portText()) != QOR_SUCCESS) {
            throw std::runtime_error("the simulated COM port does not open");
        }
        op.mTransLayerType = kTransLayerCameraLink;
        op.m_hSerial = h.port;
    }
}

void StationRig::openAtDpi(int position, int dpiIndex, Operator& op) {
    qorzelt_sim::Station& s = station(position);
    // An index the model does not offer ends the construction here, before a board is opened.
    if (!s.setDpiIndex(dpiIndex)) {
        throw std::invalid_argument("the rig's model does not offer DPI index " +
                                    std::to_string(dpiIndex));
    }
    qorzelt_sim::installDpiRegisters(s);

    Handles& h = handles_[slot(position)];
    // Both links find the board by the station's board index; Camera Link also needs the board
    // type.
    h.board = link_ == RigLink::GigE
                  ? FgOpenGVB(0, static_cast<std::int32_t>(s.boardIndex()), nullptr)
                  : FgOpen(s.boardType(), static_cast<std::int32_t>(s.boardIndex()));
    // Checked before the handle reaches the driver object, which therefore never holds an invalid
    // board as if it were open.
    if (h.board == FG_INVALID_HANDLE) throw std::runtime_error("the station's board does not open");
    op.m_hBoard = h.board;

    DeviceTypeCode code = kUnknownDeviceType;
    manager_get_device_type_from_str(code, s.model().model);
    op.m_deviceType = code;
    op.m_registerManager = std::make_unique<RegisterManager>(
        RegisterManager{registerVariantFromDeviceTypeMain(s.model().deviceTypeMain), code});
    // Belongs to the camera, not the station. All stations of a rig share one model, so each pass
    // stores the same value.
    camera_.colourMode = colourModeOf(code);

    op.m_param.m_dpiIndex = dpiIndex;
    op.m_rowPitch = op.GetDpiParam(Operator::kDpiRowPitch, -1);
    op.m_width = op.GetDpiParam(Operator::kDpiStationWidth, -1);
    op.m_imageStart = 0;
    op.m_lineIdOffset = op.GetDpiParam(Operator::kDpiLineIdOffset, -1);
    op.m_rtcOffset = op.GetDpiParam(Operator::kDpiRtcOffset, -1);
    op.m_cropWidth = op.GetDpiParam(Operator::kDpiNominalWidth, -1) -
                     op.GetDpiParam(Operator::kDpiLastStationWidth, -1);
    op.m_height = kRigHeight;
    // Computed from the height and row pitch, so both have to be set first.
    op.m_boardFrameCount = Operator::boardFrameCountFor(op.m_height, op.m_rowPitch);
}

StationRig::~StationRig() {
    for (const Handles& h : handles_) {
        // The rig's own copies are used, not those in the driver objects, which a test may have
        // cleared with detachHandle(). An empty value means that this kind of handle was never
        // opened: boards exist only with a DPI index, and a station has either a camera or a port.
        if (h.board != FG_INVALID_HANDLE) FgClose(h.board);
        if (h.camera != nullptr) CamDevClose(h.camera);
        if (h.port != SERIAL_INVALID_HANDLE) SerialClose(h.port);
    }
    // Ends the library only after the loop has closed each camera opened through it.
    if (link_ == RigLink::GigE) CamManTerminate();
}

std::size_t StationRig::slot(int position) const {
    // Rejecting values below 1 first keeps a negative position from turning into a huge unsigned
    // number. With two stations, 1 gives slot 0, 2 gives slot 1, and 0 or 3 throws.
    if (position < 1 || static_cast<std::size_t>(position) > stations_.size()) {
        throw std::out_of_range("the rig has no station " + std::to_string(position));
    }
    return static_cast<std::size_t>(position - 1);
}

Operator& StationRig::op(int position) {
    // During construction a station is listed before its driver object is, and at() throws in that
    // gap instead of reading past the end.
    return *camera_.stations.at(slot(position));
}

qorzelt_sim::Station& StationRig::station(int position) {
    return *stations_[slot(position)];
}

qorzelt_sim::SerialPeer& StationRig::peer(int position) {
    return qorzelt_sim::serialPeer(station(position));
}

void StationRig::detachHandle(int position) {
    // Clears only what the driver object sees. The link stays open in handles_, so
    // reattachHandle() can restore it and the destructor can still close it.
    op(position).m_hCamera = nullptr;
    op(position).m_hSerial = SERIAL_INVALID_HANDLE;
}

void StationRig::reattachHandle(int position) {
    const Handles& h = handles_[slot(position)];
    // Both handles are copied whatever the link is: the one this rig does not use still has its
    // empty value.
    op(position).m_hCamera = h.camera;
    op(position).m_hSerial = h.port;
}

std::vector<qorzelt_sim::JournalEntry> StationRig::journal(int position) const {
    const qorzelt_sim::Station& s = *stations_[slot(position)];
    // Filtered by device and position, so accesses to other stations of the rig are left out.
    return qorzelt_sim::network().journal().accessesOf(s.device().index(), s.position());
}

void StationRig::clearJournal() {
    // Empties the journal of the whole network, so the entries of all stations go, not just one
    // station's.
    qorzelt_sim::network().journal().clear();
}

}  // namespace qorzelt::test
