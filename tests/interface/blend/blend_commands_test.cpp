// The 36 blend-trigger commands of the camera on a simulated three-station device: each setter
// reaches its registers of its channel on the last station only, each getter reads them from
// there, and the refusals come in their order (no stations, no blend trigger, a value out of
// range).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/blend_roi_registers.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;

// Replays two tables of blend-trigger commands against a simulated camera. setterCases and
// getterCases build the same cases for both channels, and each case holds a call together with the
// registers it should write or read. The tests run the tables on an open device, on one without
// the blend trigger and on a camera that was never opened, so a new case is checked in all three
// states. What reached the device is judged by the network's journal, which has to be cleared
// after opening or seeding. Stations count from 1, so kStations is also the number of the last
// one.
constexpr int kStations = 3;

// The two channels have the same layout, 0x100 apart. Offset 0x2C is 0x01020E2C on channel 0 and
// 0x01020F2C on channel 1.
std::uint32_t reg(int channel, std::uint32_t offset) {
    return 0x01020E00u + 0x100u * static_cast<std::uint32_t>(channel) + offset;
}

using Call = std::function<QOR_Result(QorZELTCamera&)>;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The writes are the full list that is expected, so a case also fails on an extra write or a
// changed order.
struct SetterCase {
    std::string name;
    Call call;
    Writes writes;  // on the last station, in order
};

std::vector<SetterCase> setterCases() {
    std::vector<SetterCase> out;
    for (int ch = 0; ch < 2; ++ch) {
        // The lambdas capture this by value, because they run long after the loop that built them
        // has ended.
        const bool a = ch == 0;
        const std::string acq = a ? "Acq" : "Acq2";
        out.push_back({acq + "Enable", [a](QorZELTCamera& c) {
                           return a ? c.QorZELT_Set_Acq_Blend_Enable(QorZELT_Func_Enable, 0)
                                    : c.QorZELT_Set_Acq2_Blend_Enable(QorZELT_Func_Enable, 0);
                       },
                       {{reg(ch, 0x00), 1}}});
        out.push_back({acq + "StartSource", [a](QorZELTCamera& c) {
                           const auto v = QOR_BLEND_START_SOURCE_1;
                           return a ? c.QorZELT_Set_Acq_BlendStart_TrigSource(v, 0)
                                    : c.QorZELT_Set_Acq2_BlendStart_TrigSource(v, 0);
                       },
                       {{reg(ch, 0x04), 1}}});
        out.push_back({acq + "EndSourceFour", [a](QorZELTCamera& c) {
                           // The source goes into the register as its own number, here 4, the
                           // highest end source that the tables use.
                           const auto v = QOR_BLEND_END_SOURCE_4;
                           return a ? c.QorZELT_Set_Acq_BlendEnd_TrigSource(v, 0)
                                    : c.QorZELT_Set_Acq2_BlendEnd_TrigSource(v, 0);
                       },
                       {{reg(ch, 0x14), 4}}});
        out.push_back({acq + "StartIoModeTwo", [a](QorZELTCamera& c) {
                           // One IO mode is spread over three registers, written in ascending
                           // order: start mode 2 becomes 2, 2, 0.
                           const auto v = QOR_BLEND_IO_MODE_2;
                           return a ? c.QorZELT_Set_Acq_BlendStart_IOMode(v, 0)
                                    : c.QorZELT_Set_Acq2_BlendStart_IOMode(v, 0);
                       },
                       {{reg(ch, 0x08), 2}, {reg(ch, 0x0C), 2}, {reg(ch, 0x10), 0}}});
        out.push_back({acq + "EndIoModeOne", [a](QorZELTCamera& c) {
                           // The end mode uses the same three-part code 0x10 further on, at 0x18,
                           // 0x1C and 0x20. Mode 1 becomes 1, 0, 1.
                           const auto v = QOR_BLEND_IO_MODE_1;
                           return a ? c.QorZELT_Set_Acq_BlendEnd_IOMode(v, 0)
                                    : c.QorZELT_Set_Acq2_BlendEnd_IOMode(v, 0);
                       },
                       {{reg(ch, 0x18), 1}, {reg(ch, 0x1C), 0}, {reg(ch, 0x20), 1}}});
        out.push_back({acq + "EncoderWidth", [a](QorZELTCamera& c) {
                           return a ? c.QorZELT_Set_Acq_BlendEnd_EncoderWidth(1234, 0)
                                    : c.QorZELT_Set_Acq2_BlendEnd_EncoderWidth(1234, 0);
                       },
                       {{reg(ch, 0x24), 1234}}});
        out.push_back({acq + "TriggerNum", [a](QorZELTCamera& c) {
                           return a ? c.QorZELT_Set_Acq_BlendEnd_TriggerNum(56, 0)
                                    : c.QorZELT_Set_Acq2_BlendEnd_TriggerNum(56, 0);
                       },
                       {{reg(ch, 0x28), 56}}});
        out.push_back({acq + "TimerOneMillisecond", [a](QorZELTCamera& c) {
                           // The register counts in steps of 5 ns, so 1.0 ms is written as 200000.
                           return a ? c.QorZELT_Set_Acq_BlendEnd_TimerMS(1.0F, 0)
                                    : c.QorZELT_Set_Acq2_BlendEnd_TimerMS(1.0F, 0);
                       },
                       {{reg(ch, 0x2C), 200000}}});
        // The end source reads 0 (manual end): the manual start stays 1.
        out.push_back({acq + "ManualStart", [a](QorZELTCamera& c) {
                           // Both manual commands share register 0x30: the start writes 1 to it
                           // and the end writes 0.
                           return a ? c.QorZELT_Set_Acq_BlendStart_ManualStart(0)
                                    : c.QorZELT_Set_Acq2_BlendStart_ManualStart(0);
                       },
                       {{reg(ch, 0x30), 1}}});
        // The start source reads 0: only the 0.
        out.push_back({acq + "ManualEnd", [a](QorZELTCamera& c) {
                           return a ? c.QorZELT_Set_Acq_BlendEnd_ManualEnd(0)
                                    : c.QorZELT_Set_Acq2_BlendEnd_ManualEnd(0);
                       },
                       {{reg(ch, 0x30), 0}}});
    }
    return out;
}

