// The flip step of opening, over both link kinds: the register accesses in order for firmware
// that keeps the flip, firmware without it (writes ignored, reads 0) and a register whose reads
// fail, and the two flip fields each leaves.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/private/camera_rig.h"
#include "qorzelt_sim/flip_registers.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::CameraRig;

constexpr std::uint32_t kFlip = sim::kFlipRegister;
constexpr std::uint32_t kWidth = sim::kFlipWidthRegister;

// A two-station model whose stations share the nominal image width; the simulation's own
// description gives it (5535 bytes at the 300 dpi the stations start at), so 5535 % 8 = 7.
constexpr char kModel[] = "QOR-ZELT-960-10GM-AA";

// A journal entry cut down to the fields the tests compare. As failed defaults to false, only
// failing reads have to name it.
struct Access {
    int station;
    sim::Operation operation;
    std::uint32_t address;
    std::uint32_t value;
    bool failed = false;
    bool operator==(const Access&) const = default;
};

// Lets a failed comparison print readable accesses: the address in hex, then back to decimal for
// the value.
std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << "station " << a.station << ' ' << sim::toString(a.operation) << " 0x" << std::hex
              << a.address << " = " << std::dec << a.value << (a.failed ? " failed" : "");
}

// Keeps the journal's order, since the expected lists are compared as sequences and a swapped pair
// of writes must fail.
std::vector<Access> accesses(const CameraRig& rig) {
    std::vector<Access> out;
    for (const sim::JournalEntry& e : rig.journal()) {
        out.push_back({e.station, e.operation, e.address, e.value, e.failed});
    }
    return out;
}

Access read(int station, std::uint32_t address, std::uint32_t value, bool failed = false) {
    return {station, sim::Operation::Read, address, value, failed};
}
Access write(int station, std::uint32_t address, std::uint32_t value) {
    return {station, sim::Operation::Write, address, value};
}

struct FlipCase {
    std::string name;
    sim::FlipBehaviour behaviour;
    std::uint32_t initial;  // what the register holds before opening
    std::vector<Access> expected;
    std::int32_t flipEnabled;
    std::int32_t flipWritable;
};

// Expected traffic of initFlip() with two stations. Only station 1 is read; both stations then get
// the state, 1 or else 0, each followed by the width remainder 7. A state of 1 ends there and
// counts as writable. Otherwise station 1 is probed with a 1 and read back: reading 1 means
// writable and the 0 is restored, reading 0 means not writable and nothing more is written. With
// an initial 2 the writes are 0, 7, 0, 7, then probe 1, read 1, restore 0.
std::vector<FlipCase> flipCases() {
    const std::uint32_t w = 5535 % 8;
    return {
        {"flipped firmware is not probed", sim::FlipBehaviour::KeepsWrites, 1,
         {read(1, kFlip, 1), write(1, kFlip, 1), write(1, kWidth, w), write(2, kFlip, 1),
          write(2, kWidth, w)},
         1, 1},
        {"unflipped firmware that keeps the probe", sim::FlipBehaviour::KeepsWrites, 0,
         {read(1, kFlip, 0), write(1, kFlip, 0), write(1, kWidth, w), write(2, kFlip, 0),
          write(2, kWidth, w), write(1, kFlip, 1), read(1, kFlip, 1), write(1, kFlip, 0)},
         0, 1},
        {"a state other than 1 is no flip", sim::FlipBehaviour::KeepsWrites, 2,
         {read(1, kFlip, 2), write(1, kFlip, 0), write(1, kWidth, w), write(2, kFlip, 0),
          write(2, kWidth, w), write(1, kFlip, 1), read(1, kFlip, 1), write(1, kFlip, 0)},
         0, 1},
        {"firmware without the flip ignores writes", sim::FlipBehaviour::IgnoresWrites, 0,
         {read(1, kFlip, 0), write(1, kFlip, 0), write(1, kWidth, w), write(2, kFlip, 0),
          write(2, kWidth, w), write(1, kFlip, 1), read(1, kFlip, 0)},
         0, 0},
        {"failing reads count as 0 and as writable", sim::FlipBehaviour::ReadsFail, 1,
         {read(1, kFlip, 0, true), write(1, kFlip, 0), write(1, kWidth, w), write(2, kFlip, 0),
          write(2, kWidth, w), write(1, kFlip, 1), read(1, kFlip, 0, true), write(1, kFlip, 0)},
         0, 1},
    };
}

class Flip : public ::testing::TestWithParam<CameraRig::Link> {};

TEST_P(Flip, FindsTheStateAndWhetherTheRegisterTakesWrites) {
    for (const FlipCase& c : flipCases()) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so no register value or behaviour carries over from the case
        // before.
        CameraRig rig(GetParam(), kModel, 2);
        for (int p = 1; p <= 2; ++p) {
            // poke() leaves no journal entry, so the expected lists can start with the first read
            // of initFlip().
            rig.station(p).registers().poke(kFlip, c.initial);
            sim::setFlipBehaviour(rig.station(p), c.behaviour);
        }
        // 7 is neither of the valid results 0 and 1, so a field that initFlip() forgets to set
        // shows up as a mismatch.
        rig.camera().flipEnabled = 7;  // whatever an earlier opening left
        rig.camera().flipWritable = 7;

        rig.camera().initFlip();

        EXPECT_EQ(accesses(rig), c.expected);
        EXPECT_EQ(rig.camera().flipEnabled, c.flipEnabled);
        EXPECT_EQ(rig.camera().flipWritable, c.flipWritable);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, Flip,
                         ::testing::Values(CameraRig::Link::GigE, CameraRig::Link::CameraLink),
                         [](const auto& info) { return qorzelt::test::linkName(info.param); });

// C++ division truncates toward zero, so -9 % 8 is -1, which becomes 0xFFFFFFFF as an unsigned
// register value. For positive widths it is the plain remainder: 7441 = 930 x 8 + 1 gives 1.
TEST(FlipWidth, IsTheRemainderWithTheSignOfTheWidth) {
    struct Case {
        std::int32_t width;
        std::uint32_t written;
    };
    const Case cases[] = {{7441, 1}, {7440, 0}, {5535, 7}, {0, 0}, {-9, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        EXPECT_EQ(qorzelt::flipWidthRemainder(c.width), c.written) << c.width;
    }
}

// Both fields start at 1, so this also catches an initFlip() that resets them to 0 before it looks
// for stations.
TEST(FlipWithoutStations, DoesNothing) {
    QorZELTCamera_p camera(nullptr);
    camera.flipEnabled = 1;
    camera.flipWritable = 1;
    camera.initFlip();
    EXPECT_EQ(camera.flipEnabled, 1);
    EXPECT_EQ(camera.flipWritable, 1);
}

}  // namespace
