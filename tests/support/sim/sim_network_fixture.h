#pragma once

// A fresh simulated network for each test, and at the end a check that nothing the stand-ins
// open (camera, board, serial port) was left open.
//
// Use SimNetworkTest as the fixture, or hold a ScopedSimNetwork inside another fixture.

#include <optional>

#include <gtest/gtest.h>

#include "qorzelt_sim/network.h"

namespace qorzelt::test {

// An empty network with "fast" delivery: tests add the devices they need.
qorzelt_sim::NetworkConfig emptySimNetwork();

class ScopedSimNetwork {
public:
    // Replaces the process-wide network with one built from the configuration.
    explicit ScopedSimNetwork(const qorzelt_sim::NetworkConfig& config = emptySimNetwork());
    // Fails the running test if anything is still open, then leaves an empty network behind
    // (which also stops the stand-ins' threads).
    ~ScopedSimNetwork();
    ScopedSimNetwork(const ScopedSimNetwork&) = delete;
    ScopedSimNetwork& operator=(const ScopedSimNetwork&) = delete;

    qorzelt_sim::Network& network() { return qorzelt_sim::network(); }
    qorzelt_sim::Device& addDevice(const qorzelt_sim::DeviceConfig& config = {});

    // Adds a failure naming every open resource; true when nothing was open.
    bool expectNothingOpen();
};

class SimNetworkTest : public ::testing::Test {
protected:
    // The network each test starts with; a fixture overrides it for, e.g., the default network.
    virtual qorzelt_sim::NetworkConfig simConfig() const { return emptySimNetwork(); }

    void SetUp() override { sim_.emplace(simConfig()); }
    void TearDown() override { sim_.reset(); }

    qorzelt_sim::Network& network() { return sim_->network(); }
    qorzelt_sim::Device& addDevice(const qorzelt_sim::DeviceConfig& config = {}) {
        return sim_->addDevice(config);
    }

private:
    std::optional<ScopedSimNetwork> sim_;
};

}  // namespace qorzelt::test
