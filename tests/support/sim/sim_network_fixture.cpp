/*
 * Swaps the process-wide simulated network for a fresh one when a scope begins and for an empty
 * one when it ends, reporting resources left open in between.
 */
#include "support/sim/sim_network_fixture.h"

#include <string>

namespace qorzelt::test {

qorzelt_sim::NetworkConfig emptySimNetwork() {
    qorzelt_sim::NetworkConfig config;
    config.delivery = qorzelt_sim::Delivery::Fast;
    return config;
}

ScopedSimNetwork::ScopedSimNetwork(const qorzelt_sim::NetworkConfig& config) {
    qorzelt_sim::resetNetwork(config);
}

ScopedSimNetwork::~ScopedSimNetwork() {
    // The check has to come before the reset, which replaces the network whose open resources it
    // lists.
    expectNothingOpen();
    qorzelt_sim::resetNetwork(emptySimNetwork());
}

qorzelt_sim::Device& ScopedSimNetwork::addDevice(const qorzelt_sim::DeviceConfig& config) {
    return network().addDevice(config);
}

bool ScopedSimNetwork::expectNothingOpen() {
    const std::vector<qorzelt_sim::OpenResource> open = network().openResources();
    for (const qorzelt_sim::OpenResource& r : open) {
        // This failure is non-fatal, so the loop goes on to name every open resource.
        ADD_FAILURE() << "left open: " << qorzelt_sim::toString(r.resource) << " of device "
                      << r.device << " (" << r.serial << ") station " << r.station;
    }
    return open.empty();
}

}  // namespace qorzelt::test
