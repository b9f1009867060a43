// The sensor-stitch parameters read at opening: the order the registers are asked in (each
// per-sensor register cleared when unset, then read; the nine first-station registers once),
// the float words, the running word of failed reads, the log, and the cases that read nothing;
// and the dy refresh by mode.
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/segment_registers.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

using qorzelt_sim::Operation;
using Access = std::pair<Operation, std::uint32_t>;

// The array order is the order in which the reads of one sensor are expected. A block holds one
// word per sensor, so sensor s sits at block + 4 * s: block 0x01011010 ends with sensor 3 at
// 0x0101101C. 0x01011040 is missing here because that range belongs to the first-station registers
// below.
constexpr std::uint32_t kPerSensorBlocks[] = {0x01011010, 0x01011020, 0x01011030,
                                              0x01011050, 0x01011060, 0x01011070};
// These are asked for once, after all per-sensor registers of station 1, and in this order.
// Reordering the array changes what expectedAccesses() demands.
constexpr std::uint32_t kFirstStationRegisters[] = {0x01011040, 0x01011044, 0x01011048,
                                                    0x0101104C, 0x01011080, 0x01011084,
                                                    0x01011088, 0x0101108C, 0x01011090};

// The registers hold the bit pattern of a float, so the value is reinterpreted and not converted:
// 2.5f becomes 0x40200000, not 2.
std::uint32_t word(float value) { return std::bit_cast<std::uint32_t>(value); }

// A distinct float per station, block and sensor.
float seeded(int station, std::uint32_t block, int sensor) {
    // Station 1, block 0x01011010, sensor 0 gives 100 + 10 + 0 + 0.5 = 110.5; block 0x01011070,
    // sensor 3 gives 173.5. Halves of this size are exact in a float, so the tests can compare
    // with EXPECT_EQ, and a wrong value tells which register it came from.
    return static_cast<float>(station * 100 + static_cast<int>((block >> 4) & 0xF) * 10 + sensor) +
           0.5f;
}

// The first-station registers are filled on every station, also where init() is expected to leave
// them alone; the access list, not the value, shows that they were not asked for there.
void seedStitchRegisters(qorzelt_sim::Station& station) {
    for (const std::uint32_t block : kPerSensorBlocks) {
        for (int s = 0; s < 4; ++s) {
            station.registers().poke(block + 4 * static_cast<std::uint32_t>(s),
                                     word(seeded(station.position(), block, s)));
        }
    }
    for (const std::uint32_t address : kFirstStationRegisters) {
        // The low address byte becomes the value, so 0x01011040 reads back as 64.0 and 0x01011084
        // as 132.0. The nine low bytes differ, which makes a mixed-up register visible.
        station.registers().poke(address, word(static_cast<float>(address & 0xFF)));
    }
}

class SensorStitchInit : public SimCameraTest {
protected:
    // Opens a device of the model, then seeds its stitch registers and clears the journal, so
    // that a second init is observed alone.
    void openModel(const std::string& model, int stations) {
        qorzelt_sim::DeviceConfig config;
        config.model = model;
        config.stations = stations;
        device_ = &openDevice(config);
        // Seeding comes after the opening, so what the opening read is not these values. A test
        // has to call init() itself before it looks at the parameters.
        for (int p = 1; p <= stations; ++p) seedStitchRegisters(device_->station(p));
        network().journal().clear();
    }
    qor_zelt_Sensor_Stitch& stitch() { return *cameraPrivate().sensorStitch; }
    // Keeps the journal order within one station but drops the order between stations, so
    // comparing these lists does not show which station was read first.
    std::vector<Access> accesses(int station) {
        std::vector<Access> list;
        for (const auto& e : journal()) {
            if (e.station == station) list.emplace_back(e.operation, e.address);
        }
        return list;
    }

    qorzelt_sim::Device* device_ = nullptr;
};

// Station by station and sensor by sensor, the six per-sensor registers, each read once to see
// whether it is unset and once for its value; then the first station's nine.
std::vector<Access> expectedAccesses(bool first) {
    std::vector<Access> list;
    // The sensor is the outer loop and the block the inner one: all six registers of sensor 0 come
    // before any of sensor 1. That makes 4 * 6 * 2 = 48 reads for a station, and 57 with the first
    // station's nine.
    for (std::uint32_t s = 0; s < 4; ++s) {
        for (const std::uint32_t block : kPerSensorBlocks) {
            list.emplace_back(Operation::Read, block + 4 * s);
            list.emplace_back(Operation::Read, block + 4 * s);
        }
    }
    if (first) {
        for (const std::uint32_t address : kFirstStationRegisters) {
            list.emplace_back(Operation::Read, address);
        }
    }
    return list;
}

