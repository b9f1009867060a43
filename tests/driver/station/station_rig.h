#pragma once

// A simulated device and an open Operator per station, reached over GigE (the camera library) or
// CameraLink (a COM port per station answered by the simulation's serial peer), inside a private
// camera object. The plain rig is one station of the default model with its link alone; options
// pick another model, more stations, and a DPI at which the stations stand as opening leaves
// them. The destructor closes every handle; the simulated network then checks that nothing was
// left open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/model.h"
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

// Lines per frame of the stations of a rig opened at a DPI.
inline constexpr std::int32_t kRigHeight = 1024;

struct RigOptions {
    std::string model{qorzelt_sim::kDefaultModel};  // a model string of the sim's catalogue
    int stations = 1;                                // stations of the device, 1 to 4
    // The DPI index the stations are opened at. Each Operator then also gets what opening gives
    // it: the model's register map and device type, that DPI with its geometry from the map (as
    // the parameter import sets it) and kRigHeight lines, and its frame grabber board; the
    // camera object gets the model's colour mode. The simulated stations run at that DPI behind
    // DPI registers that confirm a new code at the first read (qorzelt_sim/dpi_registers.h).
    // Empty: the plain rig (link, handle and station number only).
    std::optional<int> dpiIndex;
};

class StationRig {
public:
    explicit StationRig(RigLink link, const RigOptions& options = {});
    ~StationRig();
    StationRig(const StationRig&) = delete;
    StationRig& operator=(const StationRig&) = delete;

    RigLink link() const { return link_; }
    QorZELTCamera_p& camera() { return camera_; }
    // Station 1, or the station at a position (1-based), and its Operator.
    Operator& op(int position = 1);
    qorzelt_sim::Station& station(int position = 1);
    // The simulation's serial peer of a station (Serial rigs only).
    qorzelt_sim::SerialPeer& peer(int position = 1);

    // Takes a station's link handle away (null camera, invalid port) and gives it back; the rig
    // still closes it at the end.
    void detachHandle(int position = 1);
    void reattachHandle(int position = 1);

    // A station's journalled accesses since construction or the last clearJournal().
    std::vector<qorzelt_sim::JournalEntry> journal(int position = 1) const;
    void clearJournal();

private:
    struct Handles {
        CamHandle camera = nullptr;
        SerialHandle port = SERIAL_INVALID_HANDLE;
        FgHandle board = FG_INVALID_HANDLE;
    };

    void openLink(int position, Operator& op);
    void openAtDpi(int position, int dpiIndex, Operator& op);
    std::size_t slot(int position) const;

    RigLink link_;
    ScopedSimNetwork sim_;
    std::vector<qorzelt_sim::Station*> stations_;
    std::vector<Handles> handles_;
    QorZELTCamera_p camera_{nullptr};  // destroyed before the network checks what is open
};

}  // namespace qorzelt::test
