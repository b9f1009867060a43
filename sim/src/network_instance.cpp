// The process-wide network: built at first use from QORZELT_SIM, replaced by tests.
#include <iostream>
#include <memory>
#include <mutex>

#include "network_observers.h"
#include "qorzelt_sim/network.h"

namespace qorzelt_sim {

namespace {

struct Instance {
    std::mutex mutex;  // guards `network` (the pointer, not the network)
    std::unique_ptr<Network> network;
};

// Lives until process exit on purpose: stand-in state destroyed at exit (in whichever order the
// libraries are unloaded) may still reach the network.
Instance& instance() {
    static Instance* const i = new Instance;
    return *i;
}

std::unique_ptr<Network> buildFromEnvironment() {
    const NetworkConfig config = networkConfigFromEnvironment();
    try {
        return std::make_unique<Network>(config);
    } catch (const std::exception& e) {
        std::cerr << "qorzelt_sim: QORZELT_SIM network cannot be built: " << e.what()
                  << "; the simulated network is empty\n";
        return std::make_unique<Network>(config.delivery);
    }
}

void install(std::unique_ptr<Network> fresh) {
    std::unique_ptr<Network> old;
    {
        Instance& i = instance();
        std::lock_guard lock(i.mutex);
        old = std::exchange(i.network, std::move(fresh));
    }
    // `old` is destroyed here, outside the lock.
}

}  // namespace

Network& network() {
    Instance& i = instance();
    std::lock_guard lock(i.mutex);
    if (!i.network) i.network = buildFromEnvironment();
    return *i.network;
}

void resetNetwork(const NetworkConfig& config) {
    notifyBeforeReset();
    install(nullptr);
    try {
        install(std::make_unique<Network>(config));
    } catch (...) {
        install(std::make_unique<Network>(config.delivery));
        throw;
    }
}

void resetNetworkFromEnvironment() {
    notifyBeforeReset();
    install(nullptr);
    install(buildFromEnvironment());
}

}  // namespace qorzelt_sim
