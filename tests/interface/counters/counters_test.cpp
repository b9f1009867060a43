// Counters, temperatures, the clock and the test register of a simulated device, through the
// camera class: which register of which station each getter reads, what it makes of the value,
// and what an output holds after a failure.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/catalogue.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/diagnostic_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/sim/three_station_camera.h"

namespace qorzelt::test {
namespace {

constexpr std::uint32_t kTimeout = 100;
constexpr std::uint32_t kTestRegister = 0x01000020;
constexpr std::uint32_t kFpgaTemperature = 0x01000030;
constexpr std::uint32_t kDeviceTemperature = 0x01060000;

using OneWordGetter = QOR_Result (QorZELTCamera::*)(std::uint64_t, std::uint32_t&, std::uint32_t);
using FourWordGetter = QOR_Result (QorZELTCamera::*)(std::uint64_t, std::vector<std::uint32_t>&,
                                                     std::uint32_t);

// One row of the table the register test loops over. The getters share one signature, so a member
// pointer picks the method, and the name only labels a failure.
struct OneWordCounter {
    const char* name;
    OneWordGetter get;
    std::uint32_t address;
};
// Like the one-word row, but the getter fills a vector from four consecutive words at base, base +
// 4, base + 8 and base + 12.
struct FourWordCounter {
    const char* name;
    FourWordGetter get;
    std::uint32_t base;
};

// Addresses are spelled out as literals here, so the test compares the camera with this table and
// not with a constant it may share.
const OneWordCounter kOneWord[] = {
    {"Trigger", &QorZELTCamera::QorZELT_Get_ImgCntr_Trigger, 0x010F0100},
    {"Trigger_Limit", &QorZELTCamera::QorZELT_Get_ImgCntr_Trigger_Limit, 0x010F0104},
    {"8p_Frame", &QorZELTCamera::QorZELT_Get_ImgCntr_8p_Frame, 0x010F0300},
    {"Ir_Frame", &QorZELTCamera::QorZELT_Get_ImgCntr_Ir_Frame, 0x010F0400},
    {"Fake_Frame", &QorZELTCamera::QorZELT_Get_ImgCntr_Fake_Frame, 0x010F0500},
    {"Iport_Frame", &QorZELTCamera::QorZELT_Get_ImgCntr_Iport_Frame, 0x010F0504},
};
// The bases lie 16 bytes apart, exactly the room of four words. Sensor_Data ends at 0x010F020C and
// Sensor_Frame begins at 0x010F0210, so a getter reading a fifth word would run into its
// neighbour.
const FourWordCounter kFourWord[] = {
    {"Sensor_Data", &QorZELTCamera::QorZELT_Get_ImgCntr_Sensor_Data, 0x010F0200},
    {"Sensor_Frame", &QorZELTCamera::QorZELT_Get_ImgCntr_Sensor_Frame, 0x010F0210},
    {"Data_Cap", &QorZELTCamera::QorZELT_Get_ImgCntr_Data_Cap, 0x010F0220},
    {"Insert", &QorZELTCamera::QorZELT_Get_ImgCntr_Insert, 0x010F0230},
    {"Cache", &QorZELTCamera::QorZELT_Get_ImgCntr_Cache, 0x010F0240},
    {"Br_Frame", &QorZELTCamera::QorZELT_Get_ImgCntr_Br_Frame, 0x010F0250},
    {"Ip_Frame", &QorZELTCamera::QorZELT_Get_ImgCntr_Ip_Frame, 0x010F0260},
};

// A value no other register of any station holds.
std::uint32_t distinct(int position, std::uint32_t address) {
    // The station goes into the top four bits, which the addresses used here leave at zero.
    // Station 1 with 0x010F0100 gives 0x11AA0100, and station 2 gives 0x21AA0100 for the same
    // register.
    return (static_cast<std::uint32_t>(position) << 28) ^ address ^ 0x00A50000;
}

class CountersTest : public ThreeStationCamera {
protected:
    // Positions count from 1, as in the camera's getters, whereas the camera's own stations vector
    // is indexed from 0.
    qorzelt_sim::Station& station(int position) { return device_->station(position); }
    // Reads and writes of one address, in order, as (station, operation).
    std::vector<std::pair<int, qorzelt_sim::Operation>> accessesOf(std::uint32_t address) {
        // Failed accesses are kept too, because only the address is compared. The test of a
        // failing clear relies on that to see the write station 2 refused.
        std::vector<std::pair<int, qorzelt_sim::Operation>> out;
        for (const auto& e : journal()) {
            if (e.address == address) out.emplace_back(e.station, e.operation);
        }
        return out;
    }
};

// All stations are filled before the first getter runs. A getter that went to the wrong station or
// the wrong word would then read a valid but different number, not a zero that might pass
// unnoticed.
TEST_F(CountersTest, EachImageCounterGetterReadsItsRegisterOfTheNamedStation) {
    for (int p = 1; p <= kStations; ++p) {
        for (const auto& c : kOneWord) registers(p).poke(c.address, distinct(p, c.address));
        for (const auto& c : kFourWord) {
            for (std::uint32_t i = 0; i < 4; ++i) {
                registers(p).poke(c.base + 4 * i, distinct(p, c.base + 4 * i));
            }
        }
    }
    for (int p = 1; p <= kStations; ++p) {
        for (const auto& c : kOneWord) {
            SCOPED_TRACE(std::string(c.name) + " station " + std::to_string(p));
            std::uint32_t value = 0;
            // The inner parentheses are required: a function call binds tighter than the member
            // pointer operator.
            EXPECT_EQ((camera().*c.get)(p, value, kTimeout), QOR_SUCCESS);
            EXPECT_EQ(value, distinct(p, c.address));
        }
        for (const auto& c : kFourWord) {
            SCOPED_TRACE(std::string(c.name) + " station " + std::to_string(p));
            // Starts empty, so the getter itself has to give the vector its four elements.
            std::vector<std::uint32_t> values;
            EXPECT_EQ((camera().*c.get)(p, values, kTimeout), QOR_SUCCESS);
            const std::vector<std::uint32_t> expected = {
                distinct(p, c.base), distinct(p, c.base + 4), distinct(p, c.base + 8),
                distinct(p, c.base + 12)};
            EXPECT_EQ(values, expected);
        }
    }
    // Checked once after both loops: successful counter reads are expected to add nothing to the
    // log.
    EXPECT_TRUE(log_.newLines().empty());
}

TEST_F(CountersTest, StationNumberOutsideTheListIsRefusedUntouched) {
    // The values just below and just above the valid range, and the largest 64-bit number, which
    // would become -1 if it were narrowed to a signed type before the range check.
    for (const std::uint64_t number :
         {std::uint64_t{0}, std::uint64_t{kStations + 1}, std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(number);
        // Each output starts with a recognisable value, so the checks below can tell an untouched
        // output from one that was cleared on refusal.
        std::uint32_t value = 7;
        std::vector<std::uint32_t> values = {7};
        float celsius = 7.0F;
        std::uint64_t ticks = 7;
        char text[32] = "kept";
        EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Trigger(number, value, kTimeout), QOR_INVALID_ARGUMENT);
        EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Cache(number, values, kTimeout), QOR_INVALID_ARGUMENT);
        EXPECT_EQ(camera().QorZELT_Get_FPGA_Temperature(number, celsius, kTimeout), QOR_INVALID_ARGUMENT);
        EXPECT_EQ(camera().QorZELT_Get_Device_Temperature(number, celsius, kTimeout), QOR_INVALID_ARGUMENT);
        EXPECT_EQ(camera().QorZELT_Get_Device_RTC(number, ticks, kTimeout), QOR_INVALID_ARGUMENT);
        EXPECT_EQ(camera().QorZELT_Get_Device_RTC_Str(number, text, sizeof text, kTimeout),
                  QOR_INVALID_ARGUMENT);
        EXPECT_EQ(value, 7U);
        EXPECT_EQ(values, std::vector<std::uint32_t>{7});
        EXPECT_EQ(celsius, 7.0F);
        EXPECT_EQ(ticks, 7U);
        EXPECT_STREQ(text, "kept");
    }
    // The number has to be checked before any register is accessed. The check covers all three
    // rounds, since the journal is not cleared between them.
    EXPECT_TRUE(journal().empty());
}

TEST_F(CountersTest, WithoutStationsEveryMethodGives26AndLogsNothing) {
    QorZELTCamera neverOpened;
    // Moves the start of the captured lines past anything logged while the second camera was
    // built.
    log_.mark();
    std::uint32_t value = 0;
    std::vector<std::uint32_t> values;
    float celsius = 0;
    std::uint64_t ticks = 0;
    char text[32] = {};
    std::uint32_t counter = 0;
    EXPECT_EQ(neverOpened.QorZELT_Set_Dev_TestReg(1, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_Dev_TestReg(&value, kTimeout), QOR_NOT_OPEN);
    // A null output on a camera without stations gives the not-open result, so that check comes
    // before the one on the pointer. On an open camera the same call gives QOR_INVALID_ARGUMENT.
    EXPECT_EQ(neverOpened.QorZELT_Get_Dev_TestReg(nullptr, kTimeout), QOR_NOT_OPEN);
    // 4 is a well-formed request, counter number 0 with a size of four bytes, so only the missing
    // stations can refuse it.
    EXPECT_EQ(neverOpened.QorZELT_Get_Camera_Counter(4, &counter), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_ImgCntr_Iport_Frame(1, value, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_ImgCntr_Insert(1, values, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Cmd_Clear_ImageCounters(kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_FPGA_Temperature(1, celsius, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_Device_Temperature(1, celsius, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_Device_RTC(1, ticks, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(neverOpened.QorZELT_Get_Device_RTC_Str(1, text, sizeof text, kTimeout), QOR_NOT_OPEN);
    EXPECT_TRUE(log_.newLines().empty());
    // The fixture's own device is open on the same network, so this also shows that the unopened
    // camera did not reach it.
    EXPECT_TRUE(journal().empty());
}

TEST_F(CountersTest, FourWordGetterLeavesFourValuesOrNone) {
    constexpr std::uint32_t kBase = 0x010F0220;
    for (std::uint32_t i = 0; i < 4; ++i) registers(2).poke(kBase + 4 * i, 100 + i);
    // Longer than the result on purpose: the getter has to replace the contents, not append to
    // them or overwrite only the first four.
    std::vector<std::uint32_t> values(7, 0xEEEE);
    ASSERT_EQ(camera().QorZELT_Get_ImgCntr_Data_Cap(2, values, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{100, 101, 102, 103}));

    // Two words have been read by the time this one fails. The caller gets an empty vector and not
    // a partial result of 100 and 101.
    registers(2).failReads(kBase + 8);  // the third word
    values.assign(7, 0xEEEE);
    EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Data_Cap(2, values, kTimeout), QOR_READ_FAILED);
    EXPECT_TRUE(values.empty());

    // A station that is no longer open is not read and leaves the vector as it was.
    Operator& second = *cameraPrivate().stations[1];
    // Only the flag changes and the simulated station stays as it is. Index 1 is the station the
    // getters call number 2.
    second.m_isOpen = false;
    // Drops the reads made above, so that the empty journal expected below speaks only for the
    // calls on the closed station.
    network().journal().clear();
    values.assign(7, 0xEEEE);
    EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Data_Cap(2, values, kTimeout), QOR_NOT_OPEN);
    // Unlike a failed read, which empties the vector, this refusal comes before the output is
    // touched.
    EXPECT_EQ(values, std::vector<std::uint32_t>(7, 0xEEEE));
    std::uint32_t value = 5;
    EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Trigger(2, value, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(value, 5U);
    EXPECT_TRUE(journal().empty());
    // Puts the flag back in step with the station before the fixture is torn down.
    second.m_isOpen = true;
}

// No zero is poked here: the zeros read back come from the simulated device acting on the write to
// its clear register.
TEST_F(CountersTest, ClearZeroesTheCountersStationByStation) {
    for (int p = 1; p <= kStations; ++p) {
        registers(p).poke(0x010F0100, 11);
        // The fourth word of Sensor_Data, 0x010F0200 + 12, so a clear that reached only the first
        // word of a group would show.
        registers(p).poke(0x010F020C, 12);
        registers(p).poke(0x010F0504, 13);
    }
    EXPECT_EQ(camera().QorZELT_Cmd_Clear_ImageCounters(kTimeout), QOR_SUCCESS);
    for (int p = 1; p <= kStations; ++p) {
        // Starts at 1 so that a getter which left the output alone could not pass for a cleared
        // counter.
        std::uint32_t value = 1;
        std::vector<std::uint32_t> values;
        EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Trigger(p, value, kTimeout), QOR_SUCCESS);
        EXPECT_EQ(value, 0U);
        EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Sensor_Data(p, values, kTimeout), QOR_SUCCESS);
        EXPECT_EQ(values, std::vector<std::uint32_t>(4, 0));
        EXPECT_EQ(camera().QorZELT_Get_ImgCntr_Iport_Frame(p, value, kTimeout), QOR_SUCCESS);
        EXPECT_EQ(value, 0U);
    }
    const auto lines = log_.newLines();
    // One line for the whole command, not one for each station.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].message, "Cmd_Clear_ImageCounters");
    EXPECT_EQ(lines[0].level, "info");
    using qorzelt_sim::Operation;
    // The getters above have added their reads to the journal, so the comparison is limited to the
    // clear register. It shows one write for each station, in ascending order, and no read back.
    EXPECT_EQ(accessesOf(qorzelt_sim::kImageCounterClearRegister),
              (std::vector<std::pair<int, Operation>>{
                  {1, Operation::Write}, {2, Operation::Write}, {3, Operation::Write}}));
}

TEST_F(CountersTest, ClearStopsAtTheFirstFailingStation) {
    // Marks the station behind the failing one; its counter must survive.
    registers(3).poke(0x010F0100, 11);
    registers(2).failWrites(qorzelt_sim::kImageCounterClearRegister);
    EXPECT_EQ(camera().QorZELT_Cmd_Clear_ImageCounters(kTimeout), QOR_WRITE_FAILED);
    const auto lines = log_.newLines();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].message, "Cmd_Clear_ImageCounters");
    EXPECT_EQ(lines[1].level, "error");
    // The announcing line is written before the first station is tried, so it is there on failure
    // as well. The error line names the station that failed and carries the code of the write
    // failure.
    EXPECT_EQ(lines[1].message, "Station:2, Cmd_Clear_ImageCounters() error, ret:61");
    using qorzelt_sim::Operation;
    // Station 2's refused write is journalled, and station 3 is not tried.
    EXPECT_EQ(accessesOf(qorzelt_sim::kImageCounterClearRegister),
              (std::vector<std::pair<int, Operation>>{{1, Operation::Write}, {2, Operation::Write}}));
    EXPECT_EQ(registers(3).peek(0x010F0100), 11U);
}

// A raw register value and the temperature the getter must make of it, compared exactly.
struct TemperatureCase {
    std::uint32_t raw;
    float celsius;
};

TEST_F(CountersTest, FpgaTemperatureFromTheConverterValue) {
    // The expected value is raw * 503.975 / 4096 - 273.15, computed in double and then rounded to
    // float. For 2048 that is 251.9875 - 273.15 = -21.1625. The exact comparison below needs the
    // camera to arrive at the same float.
    const TemperatureCase cases[] = {
        {0, static_cast<float>(-273.15)},
        {2048, static_cast<float>(-21.1625)},
        {4095, static_cast<float>(4095 * 503.975 / 4096 - 273.15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        registers(2).poke(kFpgaTemperature, c.raw);
        float celsius = 99.0F;
        EXPECT_EQ(camera().QorZELT_Get_FPGA_Temperature(2, celsius, kTimeout), QOR_SUCCESS);
        EXPECT_EQ(celsius, c.celsius);
    }
    // Ties the formula to a written-out number, because the case for 4095 is computed with the
    // formula itself.
    EXPECT_NEAR(static_cast<float>(4095 * 503.975 / 4096 - 273.15), 230.70197F, 1e-4F);

    // The first value that does not fit in 12 bits. It is read without error but refused as a
    // temperature, and the output keeps its 99.
    registers(2).poke(kFpgaTemperature, 4096);
    float celsius = 99.0F;
    EXPECT_EQ(camera().QorZELT_Get_FPGA_Temperature(2, celsius, kTimeout), QOR_FAILED);
    EXPECT_EQ(celsius, 99.0F);
    // A valid value goes back in first, so the failing read is the only reason left for an error.
    registers(2).poke(kFpgaTemperature, 100);
    registers(2).failReads(kFpgaTemperature);
    EXPECT_EQ(camera().QorZELT_Get_FPGA_Temperature(2, celsius, kTimeout), QOR_READ_FAILED);
    EXPECT_EQ(celsius, 99.0F);
}

TEST_F(CountersTest, DeviceTemperatureInWholeDegrees) {
    // The low bits count sixteenths of a degree: 400 / 16 = 25, and 405 / 16 = 25.3 becomes 25.
    // With bit 15 set the value is (4096 - low bits) / 16, so 16 gives 4080 / 16 = 255 and 4096 +
    // 24 gives -24 / 16 = -1.5, cut to -1.
    const TemperatureCase cases[] = {
        {400, 25.0F},
        {405, 25.0F},                // fractions are cut
        {0x8000 | 16, 255.0F},       // bit 15 counts down from 4096
        {0x8000 | 4096, 0.0F},
        {0x8000 | (4096 + 16), -1.0F},
        {0x8000 | (4096 + 24), -1.0F},  // cut toward zero
        {0xABCD0000 | 400, 25.0F},   // bits 16-31 play no part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        registers(3).poke(kDeviceTemperature, c.raw);
        float celsius = 99.0F;
        EXPECT_EQ(camera().QorZELT_Get_Device_Temperature(3, celsius, kTimeout), QOR_SUCCESS);
        EXPECT_EQ(celsius, c.celsius);
    }
    registers(3).failReads(kDeviceTemperature);
    float celsius = 99.0F;
    EXPECT_EQ(camera().QorZELT_Get_Device_Temperature(3, celsius, kTimeout), QOR_READ_FAILED);
    EXPECT_EQ(celsius, 99.0F);
}

TEST_F(CountersTest, ClockIsTheNamedStationsTicksLowWordFirst) {
    constexpr std::uint64_t kTicks = 0x123456789ABCDEF0;
    qorzelt_sim::holdClock(station(2), kTicks);
    // A different time on the neighbouring station, so reading the wrong clock would show.
    qorzelt_sim::holdClock(station(3), 5);
    // All bits set, so a half that was left unwritten or merely combined with the old value would
    // show. The expected halves are 0x9ABCDEF0 and 0x12345678.
    std::uint64_t ticks = 0xFFFFFFFFFFFFFFFF;
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC(2, ticks, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(ticks, kTicks);
    using qorzelt_sim::Operation;
    // Two reads and nothing else, low word before high; the order is part of what is checked.
    std::vector<std::uint32_t> order;
    for (const auto& e : journal()) order.push_back(e.address);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{qorzelt_sim::kClockLowRegister,
                                                 qorzelt_sim::kClockHighRegister}));

    // A failed low word ends the read: no high word, the output as it was.
    network().journal().clear();
    registers(2).failReads(qorzelt_sim::kClockLowRegister);
    ticks = 42;
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC(2, ticks, kTimeout), QOR_READ_FAILED);
    EXPECT_EQ(ticks, 42U);
    EXPECT_TRUE(accessesOf(qorzelt_sim::kClockHighRegister).empty());
    registers(2).failReads(qorzelt_sim::kClockHighRegister);
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC(2, ticks, kTimeout), QOR_READ_FAILED);
    // The output is stored only once both words have arrived, so no half-read time can reach the
    // caller.
    EXPECT_EQ(ticks, 42U);
}

TEST_F(CountersTest, ClockTextFitsTheBufferWithItsZeroOrNothingIsWritten) {
    // 1 h 1 min 1 s and 5 us.
    constexpr std::uint64_t kTicks = (3661ULL * 1000000 + 5) * 200;
    // The clock runs at 200 ticks per microsecond. Hours, minutes and seconds are not padded,
    // while the microseconds fill six digits, so 5 becomes 000005 and the text has 12 characters.
    const std::string expected = "1:1:1.000005";
    qorzelt_sim::holdClock(station(1), kTicks);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    // 12 bytes hold the characters but not the terminating zero, so the call is refused instead of
    // cutting the text.
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC_Str(1, buffer, expected.size(), kTimeout),
              QOR_BUFFER_TOO_SMALL);
    // Compared over the full 32 bytes with an explicit length, since the untouched buffer has no
    // terminating zero.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC_Str(1, buffer, expected.size() + 1, kTimeout),
              QOR_SUCCESS);
    EXPECT_EQ(std::string(buffer), expected);
    // With 13 bytes the zero lands at index 12, and index 13, the first byte beyond the stated
    // size, must stay as it was.
    EXPECT_EQ(buffer[expected.size() + 1], 'x');

    network().journal().clear();
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC_Str(1, nullptr, 64, kTimeout), QOR_INVALID_ARGUMENT);
    // The null buffer is refused before the clock is read.
    EXPECT_TRUE(journal().empty());
    registers(1).failReads(qorzelt_sim::kClockHighRegister);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(camera().QorZELT_Get_Device_RTC_Str(1, buffer, sizeof buffer, kTimeout),
              QOR_READ_FAILED);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(CountersTest, TestRegisterUsesOnlyTheFirstStationAndLogsNothing) {
    EXPECT_EQ(camera().QorZELT_Set_Dev_TestReg(0xC0FFEE01, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(registers(1).peek(kTestRegister), 0xC0FFEE01U);
    // A different value on station 2, so that a read going there could not return the expected
    // one.
    registers(2).poke(kTestRegister, 2);
    std::uint32_t value = 0;
    EXPECT_EQ(camera().QorZELT_Get_Dev_TestReg(&value, kTimeout), QOR_SUCCESS);
    EXPECT_EQ(value, 0xC0FFEE01U);
    for (const auto& e : journal()) EXPECT_EQ(e.station, 1) << std::hex << e.address;
    // One write by the setter and one read by the getter. The peek and poke calls in between go
    // straight to the register file and leave no journal entry.
    EXPECT_EQ(accessesOf(kTestRegister).size(), 2U);
    EXPECT_TRUE(log_.newLines().empty());

    network().journal().clear();
    EXPECT_EQ(camera().QorZELT_Get_Dev_TestReg(nullptr, kTimeout), QOR_INVALID_ARGUMENT);
    registers(1).failReads(kTestRegister);
    value = 9;
    EXPECT_EQ(camera().QorZELT_Get_Dev_TestReg(&value, kTimeout), QOR_READ_FAILED);
    EXPECT_EQ(value, 9U);
    registers(1).failWrites(kTestRegister);
    EXPECT_EQ(camera().QorZELT_Set_Dev_TestReg(1, kTimeout), QOR_WRITE_FAILED);
    // The refused write leaves the earlier value in the register.
    EXPECT_EQ(registers(1).peek(kTestRegister), 0xC0FFEE01U);
    EXPECT_EQ(accessesOf(kTestRegister).size(), 2U);  // the null output read nothing

    // Index 0 is the only station these two methods use, so closing it is enough to refuse both,
    // though the other two remain open.
    cameraPrivate().stations[0]->m_isOpen = false;
    EXPECT_EQ(camera().QorZELT_Set_Dev_TestReg(1, kTimeout), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Get_Dev_TestReg(&value, kTimeout), QOR_NOT_OPEN);
    cameraPrivate().stations[0]->m_isOpen = true;
}

// Camera counters exist on single-station devices of two types with register-map variant 0,
// which the older 392 board reports; current boards report variant 1.
struct CounterDevice {
    const char* name;
    const char* model;
    int stations;
    bool olderBoard;
    // The expected outcome, which the test reads instead of working it out from the model and
    // board.
    bool hasCounters;
};

class CameraCounterTest : public SimCameraTest,
                          public ::testing::WithParamInterface<CounterDevice> {
protected:
    void SetUp() override {
        SimCameraTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so this one has
        // to stop by itself. The check after openDevice also keeps a null device_ from being used.
        if (HasFatalFailure()) return;
        const CounterDevice& d = GetParam();
        qorzelt_sim::DeviceConfig config;
        config.model = d.model;
        config.stations = d.stations;
        device_ = &openDevice(config, [&](qorzelt_sim::Station& s) {
            if (d.olderBoard) {
                s.registers().poke(qorzelt_sim::kDeviceTypeMainAddress,
                                   qorzelt_sim::kOlderLayoutDeviceTypeMain);
            }
        });
        if (HasFatalFailure()) return;
        auto& registers = device_->station(1).registers();
        // Counters 0 to 17 lie in one row and hold 1000 + number: counter 17 is at 0x010F0010 + 68
        // = 0x010F0054 and holds 1017.
        for (std::uint32_t n = 0; n < 18; ++n) registers.poke(0x010F0010 + 4 * n, 1000 + n);
        // Counter 18 lies outside that row, at the address the Trigger_Limit getter reads.
        registers.poke(0x010F0104, 1018);
    }
    qorzelt_sim::Device* device_ = nullptr;
};

TEST_P(CameraCounterTest, ReadsCounterNOnlyWhereTheDeviceHasThem) {
    const bool has = GetParam().hasCounters;

    struct Read {
        std::uint32_t number;
        std::uint32_t address;
    };
    // The first and last counters of the row, and the one with an address of its own.
    for (const Read r : {Read{0, 0x010F0010}, Read{17, 0x010F0054}, Read{18, 0x010F0104}}) {
        SCOPED_TRACE(r.number);
        network().journal().clear();
        // Any alignment: the destination is untyped.
        unsigned char destination[8] = {};
        // The argument packs the counter number into the upper 16 bits and the size in bytes, 4,
        // into the lower ones: counter 17 is 0x00110004. The destination is off by one byte to
        // make it unaligned.
        EXPECT_EQ(camera().QorZELT_Get_Camera_Counter(r.number << 16 | 4, destination + 1),
                  has ? QOR_SUCCESS : QOR_INVALID_ARGUMENT);
        std::uint32_t value = 0;
        // Copied out because reading through a cast pointer at an odd address is undefined.
        std::memcpy(&value, destination + 1, sizeof value);
        EXPECT_EQ(value, has ? 1000 + r.number : 0U);
        const auto entries = journal();
        // Fatal on a mismatch, as entries[0] is used next. A device without counters must be
        // refused before any access.
        ASSERT_EQ(entries.size(), has ? 1U : 0U);
        if (has) {
            EXPECT_EQ(entries[0].address, r.address);
        }
    }
    std::uint32_t value = 5;
    // Only a device with counters gets as far as the read; the others have already refused the
    // argument.
    if (has) {
        device_->station(1).registers().failReads(0x010F0010);
        EXPECT_EQ(camera().QorZELT_Get_Camera_Counter(4, &value), QOR_READ_FAILED);
        EXPECT_EQ(value, 5U);
    }
    network().journal().clear();
    // Number 19 is past the last counter, the next two have sizes of 5 and 0 instead of 4, and the
    // last has no destination. None of them may reach the device.
    EXPECT_EQ(camera().QorZELT_Get_Camera_Counter(19 << 16 | 4, &value), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Get_Camera_Counter(0 << 16 | 5, &value), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Get_Camera_Counter(1 << 16, &value), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Get_Camera_Counter(4, nullptr), QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(journal().empty());
}

// Two models have the counters. The other rows each change one condition: another model, the first
// model without the older board's type value, and a device with three stations.
INSTANTIATE_TEST_SUITE_P(
    Devices, CameraCounterTest,
    ::testing::Values(CounterDevice{"type11111", "QOR-ZELT-392-10GM-AA", 1, true, true},
                      CounterDevice{"type11121", "QOR-ZELT-392-10GM-BB", 1, true, true},
                      CounterDevice{"type11112", "QOR-ZELT-392-10GM-AA1", 1, true, false},
                      CounterDevice{"variant1", "QOR-ZELT-392-10GM-AA", 1, false, false},
                      CounterDevice{"threeStations", "QOR-ZELT-1590-10GM-AA", 3, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorzelt::test
