#pragma once

// Shared pieces of the camera-library stand-in tests: a fresh network with the manager up, and
// an RAII camera that is closed at the end of the test.

#include <cstdint>

#include <gtest/gtest.h>

#include "camcore/camcore.h"
#include "support/sim/sim_network_fixture.h"

namespace qorzelt::test {

class CamCoreTest : public SimNetworkTest {
protected:
    void SetUp() override {
        SimNetworkTest::SetUp();
        ASSERT_EQ(CamManInitialize(), CAM_OK);
    }
    void TearDown() override {
        CamManTerminate();
        SimNetworkTest::TearDown();
    }

    static CamHandle open(std::uint32_t index) {
        CamHandle h = nullptr;
        EXPECT_EQ(CamDevOpen(index, CAM_ACCESS_EXCLUSIVE, &h), CAM_OK);
        EXPECT_NE(h, nullptr);
        return h;
    }
};

}  // namespace qorzelt::test
