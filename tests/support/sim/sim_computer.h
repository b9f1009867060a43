#pragma once

// The simulated computer (graphics cards, processor name) at its defaults for the length of a
// test, on a fresh network (whose per-call faults make the graphics-card count fail).

#include <string>
#include <vector>

#include "qorzelt_sim/computer.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

class SimComputerTest : public SimNetworkTest {
protected:
    void SetUp() override {
        SimNetworkTest::SetUp();
        qorzelt_sim::computer().reset();
    }
    void TearDown() override {
        qorzelt_sim::computer().reset();
        SimNetworkTest::TearDown();
    }

    static void setCards(std::vector<std::string> names) {
        qorzelt_sim::computer().setGraphicsCards(std::move(names));
    }
    static void setProcessor(qorzelt_sim::ProcessorEntry::Kind kind, std::u16string value = {}) {
        qorzelt_sim::computer().setProcessorEntry({kind, std::move(value)});
    }
    void failCardCount() { network().callFaults().failAlways("GpuGetDeviceCount"); }
};

}  // namespace qorzelt::test
