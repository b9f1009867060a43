#pragma once

// Compares two device configurations key by key, so a failure names the key that differs.

#include <gtest/gtest.h>

#include "qorzelt_sim/network_config.h"

namespace qorzelt::test {

inline void expectDevice(const qorzelt_sim::DeviceConfig& d, const qorzelt_sim::DeviceConfig& want) {
    EXPECT_EQ(d.model, want.model);
    EXPECT_EQ(d.serial, want.serial);
    EXPECT_EQ(d.stations, want.stations);
    EXPECT_EQ(d.link, want.link);
    EXPECT_EQ(d.pattern, want.pattern);
    EXPECT_EQ(d.scene, want.scene);
    EXPECT_EQ(d.height, want.height);
    EXPECT_EQ(d.firstLineId, want.firstLineId);
    EXPECT_EQ(d.loseLineEvery, want.loseLineEvery);
    EXPECT_EQ(d.frameLostEvery, want.frameLostEvery);
    EXPECT_EQ(d.removeAfterFrames, want.removeAfterFrames);
}

}  // namespace qorzelt::test
