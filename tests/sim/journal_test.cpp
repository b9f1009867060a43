// The access journal: order across stations and threads, capacity and clearing.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/sim/sim_network_fixture.h"

namespace {

using qorzelt_sim::JournalEntry;
using qorzelt_sim::Operation;

// Performs register writes, register reads and commands on simulated stations, then checks what
// the network's journal recorded about them. Each test adds its device or devices first, makes the
// accesses through Station calls and only then copies the entries out. Devices are named by an
// index from 0 in the order they were added, stations by a position from 1. Sequence numbers tie
// the tests together: they must rise across stations, threads and a clear.
class Journal : public qorzelt::test::SimNetworkTest {};

TEST_F(Journal, KeepsOrderAcrossTwoStationsOfTwoDevices) {
    qorzelt_sim::DeviceConfig second;
    second.serial = "QZ000000002";
    second.stations = 2;
    qorzelt_sim::Station& a = addDevice().station(1);
    qorzelt_sim::Station& b = addDevice(second).station(2);
    // Arms one failure at address 0x20, so the read below fails and the journal must show failed
    // accesses too.
    a.registers().failReads(0x20, 1);

    std::uint32_t value = 0;
    ASSERT_TRUE(a.writeRegister(0x10, 1));
    ASSERT_TRUE(b.writeRegister(0x10, 2));
    EXPECT_FALSE(a.readRegister(0x20, value));
    ASSERT_TRUE(b.readRegister(0x10, value));
    ASSERT_TRUE(a.executeCommand("AcquisitionStart"));

    const std::vector<JournalEntry> entries = network().journal().entries();
    ASSERT_EQ(entries.size(), 5u);
    struct Expected {
        std::size_t device;
        int station;
        Operation operation;
        std::uint32_t address;
        std::uint32_t value;
        bool failed;
    };
    // Rows follow the call order above. The failed read is expected with value 0, and the command
    // with address and value 0; its name is checked after the loop.
    const Expected expected[] = {
        {0, 1, Operation::Write, 0x10, 1, false},
        {1, 2, Operation::Write, 0x10, 2, false},
        {0, 1, Operation::Read, 0x20, 0, true},
        {1, 2, Operation::Read, 0x10, 2, false},
        {0, 1, Operation::Command, 0, 0, false},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const JournalEntry& e = entries[i];
        if (i > 0) {
            // Compared with the previous entry, so the test does not depend on the number the
            // journal starts from.
            EXPECT_EQ(e.sequence, entries[i - 1].sequence + 1);
        }
        EXPECT_EQ(e.device, expected[i].device);
        EXPECT_EQ(e.serial, expected[i].device == 0 ? "QZ000000001" : "QZ000000002");
        EXPECT_EQ(e.station, expected[i].station);
        EXPECT_EQ(e.link, qorzelt_sim::Link::GigE);
        EXPECT_EQ(e.operation, expected[i].operation);
        EXPECT_EQ(e.address, expected[i].address);
        EXPECT_EQ(e.value, expected[i].value);
        EXPECT_EQ(e.failed, expected[i].failed);
    }
    EXPECT_EQ(entries[4].command, "AcquisitionStart");
    EXPECT_EQ(network().journal().accessesOf(1, 2).size(), 2u);
}

TEST_F(Journal, EachStationsOrderSurvivesConcurrentAccess) {
    qorzelt_sim::Device& device = addDevice();
    constexpr std::uint32_t kWrites = 2000;
    auto writer = [](qorzelt_sim::Station& s) {
        // ASSERT_TRUE returns from the lambda alone, so a failed write ends that thread early and
        // the entry counts below then come up short.
        for (std::uint32_t i = 0; i < kWrites; ++i) ASSERT_TRUE(s.writeRegister(0x100, i));
    };
    std::thread t1(writer, std::ref(device.station(1)));
    std::thread t2(writer, std::ref(device.station(2)));
    t1.join();
    t2.join();

    const std::vector<JournalEntry> all = network().journal().entries();
    ASSERT_EQ(all.size(), 2 * kWrites);
    // How the two threads interleave is left open; just the rising order is required.
    for (std::size_t i = 1; i < all.size(); ++i) ASSERT_LT(all[i - 1].sequence, all[i].sequence);
    for (int station : {1, 2}) {
        const std::vector<JournalEntry> mine = network().journal().accessesOf(0, station);
        ASSERT_EQ(mine.size(), kWrites);
        // Each writer stores its loop counter, so a lost, doubled or reordered entry shows up as a
        // value that differs from its position.
        for (std::uint32_t i = 0; i < kWrites; ++i) ASSERT_EQ(mine[i].value, i);
    }
}

TEST_F(Journal, CapacityDropsTheOldestAndClearKeepsSequenceRising) {
    qorzelt_sim::Station& s = addDevice().station(1);
    network().journal().setCapacity(3);
    // Values 0 to 4 go into room for three: 0 and 1 are dropped, 2 becomes the oldest and
    // dropped() reports 2.
    for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(s.writeRegister(0x4, i));
    std::vector<JournalEntry> kept = network().journal().entries();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().value, 2u);
    EXPECT_EQ(network().journal().dropped(), 2u);

    const std::uint64_t last = kept.back().sequence;
    network().journal().clear();
    EXPECT_EQ(network().journal().size(), 0u);
    ASSERT_TRUE(s.writeRegister(0x4, 9));
    EXPECT_GT(network().journal().entries().front().sequence, last);
}

}  // namespace