TEST_F(SensorStitchInit, OneStationReadsItsFourSensorsInOrderAndLogsBothSets) {
    openModel("QOR-VRD-125-10GM-18L", 1);
    // Switched off first, so that the later check proves init() switches it on and does not merely
    // find it on.
    stitch().stitchEnabled = false;
    // Created after openModel(), so that the twelve lines counted below are those of this init()
    // alone.
    LogCapture log;
    stitch().init();
    EXPECT_EQ(accesses(1), expectedAccesses(true));
    EXPECT_TRUE(stitch().stitchEnabled);

    const SensorStitchParam& set = stitch().param1800;
    ASSERT_EQ(set.dx.size(), 4u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(set.dx[s], seeded(1, 0x01011010, s));
        EXPECT_EQ(set.dy[s], seeded(1, 0x01011020, s));
        EXPECT_EQ(stitch().param900.shear[s], seeded(1, 0x01011070, s));
    }
    EXPECT_EQ(set.scalingX, static_cast<float>(0x40));
    EXPECT_EQ(set.scalingNewY, static_cast<float>(0x48));
    // Every seeded register holds a nonzero float of 64.0 or more, so the 1 here and in stitchMode
    // below is a flag made from a nonzero word, not the register's value.
    EXPECT_EQ(set.isEnable, 1);
    EXPECT_EQ(stitch().param900.scalingY, static_cast<float>(0x84));
    EXPECT_EQ(stitch().stitchMode, 1);
    // Right after init() the working sets equal the sets just read. The stitching takes its values
    // from the working sets.
    EXPECT_EQ(stitch().workParam1800, stitch().param1800);
    EXPECT_EQ(stitch().workParam900, stitch().param900);

    std::vector<std::string> messages;
    for (const auto& line : log.newLines()) messages.push_back(line.message);
    // Two sets of six lines each: a title, four sensor lines and one line of scalings. The 900 set
    // therefore starts at index 6, and its sensor 3 is at 6 + 1 + 3 = 10.
    ASSERT_EQ(messages.size(), 12u);
    EXPECT_EQ(messages[0], "1800:");
    EXPECT_EQ(messages[1], "0-> dx:110.5,dy:120.5,shear:130.5");
    EXPECT_EQ(messages[5], "scalingX:64, scalingY:68, scalingNewY:72, isEnable:1");
    EXPECT_EQ(messages[6], "900:");
    EXPECT_EQ(messages[10], "3-> dx:153.5,dy:163.5,shear:173.5");
}

TEST_F(SensorStitchInit, TwoStationsFillEntriesFirstStationFirst) {
    openModel("QOR-VRD-355-10GM-9L", 2);
    stitch().init();
    EXPECT_EQ(accesses(1), expectedAccesses(true));
    EXPECT_EQ(accesses(2), expectedAccesses(false));
    // Four entries per station: sensor s of station p lands at (p - 1) * 4 + s, so sensor 0 of
    // station 2 is entry 4.
    ASSERT_EQ(stitch().param900.dx.size(), 8u);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(stitch().param900.dx[s], seeded(1, 0x01011050, s));
        EXPECT_EQ(stitch().param900.dx[4 + s], seeded(2, 0x01011050, s));
    }
}

TEST_F(SensorStitchInit, UnsetPerSensorRegistersAreClearedButScalingsAreNot) {
    openModel("QOR-VRD-125-10GM-18L", 1);
    qorzelt_sim::RegisterFile& registers = device_->station(1).registers();
    // 0x01011024 is block 0x01011020 plus 4, the dy of sensor 1. The next two addresses are
    // first-station registers, which are read without the check for an unset word.
    registers.poke(0x01011024, qorzelt_sim::kStitchUnsetWord);
    registers.poke(0x01011044, qorzelt_sim::kStitchUnsetWord);
    registers.poke(0x0101104C, qorzelt_sim::kStitchUnsetWord);
    stitch().init();
    EXPECT_EQ(registers.peek(0x01011024), 0u);
    EXPECT_EQ(stitch().param1800.dy[1], 0.0f);
    EXPECT_EQ(registers.peek(0x01011044), qorzelt_sim::kStitchUnsetWord);
    // Compared as bits because a float with all bits set is a NaN, and a NaN is unequal even to
    // itself; EXPECT_EQ on the floats would fail.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(stitch().param1800.scalingY), 0xFFFFFFFFu);
    EXPECT_EQ(stitch().param1800.isEnable, 1);
    std::vector<Access> writes;
    for (const auto& e : journal()) {
        if (e.operation == Operation::Write) writes.emplace_back(e.operation, e.address);
    }
    // The whole list is compared, so a write to any other register, such as the two unset
    // first-station ones, fails the test.
    EXPECT_EQ(writes, (std::vector<Access>{{Operation::Write, 0x01011024}}));
}

