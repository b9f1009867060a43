// The test fixture itself: a fresh network per use, and a failure for anything left open.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/sim/sim_network_fixture.h"

namespace {

using qorzelt::test::ScopedSimNetwork;
using qorzelt_sim::Resource;

// The network lives only inside this function, so its end-of-scope check runs before the caller's
// failure macro finishes.
void leaveBoardOpen() {
    ScopedSimNetwork sim;
    sim.addDevice().station(2).tryOpen(Resource::Board);
}

// Opens and closes the same resource, leaving nothing for the end-of-scope check to report.
void closeEverything() {
    ScopedSimNetwork sim;
    qorzelt_sim::Station& s = sim.addDevice().station(1);
    s.tryOpen(Resource::Camera);
    s.close(Resource::Camera);
}

TEST(SimNetworkFixture, FailsTheTestWhenSomethingIsLeftOpen) {
    // The macro passes only if exactly one non-fatal failure containing this text is raised.
    EXPECT_NONFATAL_FAILURE(leaveBoardOpen(), "left open: board of device 0 (QZ000000001) station 2");
}

TEST(SimNetworkFixture, PassesWhenEverythingWasClosedAndStartsFresh) {
    closeEverything();
    ScopedSimNetwork sim;
    EXPECT_EQ(sim.network().deviceCount(), 0u);
    EXPECT_TRUE(sim.network().journal().entries().empty());
    EXPECT_TRUE(sim.expectNothingOpen());
}

}  // namespace