// Every output, whether an enum, an integer or a float, is turned into a double, so that one loop
// can compare them all. A double holds each 32-bit integer exactly.
struct GetterCase {
    std::string name;
    Writes seeds;                                // on the last station
    std::function<QOR_Result(QorZELTCamera&, double&)> call;  // the output as a number
    double value;
};

std::vector<GetterCase> getterCases() {
    std::vector<GetterCase> out;
    for (int ch = 0; ch < 2; ++ch) {
        const bool a = ch == 0;
        const std::string acq = a ? "Acq" : "Acq2";
        out.push_back({acq + "Enable", {{reg(ch, 0x00), 1}}, [a](QorZELTCamera& c, double& v) {
                           // Starts at zero, so a getter that wrote nothing could not pass for the
                           // expected 1.
                           QorZELT_FuncEnable e{};
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_Blend_Enable(&e, 0)
                                                  : c.QorZELT_Get_Acq2_Blend_Enable(&e, 0);
                           v = e;
                           return r;
                       },
                       1});
        out.push_back({acq + "StartSource", {{reg(ch, 0x04), 1}}, [a](QorZELTCamera& c, double& v) {
                           QorZELT_BlendTriggerStartSource s{};
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_BlendStart_TrigSource(&s, 0)
                                                  : c.QorZELT_Get_Acq2_BlendStart_TrigSource(&s, 0);
                           v = s;
                           return r;
                       },
                       1});
        // Seeded with 3 where the setter case writes 4, so the two tables together cover two of
        // the end sources.
        out.push_back({acq + "EndSource", {{reg(ch, 0x14), 3}}, [a](QorZELTCamera& c, double& v) {
                           QorZELT_BlendTriggerEndSource s{};
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_BlendEnd_TrigSource(&s, 0)
                                                  : c.QorZELT_Get_Acq2_BlendEnd_TrigSource(&s, 0);
                           v = s;
                           return r;
                       },
                       3});
        // The reverse of the setter's code: the three registers 2, 0, 2 are read together and give
        // mode 3. No single register holds that number.
        out.push_back({acq + "StartIoMode",
                       {{reg(ch, 0x08), 2}, {reg(ch, 0x0C), 0}, {reg(ch, 0x10), 2}},
                       [a](QorZELTCamera& c, double& v) {
                           QorZELT_BlendTriggerIOMode m{};
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_BlendStart_IOMode(&m, 0)
                                                  : c.QorZELT_Get_Acq2_BlendStart_IOMode(&m, 0);
                           v = m;
                           return r;
                       },
                       3});
        // 1, 1, 0 is the code for mode 0. With the setter cases and the start mode above, each of
        // the four codes appears once.
        out.push_back({acq + "EndIoMode",
                       {{reg(ch, 0x18), 1}, {reg(ch, 0x1C), 1}, {reg(ch, 0x20), 0}},
                       [a](QorZELTCamera& c, double& v) {
                           QorZELT_BlendTriggerIOMode m{};
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_BlendEnd_IOMode(&m, 0)
                                                  : c.QorZELT_Get_Acq2_BlendEnd_IOMode(&m, 0);
                           v = m;
                           return r;
                       },
                       0});
        out.push_back({acq + "EncoderWidth", {{reg(ch, 0x24), 777}}, [a](QorZELTCamera& c, double& v) {
                           std::uint32_t w = 0;
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_BlendEnd_EncoderWidth(&w, 0)
                                                  : c.QorZELT_Get_Acq2_BlendEnd_EncoderWidth(&w, 0);
                           v = w;
                           return r;
                       },
                       777});
        out.push_back({acq + "TriggerNum", {{reg(ch, 0x28), 99}}, [a](QorZELTCamera& c, double& v) {
                           std::uint32_t n = 0;
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_BlendEnd_TriggerNum(&n, 0)
                                                  : c.QorZELT_Get_Acq2_BlendEnd_TriggerNum(&n, 0);
                           v = n;
                           return r;
                       },
                       99});
        // 400000 steps of 5 ns are 2 ms. A float holds 2.0 exactly, so the test can compare
        // without a tolerance.
        out.push_back({acq + "Timer", {{reg(ch, 0x2C), 400000}}, [a](QorZELTCamera& c, double& v) {
                           float ms = 0.0F;
                           const QOR_Result r = a ? c.QorZELT_Get_Acq_BlendEnd_TimerMS(&ms, 0)
                                                  : c.QorZELT_Get_Acq2_BlendEnd_TimerMS(&ms, 0);
                           v = ms;
                           return r;
                       },
                       2.0});
    }
    return out;
}

