#pragma once

// A simulated device of one model with every station open inside a private camera object, as
// opening leaves them: link and handle, station number, device type, register map (variant from
// DEVICE TYPE MAIN) and the open flag. Stations are reached over GigE (the camera library) or
// CameraLink (COM ports answered by the simulation's serial peers). The destructor closes the
// handles; the simulated network then checks that nothing was left open.

#include <cstdint>
#include <string>
#include <vector>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

class CameraRig {
public:
    enum class Link { GigE, CameraLink };

    CameraRig(Link link, const std::string& model, int stations);
    ~CameraRig();
    CameraRig(const CameraRig&) = delete;
    CameraRig& operator=(const CameraRig&) = delete;

    QorZELTCamera_p& camera() { return camera_; }
    qorzelt_sim::Station& station(int position);  // 1-based

    // Every register access of the device since construction or the last clearJournal().
    std::vector<qorzelt_sim::JournalEntry> journal() const;
    void clearJournal();

private:
    ScopedSimNetwork sim_;
    qorzelt_sim::Device* device_ = nullptr;
    bool managerInitialized_ = false;
    std::vector<CamHandle> cameras_;
    std::vector<SerialHandle> ports_;
    QorZELTCamera_p camera_{nullptr};  // destroyed before the network checks what is open
};

std::string linkName(CameraRig::Link link);

}  // namespace qorzelt::test
