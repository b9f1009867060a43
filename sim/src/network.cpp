/*
 * Holds the simulated devices and answers the station lookups: by GigE enumeration position, board
 * index, board type or serial port. addDevice appends to the list and nothing here erases from it,
 * so a device's index is its place in the list, and the references and pointers handed out stay
 * valid as long as the network. The public methods take the one mutex, while findStation and
 * enumerationLocked take none and need the caller to hold it.
 */
#include "qorzelt_sim/network.h"

#include <algorithm>
#include <stdexcept>

namespace qorzelt_sim {

namespace {

// Goes through devices in the order they were added and positions from 1, and returns the first
// match. Unlike enumerationLocked it does not skip removed devices, so their stations are still
// found.
template <class Pred>
Station* findStation(const std::vector<std::unique_ptr<Device>>& devices, Link link,
                     const Pred& pred) {
    for (const auto& d : devices) {
        if (d->link() != link) continue;
        for (int p = 1; p <= d->stationCount(); ++p) {
            if (pred(d->station(p))) return &d->station(p);
        }
    }
    return nullptr;
}

}  // namespace

Network::Network(Delivery delivery) : delivery_(delivery) {}

// The order in the configuration fixes device indices and GigE board numbers. One bad device makes
// the constructor throw, so a partly filled network never reaches the caller.
Network::Network(const NetworkConfig& config) : delivery_(config.delivery) {
    for (const DeviceConfig& device : config.devices) addDevice(device);
}

Network::~Network() = default;

Device& Network::addDevice(const DeviceConfig& config) {
    if (std::string reason = validate(config); !reason.empty()) {
        throw std::invalid_argument("device " + config.serial + ": " + reason);
    }
    // validate has already refused a name findModel does not know when no description is given, so
    // the dereference has a value. Keep this after the check.
    ModelDescription model = config.modelDescription ? *config.modelDescription
                                                     : *findModel(config.model);

    std::lock_guard lock(mutex_);
    // With first board index 0 and two stations, the device claims boards 0 and 1 of its type and,
    // without listed ports, COM1 and COM2. A clash throws before anything is appended.
    if (config.link == Link::CameraLink) {
        // Each board (type, index) and each serial device belongs to one station only.
        for (int q = 1; q <= config.stations; ++q) {
            const auto board = static_cast<std::uint32_t>(config.firstBoardIndex + q - 1);
            const std::string port = serialPortOf(config, q);
            const Station* taken = findStation(devices_, Link::CameraLink, [&](const Station& s) {
                return (s.boardType() == config.boardType && s.boardIndex() == board) ||
                       s.serialPort() == port;
            });
            if (taken != nullptr) {
                throw std::invalid_argument("device " + config.serial + ": station " +
                                            std::to_string(q) +
                                            " shares a board or serial port with " +
                                            taken->serial());
            }
        }
    }
    // A GigE device takes one board number per station: with the counter at 5, a device of three
    // stations is given 5 and leaves 8. Camera Link devices do not move the counter.
    const std::uint32_t gigeBoardIndex = nextGigeBoardIndex_;
    if (config.link == Link::GigE) nextGigeBoardIndex_ += static_cast<std::uint32_t>(config.stations);
    devices_.push_back(
        std::make_unique<Device>(*this, devices_.size(), config, std::move(model), gigeBoardIndex));
    return *devices_.back();
}

std::size_t Network::deviceCount() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

Device& Network::device(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= devices_.size()) {
        throw std::out_of_range("no device " + std::to_string(index) + " in the network");
    }
    return *devices_[index];
}

// When serials repeat, the device added first is returned.
Device* Network::findDevice(std::string_view serial) {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (d->serial() == serial) return d.get();
    }
    return nullptr;
}

// Stations from setGigeOrder come first, then the rest by device and position: with stations A1,
// A2, B1 and B1 put first, the order is B1, A1, A2. A removed device drops out and later stations
// move up, so a position found earlier may then mean another station.
std::vector<Station*> Network::enumerationLocked() const {
    std::vector<Station*> order;
    // A station removed alone keeps its place, as it does among its device's stations.
    for (Station* s : gigeFirst_) {
        if (!s->device().removed()) order.push_back(s);
    }
    for (const auto& d : devices_) {
        if (d->link() != Link::GigE || d->removed()) continue;
        for (int p = 1; p <= d->stationCount(); ++p) {
            Station* s = &d->station(p);
            // Without this test a station put first would be listed a second time at its normal
            // place.
            if (std::find(gigeFirst_.begin(), gigeFirst_.end(), s) == gigeFirst_.end()) {
                order.push_back(s);
            }
        }
    }
    return order;
}

std::size_t Network::gigeStationCount() const {
    std::lock_guard lock(mutex_);
    return enumerationLocked().size();
}

Station* Network::gigeStation(std::size_t deviceIndex) {
    std::lock_guard lock(mutex_);
    const std::vector<Station*> order = enumerationLocked();
    return deviceIndex < order.size() ? order[deviceIndex] : nullptr;
}

// Unlike gigeStation, this ignores the order from setGigeOrder and still finds stations of removed
// devices.
Station* Network::gigeStationByBoardIndex(std::uint32_t boardIndex) {
    std::lock_guard lock(mutex_);
    return findStation(devices_, Link::GigE,
                       [&](const Station& s) { return s.boardIndex() == boardIndex; });
}

// Replaces the earlier order; an empty list brings back plain device order. The whole list is
// checked first, so a throw leaves the old order in force.
void Network::setGigeOrder(const std::vector<Station*>& first) {
    std::lock_guard lock(mutex_);
    for (Station* s : first) {
        if (s == nullptr || &s->device().network() != this || s->link() != Link::GigE) {
            throw std::invalid_argument("setGigeOrder: not a GigE station of this network");
        }
    }
    gigeFirst_ = first;
}

Station* Network::cameraLinkStation(std::int32_t boardType, std::int32_t boardIndex) {
    // Must come before the cast below, which would turn -1 into board 4294967295.
    if (boardIndex < 0) return nullptr;
    std::lock_guard lock(mutex_);
    return findStation(devices_, Link::CameraLink, [&](const Station& s) {
        return s.boardType() == boardType &&
               s.boardIndex() == static_cast<std::uint32_t>(boardIndex);
    });
}

Station* Network::cameraLinkStationBySerialPort(std::string_view serialPort) {
    std::lock_guard lock(mutex_);
    return findStation(devices_, Link::CameraLink,
                       [&](const Station& s) { return s.serialPort() == serialPort; });
}

// Removed devices are included, so a handle left open on one still shows up.
std::vector<OpenResource> Network::openResources() const {
    std::lock_guard lock(mutex_);
    std::vector<OpenResource> open;
    for (const auto& d : devices_) {
        for (int p = 1; p <= d->stationCount(); ++p) {
            for (Resource r : {Resource::Camera, Resource::Board, Resource::SerialPort}) {
                if (d->station(p).isOpen(r)) open.push_back({d->index(), d->serial(), p, r});
            }
        }
    }
    return open;
}

}  // namespace qorzelt_sim