// Opens nothing by itself: each test calls open when it needs a device, which lets one test run on
// a camera without stations.
class BlendCommands : public SimCameraTest {
protected:
    // The probe behaviour is applied to each station through the callback given to openDevice.
    // With KeepsWrites the commands work; with StaysZero the camera ends up with
    // mixTrigger->supported false.
    void open(sim::BlendProbeBehaviour probe = sim::BlendProbeBehaviour::KeepsWrites) {
        sim::DeviceConfig config;
        config.model = "QOR-ZELT-1380-10GM-AA";
        config.stations = kStations;
        device_ = &openDevice(config, [&](sim::Station& s) { sim::setBlendProbeBehaviour(s, probe); });
    }
    // Only points at the device that openDevice returns and owns nothing. It is null until open
    // has run.
    sim::Device* device_ = nullptr;
};

TEST_F(BlendCommands, EachSetterWritesItsChannelOnTheLastStationOnly) {
    // A fatal failure inside open would only leave open itself. This macro ends the test as well,
    // before device_ is used.
    ASSERT_NO_FATAL_FAILURE(open());
    for (const SetterCase& c : setterCases()) {
        // Each case from blocks of zeros: a source set by an earlier case would change what
        // the manual start and end write.
        for (std::uint32_t offset = 0; offset <= 0x30; offset += 4) {
            // Offsets 0x00 to 0x30 are 13 registers, cleared on both channels and only on the last
            // station, the one that the commands use.
            for (int ch = 0; ch < 2; ++ch) device_->station(kStations).registers().poke(reg(ch, offset), 0);
        }
        // Cleared after the pokes and right before the call, so the journal holds what this one
        // command did.
        network().journal().clear();
        EXPECT_EQ(c.call(camera()), QOR_SUCCESS) << c.name;
        Writes writes;
        for (const auto& e : journal()) {
            // Reads are passed over, as a command may look at registers before it writes; the
            // manual start and end depend on the source registers.
            if (e.operation != sim::Operation::Write) continue;
            EXPECT_EQ(e.station, kStations) << c.name;
            writes.emplace_back(e.address, e.value);
        }
        // Compares addresses, values and order at once, so a write to the other channel shows up
        // as well.
        EXPECT_EQ(writes, c.writes) << c.name;
    }
}

TEST_F(BlendCommands, EachGetterReadsItsChannelFromTheLastStation) {
    ASSERT_NO_FATAL_FAILURE(open());
    for (const GetterCase& c : getterCases()) {
        for (const auto& [address, value] : c.seeds) {
            // Other values on the other stations: only the last one's may show.
            for (int p = 1; p < kStations; ++p) device_->station(p).registers().poke(address, 0);
            // The seeds are poked straight into the registers, so the getters are tested without
            // relying on the setters.
            device_->station(kStations).registers().poke(address, value);
        }
        // No case expects -1, so an output that was never filled in is noticed.
        double got = -1;
        EXPECT_EQ(c.call(camera(), got), QOR_SUCCESS) << c.name;
        EXPECT_EQ(got, c.value) << c.name;
    }
}

