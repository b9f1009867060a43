#pragma once

// A rig for command tests: a camera opened on a simulated device of three
// stations (frames only on request), its stations' registers, the journal and the log lines
// since the last restart().

#include <cstdint>
#include <vector>

#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {

inline constexpr int kStations = 3;

class ThreeStationCamera : public SimCameraTest {
protected:

    void SetUp() override {
        SimCameraTest::SetUp();
        if (HasFatalFailure()) return;
        qorzelt_sim::DeviceConfig config;
        config.stations = kStations;
        device_ = &openDevice(config);
        log_.mark();
    }

    qorzelt_sim::RegisterFile& registers(int position) {
        return device_->station(position).registers();
    }
    // Forgets the journal and the log lines so far.
    void restart() {
        network().journal().clear();
        log_.mark();
    }
    // The journal entries of one kind since the last restart, in order.
    std::vector<qorzelt_sim::JournalEntry> accesses(qorzelt_sim::Operation operation) {
        std::vector<qorzelt_sim::JournalEntry> out;
        for (const auto& e : journal()) {
            if (e.operation == operation) out.push_back(e);
        }
        return out;
    }

    qorzelt_sim::Device* device_ = nullptr;
    LogCapture log_;
};

}  // namespace qorzelt::test
