#ifndef QORZELT_SIM_NETWORK_H
#define QORZELT_SIM_NETWORK_H

// The virtual network of simulated devices, and the process-wide instance every stand-in and test
// reaches. The instance is built at first use from QORZELT_SIM (see network_config.h) and can be
// replaced by tests (resetNetwork), one fresh network per test.
//
// Lifetime: a reset first tells every observer (beforeReset: stop threads, forget handles), then
// destroys the old network. References to the old network, its devices and stations must not be
// used after a reset; the observers are there so that no stand-in thread still holds one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qorzelt_sim/call_faults.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network_config.h"
#include "qorzelt_sim/station.h"
#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

// State of the camera library's device manager, kept here so that every copy of the stand-in in
// a process and every test sees one manager.
class CameraManagerState {
public:
    void initialize() { initialized_.store(true); initializations_.fetch_add(1); }
    void terminate() { initialized_.store(false); terminations_.fetch_add(1); }
    bool initialized() const { return initialized_.load(); }
    std::uint32_t initializations() const { return initializations_.load(); }
    std::uint32_t terminations() const { return terminations_.load(); }

private:
    std::atomic<bool> initialized_{false};
    std::atomic<std::uint32_t> initializations_{0};
    std::atomic<std::uint32_t> terminations_{0};
};

// A resource a stand-in left open, for the fixture's report.
struct OpenResource {
    std::size_t device = 0;
    std::string serial;
    int station = 0;
    Resource resource = Resource::Camera;
};

class Network {
public:
    explicit Network(Delivery delivery = Delivery::LinePeriod);
    // Builds every device of the configuration; throws std::invalid_argument on an invalid one.
    explicit Network(const NetworkConfig& config);
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;
    ~Network();

    Delivery delivery() const { return delivery_.load(); }
    void setDelivery(Delivery delivery) { delivery_.store(delivery); }

    // Adds a device; throws std::invalid_argument when the configuration is invalid (validate())
    // or names a model the catalogue does not know and brings no description.
    Device& addDevice(const DeviceConfig& config);
    std::size_t deviceCount() const;
    Device& device(std::size_t index);  // throws std::out_of_range
    Device* findDevice(std::string_view serial);  // first device with that serial, or null

    // The camera library's enumeration: GigE stations of devices not removed, in order (device
    // by device, stations by position, unless setGigeOrder changed it). deviceIndex is the index
    // of CamManGetDeviceInfo / CamDevOpen.
    std::size_t gigeStationCount() const;
    Station* gigeStation(std::size_t deviceIndex);  // null past the end
    // The GigE station of a board index (the first word of its board record), even when removed.
    Station* gigeStationByBoardIndex(std::uint32_t boardIndex);
    // Puts the listed stations first in the enumeration, in the given order (the others follow
    // in their usual order); for discovery tests that find stations out of order.
    void setGigeOrder(const std::vector<Station*>& first);

    // CameraLink stations, for the frame grabber's FgOpen and the serial peer.
    Station* cameraLinkStation(std::int32_t boardType, std::int32_t boardIndex);
    Station* cameraLinkStationBySerialPort(std::string_view serialPort);

    Journal& journal() { return journal_; }
    CallFaults& callFaults() { return callFaults_; }
    CameraManagerState& cameraManager() { return cameraManager_; }

    // Every camera, board and serial port a stand-in has open.
    std::vector<OpenResource> openResources() const;

private:
    std::vector<Station*> enumerationLocked() const;

    std::atomic<Delivery> delivery_;
    mutable std::mutex mutex_;  // guards the device list and the enumeration order
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<Station*> gigeFirst_;
    std::uint32_t nextGigeBoardIndex_ = 0;
    Journal journal_;
    CallFaults callFaults_;
    CameraManagerState cameraManager_;
};

// The process-wide network. The first call builds it from networkConfigFromEnvironment(); it
// never throws.
Network& network();

// Replaces the process-wide network with a fresh one built from the configuration (observers'
// beforeReset runs first). Throws std::invalid_argument on an invalid configuration, in which
// case the old network has already been torn down and an empty one is in place.
void resetNetwork(const NetworkConfig& config);
// Replaces it with what QORZELT_SIM asks for now (as at first use).
void resetNetworkFromEnvironment();

// Observers: process-wide, they outlive network resets. Both functions run on the thread that
// caused the event with no simulation lock held; they must not block for long. A stand-in
// registers one on its first use.
struct NetworkObserver {
    std::function<void(Device& device)> deviceRemoved;
    std::function<void()> beforeReset;
    std::function<void(Station& station)> stationRemoved;  // one station alone (Station::remove)
};
using ObserverId = std::uint64_t;
ObserverId addObserver(NetworkObserver observer);
void removeObserver(ObserverId id);

}  // namespace qorzelt_sim

#endif