TEST_F(BlendCommands, RefusalsInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Drops what opening the device has logged, since the loop further down accepts no write at
    // all.
    network().journal().clear();
    // Each of these three is one above the highest number in the tables: end source 4, start
    // source 1 and IO mode 3.
    const auto five = static_cast<QorZELT_BlendTriggerEndSource>(5);
    const auto two = static_cast<QorZELT_BlendTriggerStartSource>(2);
    const auto four = static_cast<QorZELT_BlendTriggerIOMode>(4);
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendEnd_TrigSource(five, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendStart_TrigSource(two, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendStart_IOMode(four, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Set_Acq2_BlendEnd_IOMode(four, 0), QOR_INVALID_ARGUMENT);
    // A null output gives the same result as a value out of range.
    EXPECT_EQ(camera().QorZELT_Get_Acq_BlendStart_IOMode(nullptr, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Get_Acq2_Blend_Enable(nullptr, 0), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendEnd_TimerMS(-1.0F, 0), QOR_INVALID_ARGUMENT);
    // The refusals must come before the first write, so that a rejected value never leaves a
    // half-written IO mode of three registers.
    for (const auto& e : journal()) EXPECT_NE(e.operation, sim::Operation::Write);

    // Registers that hold none of the four codes: 64, the output untouched.
    device_->station(kStations).registers().poke(reg(0, 0x08), 3);
    device_->station(kStations).registers().poke(reg(0, 0x0C), 0);
    device_->station(kStations).registers().poke(reg(0, 0x10), 0);
    // Set to a real mode first, so the check after the call can show that the failed getter did
    // not overwrite it.
    auto mode = QOR_BLEND_IO_MODE_2;
    EXPECT_EQ(camera().QorZELT_Get_Acq_BlendStart_IOMode(&mode, 0), QOR_BLEND_IO_MODE_UNKNOWN);
    EXPECT_EQ(mode, QOR_BLEND_IO_MODE_2);

    // A failed write is the register's 61.
    device_->station(kStations).registers().failWrites(reg(1, 0x24));
    // The value 1 is valid here, so the result can only come from the refused write at 0x01020F24.
    EXPECT_EQ(camera().QorZELT_Set_Acq2_BlendEnd_EncoderWidth(1, 0), QOR_WRITE_FAILED);
}

TEST_F(BlendCommands, WithoutTheBlendTriggerEveryMethodGives56) {
    ASSERT_NO_FATAL_FAILURE(open(sim::BlendProbeBehaviour::StaysZero));
    // Confirms that the probe really turned the function off; otherwise the results below would
    // test something else.
    ASSERT_FALSE(cameraPrivate().mixTrigger->supported);
    network().journal().clear();
    for (const SetterCase& c : setterCases()) EXPECT_EQ(c.call(camera()), QOR_FUNCTION_UNSUPPORTED) << c.name;
    for (const GetterCase& c : getterCases()) {
        double v = 0;
        EXPECT_EQ(c.call(camera(), v), QOR_FUNCTION_UNSUPPORTED) << c.name;
    }
    // Also for values out of range: the function's absence comes first.
    const auto four = static_cast<QorZELT_BlendTriggerIOMode>(4);
    // The same call gives QOR_INVALID_ARGUMENT in RefusalsInTheirOrder, where the blend trigger is
    // present.
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendStart_IOMode(four, 0), QOR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendEnd_TrigSource(static_cast<QorZELT_BlendTriggerEndSource>(5), 0),
              QOR_FUNCTION_UNSUPPORTED);
    // Not even a read was sent: the camera answers from what it learned while opening, without
    // asking a station again.
    EXPECT_TRUE(journal().empty());
}

TEST_F(BlendCommands, WithoutStationsEveryMethodGives26) {
    // open is not called in this test, so the camera has no stations and device_ stays null.
    for (const SetterCase& c : setterCases()) EXPECT_EQ(c.call(camera()), QOR_NOT_OPEN) << c.name;
    for (const GetterCase& c : getterCases()) {
        double v = 0;
        EXPECT_EQ(c.call(camera(), v), QOR_NOT_OPEN) << c.name;
    }
    // Missing stations come before everything else: mode 4 is out of range, yet the result is
    // QOR_NOT_OPEN.
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendStart_IOMode(static_cast<QorZELT_BlendTriggerIOMode>(4), 0),
              QOR_NOT_OPEN);
}

TEST_F(BlendCommands, WorkWhileAcquiring) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    // Set and read back between start and stop, to show that a running acquisition refuses neither
    // direction and that the new value is already in place.
    EXPECT_EQ(camera().QorZELT_Set_Acq_BlendEnd_TriggerNum(5, 0), QOR_SUCCESS);
    std::uint32_t n = 0;
    EXPECT_EQ(camera().QorZELT_Get_Acq_BlendEnd_TriggerNum(&n, 0), QOR_SUCCESS);
    EXPECT_EQ(n, 5u);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

}  // namespace
}  // namespace qorzelt::test
