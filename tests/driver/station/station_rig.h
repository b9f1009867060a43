#pragma once

// A simulated single-station device and an open Operator on it, reached over GigE (the camera
// library) or CameraLink (a COM port answered by the simulation's serial peer), inside a private
// camera object. The destructor closes the handle; the simulated network then checks that
// nothing was left open.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/serial_peer.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

enum class RigLink { GigE, Serial };

std::string linkName(RigLink link);

// Serial time-outs: one that a healthy exchange always meets, and a short one for the exchanges
// that are meant to fail, so those tests stay quick.
inline constexpr std::uint32_t kHealthyTimeoutMs = 1000;
inline constexpr std::uint32_t kFailingTimeoutMs = 100;

class StationRig {
public:
    explicit StationRig(RigLink link);
    ~StationRig();
    StationRig(const StationRig&) = delete;
    StationRig& operator=(const StationRig&) = delete;

    RigLink link() const { return link_; }
    QorZELTCamera_p& camera() { return camera_; }
    Operator& op() { return *camera_.stations.front(); }
    qorzelt_sim::Station& station() { return *station_; }
    // The simulation's serial peer of the station (Serial rigs only).
    qorzelt_sim::SerialPeer& peer();

    // Takes the station's link handle away (null camera, invalid port) and gives it back; the
    // rig still closes it at the end.
    void detachHandle();
    void reattachHandle();

    // The station's journalled accesses since construction or the last clearJournal().
    std::vector<qorzelt_sim::JournalEntry> journal() const;
    void clearJournal();

private:
    RigLink link_;
    ScopedSimNetwork sim_;
    qorzelt_sim::Station* station_ = nullptr;
    CamHandle cameraHandle_ = nullptr;
    SerialHandle portHandle_ = SERIAL_INVALID_HANDLE;
    QorZELTCamera_p camera_{nullptr};  // destroyed before the network checks what is open
};

}  // namespace qorzelt::test