TEST_F(SensorStitchInit, FailedReadsTakeTheLastWordRead) {
    openModel("QOR-VRD-125-10GM-18L", 1);
    qorzelt_sim::RegisterFile& registers = device_->station(1).registers();
    for (std::uint32_t a = qorzelt_sim::kStitchFirstRegister; a <= qorzelt_sim::kStitchLastRegister;
         a += 4) {
        registers.failReads(a, qorzelt_sim::RegisterFile::kAlways);
    }
    stitch().init();
    // No read has succeeded yet, so the running word is still 0. The seeded values must not show
    // up anywhere, and both flags come out as 0.
    for (const float v : stitch().param1800.dx) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(stitch().param900.scalingNewY, 0.0f);
    EXPECT_EQ(stitch().param1800.isEnable, 0);
    EXPECT_EQ(stitch().stitchMode, 0);

    // The first register answers, every other fails: its word everywhere after it.
    registers.clearFaults();
    // Starts one register further than the loop above, which leaves 0x01011010 readable. The
    // earlier faults had to be cleared first, since they covered that register too.
    for (std::uint32_t a = qorzelt_sim::kStitchFirstRegister + 4;
         a <= qorzelt_sim::kStitchLastRegister; a += 4) {
        registers.failReads(a, qorzelt_sim::RegisterFile::kAlways);
    }
    registers.poke(0x01011010, word(2.5f));
    stitch().init();
    // The one good word travels through every failed read after it, across both sets. Its bits are
    // nonzero, so the flags taken from it become 1.
    for (const float v : stitch().param900.shear) EXPECT_EQ(v, 2.5f);
    EXPECT_EQ(stitch().param1800.scalingX, 2.5f);
    EXPECT_EQ(stitch().param900.isEnable, 1);
    EXPECT_EQ(stitch().stitchMode, 1);
}

TEST_F(SensorStitchInit, FlipStateFollowsTheCameraOnlyWhenTheFlipIsWritable) {
    openModel("QOR-VRD-125-10GM-18L", 1);
    QorZELTCamera_p& camera = cameraPrivate();
    camera.flipWritable = 1;
    camera.flipEnabled = 1;
    stitch().init();
    EXPECT_EQ(stitch().flipState, 1);
    // Both fields drop to 0 together. A state copied regardless of flipWritable would become 0,
    // while the expected 1 is the one kept from the first init().
    camera.flipWritable = 0;
    camera.flipEnabled = 0;
    stitch().init();
    EXPECT_EQ(stitch().flipState, 1);
}

// Stations without a link: nothing may be read.
class SensorStitchOffline : public ::testing::Test {
protected:
    // These tests open no device, so the logger is set up here, once for the whole suite, before a
    // LogCapture is used.
    static void SetUpTestSuite() { QorZELT_SDK::QorZELTLogger::init("HANDLE1"); }
    void addStation(std::int32_t type) {
        auto op = std::make_unique<Operator>(camera);
        // The size is taken before the push_back, so the first station added gets number 1, the
        // second 2.
        op->m_station = static_cast<std::int32_t>(camera.stations.size()) + 1;
        op->m_deviceType = type;
        camera.stations.push_back(std::move(op));
    }
    QorZELTCamera_p camera{nullptr};
};

TEST_F(SensorStitchOffline, StationCountOtherThanThePortsReadsNothingButSwitchesOn) {
    addStation(0x2001143);  // two ports, one station
    qor_zelt_Sensor_Stitch& stitch = *camera.sensorStitch;
    // A marker that init() must leave in place. An attempt to read would have replaced or resized
    // the vector.
    stitch.param1800.dx = {7.0f};
    stitch.stitchEnabled = false;
    LogCapture log;
    stitch.init();
    EXPECT_TRUE(stitch.stitchEnabled);
    EXPECT_EQ(stitch.param1800.dx, std::vector<float>{7.0f});
    EXPECT_TRUE(log.newLines().empty());
}

// Differs from the case above in the switch: here init() leaves stitchEnabled off, there it turns
// it on although nothing is read.
TEST_F(SensorStitchOffline, OtherDeviceTypesKeepEverything) {
    addStation(0x11111);
    qor_zelt_Sensor_Stitch& stitch = *camera.sensorStitch;
    stitch.stitchEnabled = false;
    LogCapture log;
    stitch.init();
    EXPECT_FALSE(stitch.stitchEnabled);
    EXPECT_TRUE(log.newLines().empty());
}

TEST_F(SensorStitchOffline, RefreshCopiesDyOnlyInModesZeroAndOne) {
    qor_zelt_Sensor_Stitch& stitch = *camera.sensorStitch;
    for (const int mode : {0, 1, 2}) {
        // All inputs and working sets are set anew in each round, so that a copy made in mode 0 or
        // 1 cannot be mistaken for one made in mode 2.
        stitch.param1800.dy = {1.0f, 2.0f};
        stitch.param900.dy = {3.0f};
        stitch.param1800.dx = {9.0f};
        stitch.workParam1800 = {};
        stitch.workParam900 = {};
        stitch.refresh_dy(mode);
        const bool copies = mode != 2;
        EXPECT_EQ(stitch.workParam1800.dy, copies ? stitch.param1800.dy : std::vector<float>{})
            << "mode " << mode;
        EXPECT_EQ(stitch.workParam900.dy, copies ? stitch.param900.dy : std::vector<float>{});
        // param1800.dx holds 9.0 here, so an empty working dx shows that the refresh copies dy
        // alone and not the whole set.
        EXPECT_TRUE(stitch.workParam1800.dx.empty());
    }
}

}  // namespace
}  // namespace qorzelt::test
