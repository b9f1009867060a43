// Every acquisition and trigger command on a simulated three-station device, through the camera
// class, against the register journal: which registers each setter writes on which station and
// with which value, what each getter decodes, and the log lines, the failures and the refusals
// around them. One table of setters and one of getters drive the cases.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"
#include "support/sim/three_station_camera.h"

namespace qorzelt::test {
namespace {

using qorzelt_sim::Operation;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (register, value)

// Handed to every table call by the SET and GET macros, and to the direct calls in the last two
// tests, so no row spells out a timeout.
constexpr std::uint32_t kTimeoutMs = 100;

// ---- Setters ----------------------------------------------------------------------------------

struct SetterCase {
    const char* name;      // the log name: info line "name:args", error "Station:s, name(args) ..."
    // Holds the value before any masking, capping or conversion, in decimal even for an enum: mode
    // 0x12 is logged as 18 although the register receives 2, and multiple 40 is logged as 40
    // although 31 is stored.
    std::string args;      // the caller's arguments as the log lines show them
    // Takes the camera as a parameter because the table is static and outlives the camera of any
    // one test.
    std::function<QOR_Result(QorZELTCamera&)> call;
    // Serves twice, as the filter that picks journal entries and as the expected result. An
    // address may stand here only once, because writesOf() would add a matching write once per
    // entry.
    Writes writes;         // what every station receives, in order, of the registers listed
    // Needed where a setter replaces only part of a word, so that the bits it must keep are known
    // beforehand. Rows without seeds run on whatever the earlier rows left in the registers.
    Writes seeds = {};     // register words every station holds before the call
};

// The method is named without its QorZELT_ prefix and the timeout is appended as the last
// argument. The lambda captures nothing; its arguments are constants written into the row.
#define SET(method, ...) \
    [](QorZELTCamera& c) { return c.QorZELT_##method(__VA_ARGS__, kTimeoutMs); }

// Log names are typed by hand because some differ from the method, as in SetEnable_Acq2 for
// Set_Acq2_Enable or Set_Acq2_Encoder_TriggerMod without its final e. The tests match them
// literally, so they must stay as the library logs them.
const std::vector<SetterCase>& setterCases() {
    // Rates become 200000 / kHz, truncated: 3 gives 66666. Times become 200 ticks per microsecond
    // without their sign: -1 gives 200. IO and test pattern modes keep their low four bits: 0x13
    // gives 3. Multiples are capped at 32 and stored less one: 8 gives 7, 40 gives 31. The two
    // encoder modes share one word, count mode in bits 4 to 7 and trigger mode in bits 0 to 3, so
    // count mode 5 on 0x103 gives 0x153 and leaves the rest alone.
    static const std::vector<SetterCase> cases = {
        {"Set_Acq_TrigSource", "2", SET(Set_Acq_TrigSource, QorZELT_Trigger_Encoder),
         {{0x03000100, 2}}},
        {"Set_Acq_Intern_TrigPeriod", "10", SET(Set_Acq_Intern_TrigPeriod, 10.0F),
         {{0x01020014, 20000}}},
        {"Set_Acq_Intern_TrigNums", "7", SET(Set_Acq_Intern_TrigNums, 7u), {{0x01020018, 7}}},
        {"Set_Acq_IO_TrigPeriod", "3", SET(Set_Acq_IO_TrigPeriod, 3.0F), {{0x01020020, 66666}}},
        {"Set_Acq_IO_Mode", "18", SET(Set_Acq_IO_Mode, static_cast<QorZELT_IO_TriggerMode>(0x12)),
         {{0x01020028, 2}}},
        {"Set_Acq_IO_TrigNums", "9", SET(Set_Acq_IO_TrigNums, 9u), {{0x0102002C, 9}}},
        {"Set_Acq_IO_OutputDelay", "2.5", SET(Set_Acq_IO_OutputDelay, 2.5F), {{0x01020030, 500}}},
        {"Set_Acq_IO_FilterWidth", "-1", SET(Set_Acq_IO_FilterWidth, -1.0F), {{0x01020034, 200}}},
        {"Set_Acq_IO_InputDiv", "3", SET(Set_Acq_IO_InputDiv, 3u), {{0x01020038, 3}}},
        {"Acq_Encoder_CountMode", "5",
         SET(Set_Acq_Encoder_CountMode, static_cast<QorZELT_Enocder_CountMode>(5)),
         {{0x01020040, 0x153}}, {{0x01020040, 0x103}}},
        {"Set_Acq_Encoder_TriggerMode", "4",
         SET(Set_Acq_Encoder_TriggerMode, static_cast<QorZELT_Encoder_TriggerMode>(4)),
         {{0x01020040, 0x154}}, {{0x01020040, 0x150}}},
        {"Set_Acq_Encoder_Ignore", "11", SET(Set_Acq_Encoder_Ignore, 11u), {{0x01020044, 11}}},
        {"Set_Acq_Encoder_FilterWidth", "1", SET(Set_Acq_Encoder_FilterWidth, 1.0F),
         {{0x01020258, 200}, {0x0102004C, 0}}},
        {"Set_Acq_Encoder_InputDiv", "6", SET(Set_Acq_Encoder_InputDiv, 6u), {{0x01020048, 6}}},
        {"Set_Acq_Encoder_Enable_InputMultiple", "1",
         SET(Set_Acq_Encoder_Enable_InputMultiple, QorZELT_Func_Enable), {{0x01020240, 1}}},
        {"Set_Acq_Encoder_InputMultiple", "8", SET(Set_Acq_Encoder_InputMultiple, 8u),
         {{0x01020244, 7}}},
        {"Set_AcqFake_FPGA_Mode", "19",
         SET(Set_Acq_Fake_FPGA_Mode, static_cast<QorZELT_FakePatternMode>(0x13)),
         {{0x01030004, 3}}},
        // The test pattern's period keeps the rate's sign: -20000 as two's complement.
        {"Set_AcqFake_FPGA_Period", "-10", SET(Set_Acq_Fake_FPGA_Period, -10.0F),
         {{0x01030008, 0xFFFFB1E0}}},
        {"Set_AcqFake_FPGA_Format", "1,2", SET(Set_Acq_Fake_FPGA_Format, 1, 2),
         {{0x0103000C, 0x00010002}}},
        {"SetEnable_Acq2", "3", SET(Set_Acq2_Enable, static_cast<QorZELT_FuncEnable>(3)),
         {{0x01020050, 1}}},
        {"Set_Acq2_TrigSource", "1", SET(Set_Acq2_TrigSource, QorZELT_Trigger_IO),
         {{0x03000104, 1}}},
        {"Set_Acq2_Intern_TrigPeriod", "20", SET(Set_Acq2_Intern_TrigPeriod, 20.0F),
         {{0x01020054, 10000}}},
        {"Set_Acq2_Intern_TrigNums", "12", SET(Set_Acq2_Intern_TrigNums, 12u),
         {{0x01020058, 12}}},
        {"Set_Acq2_IO_TrigPeriod", "-0.5", SET(Set_Acq2_IO_TrigPeriod, -0.5F),
         {{0x01020060, 400000}}},
        {"Set_Acq2_IO_Mode", "5", SET(Set_Acq2_IO_Mode, static_cast<QorZELT_IO_TriggerMode>(5)),
         {{0x01020068, 5}}},
        {"Set_Acq2_IO_TrigNums", "13", SET(Set_Acq2_IO_TrigNums, 13u), {{0x0102006C, 13}}},
        // The single-precision 0.01 lies just below it: 1.9999 ticks, truncated.
        {"Set_Acq2_IO_OutputDelay", "0.01", SET(Set_Acq2_IO_OutputDelay, 0.01F),
         {{0x01020070, 1}}},
        {"Set_Acq2_IO_FilterWidth", "5", SET(Set_Acq2_IO_FilterWidth, 5.0F),
         {{0x01020074, 1000}}},
        {"Set_Acq2_IO_InputDiv", "14", SET(Set_Acq2_IO_InputDiv, 14u), {{0x01020078, 14}}},
        {"Set_Acq2_Encoder_CountMode", "2",
         SET(Set_Acq2_Encoder_CountMode, static_cast<QorZELT_Enocder_CountMode>(2)),
         {{0x01020080, 0x124}}, {{0x01020080, 0x104}}},
        {"Set_Acq2_Encoder_TriggerMod", "6",
         SET(Set_Acq2_Encoder_TriggerMode, static_cast<QorZELT_Encoder_TriggerMode>(6)),
         {{0x01020080, 0x126}}, {{0x01020080, 0x120}}},
        {"Set_Acq2_Encoder_Ignore", "15", SET(Set_Acq2_Encoder_Ignore, 15u), {{0x01020084, 15}}},
        {"Set_Acq2_Encoder_FilterWidth", "2.5", SET(Set_Acq2_Encoder_FilterWidth, 2.5F),
         {{0x01020258, 500}, {0x0102008C, 0}}},
        {"Set_Acq2_Encoder_InputDiv", "16", SET(Set_Acq2_Encoder_InputDiv, 16u),
         {{0x01020088, 16}}},
        {"Set_Acq2_Encoder_Enable_InputMultiple", "1",
         SET(Set_Acq2_Encoder_Enable_InputMultiple, QorZELT_Func_Enable), {{0x01020240, 1}}},
        {"Set_Acq2_Encoder_InputMultiple", "40", SET(Set_Acq2_Encoder_InputMultiple, 40u),
         {{0x01020244, 31}}},
    };
    return cases;
}

#undef SET

// ---- Getters ----------------------------------------------------------------------------------

struct GetterCase {
    // Filled by GET from the method's own name. It only labels failures, since the getter tests
    // expect no log text that contains it.
    const char* name;
    // Calls the getter into a value of its own output type, handed back widened; with null
    // output the getter gets a null pointer.
    std::function<QOR_Result(QorZELTCamera&, double* out)> call;
    std::uint32_t address;
    std::uint32_t word;  // what station 1 holds
    // A double holds every 32-bit count exactly, so counts, enums and float results fit one
    // column.
    double expected;
};

// Expands to the first two initialisers of a row, the name and the lambda, which leaves address,
// word and expected value to be written out. The value is copied to out only on QOR_SUCCESS, and a
// null out becomes a null pointer of the getter's own type.
#define GET(method, Type)                                                      \
    #method, [](QorZELTCamera& c, double* out) {                               \
        Type value{};                                                          \
        const QOR_Result r = c.QorZELT_##method(out ? &value : nullptr, kTimeoutMs); \
        if (out != nullptr && r == QOR_SUCCESS) *out = static_cast<double>(value); \
        return r;                                                              \
    }

// Expected where a period register holds 0, because the rate is 200000 divided by the count.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Getters do not always mirror the setters. Set_Acq2_Enable turns 3 into 1, while Get_Acq2_Enable
// hands a stored 3 back unchanged, and the test pattern's format has a setter row but no getter
// row.
const std::vector<GetterCase>& getterCases() {
    // Mode words carry extra bits that must be dropped: 0x35 reads as IO mode 5, and 0x1A7 as
    // count mode 0xA and trigger mode 7. Input multiples read as the stored word plus one in 32
    // bits, so 7 gives 8 and 0xFFFFFFFF wraps to 0.
    static const std::vector<GetterCase> cases = {
        {GET(Get_Acq_TrigSource, QorZELT_LineTriggerSource), 0x03000100, 2, 2},
        {GET(Get_Acq_Intern_TrigPeriod, float), 0x01020014, 20000, 10},
        {GET(Get_Acq_Intern_TrigNums, std::uint32_t), 0x01020018, 77, 77},
        {GET(Get_Acq_IO_TrigPeriod, float), 0x01020020, 66666, 200000.0F / 66666.0F},
        {GET(Get_Acq_IO_Mode, QorZELT_IO_TriggerMode), 0x01020028, 0x35, 5},
        {GET(Get_Acq_IO_TrigNums, std::uint32_t), 0x0102002C, 78, 78},
        {GET(Get_Acq_IO_OutputDelay, float), 0x01020030, 500, 2.5},
        {GET(Get_Acq_IO_FilterWidth, float), 0x01020034, 1, 0.005F},
        {GET(Get_Acq_IO_InputDiv, std::uint32_t), 0x01020038, 79, 79},
        {GET(Get_Acq_Encoder_CountMode, QorZELT_Enocder_CountMode), 0x01020040, 0x1A7, 0xA},
        {GET(Get_Acq_Encoder_TriggerMode, QorZELT_Encoder_TriggerMode), 0x01020040, 0x1A7, 7},
        {GET(Get_Acq_Encoder_Ignore, std::uint32_t), 0x01020044, 80, 80},
        {GET(Get_Acq_Encoder_FilterWidth, float), 0x01020258, 1000, 5},
        {GET(Get_Acq_Encoder_InputDiv, std::uint32_t), 0x01020048, 81, 81},
        {GET(Get_Acq_Encoder_Enable_InputMultiple, QorZELT_FuncEnable), 0x01020240, 3, 3},
        {GET(Get_Acq_Encoder_InputMultiple, std::uint32_t), 0x01020244, 7, 8},
        {GET(Get_Acq_Fake_FPGA_Mode, QorZELT_FakePatternMode), 0x01030004, 0x2C, 0xC},
        {GET(Get_Acq_Fake_FPGA_Period, float), 0x01030008, 0, kInf},
        {GET(Get_Acq2_Enable, QorZELT_FuncEnable), 0x01020050, 3, 3},
        {GET(Get_Acq2_TrigSource, QorZELT_LineTriggerSource), 0x03000104, 255, 255},
        {GET(Get_Acq2_Intern_TrigPeriod, float), 0x01020054, 40000, 5},
        {GET(Get_Acq2_Intern_TrigNums, std::uint32_t), 0x01020058, 82, 82},
        {GET(Get_Acq2_IO_TrigPeriod, float), 0x01020060, 200000, 1},
        {GET(Get_Acq2_IO_Mode, QorZELT_IO_TriggerMode), 0x01020068, 0xF3, 3},
        {GET(Get_Acq2_IO_TrigNums, std::uint32_t), 0x0102006C, 83, 83},
        {GET(Get_Acq2_IO_OutputDelay, float), 0x01020070, 200, 1},
        {GET(Get_Acq2_IO_FilterWidth, float), 0x01020074, 2000, 10},
        {GET(Get_Acq2_IO_InputDiv, std::uint32_t), 0x01020078, 84, 84},
        {GET(Get_Acq2_Encoder_CountMode, QorZELT_Enocder_CountMode), 0x01020080, 0x162, 6},
        {GET(Get_Acq2_Encoder_TriggerMode, QorZELT_Encoder_TriggerMode), 0x01020080, 0x162, 2},
        {GET(Get_Acq2_Encoder_Ignore, std::uint32_t), 0x01020084, 85, 85},
        {GET(Get_Acq2_Encoder_FilterWidth, float), 0x01020258, 600, 3},
        {GET(Get_Acq2_Encoder_InputDiv, std::uint32_t), 0x01020088, 86, 86},
        {GET(Get_Acq2_Encoder_Enable_InputMultiple, QorZELT_FuncEnable), 0x01020240, 1, 1},
        {GET(Get_Acq2_Encoder_InputMultiple, std::uint32_t), 0x01020244, 0xFFFFFFFF, 0},
    };
    return cases;
}

#undef GET

// ---- Fixture ----------------------------------------------------------------------------------

class TriggerCommands : public ThreeStationCamera {
protected:
    // Pokes the words straight into the simulated registers, bypassing the camera class and its
    // checks. Callers seed first and call restart() afterwards, so that journal and log are
    // examined from the call under test onwards.
    void seedAll(const Writes& seeds) {
        // Stations are numbered from 1, in the register files as well as in the journal and the
        // log lines.
        for (int p = 1; p <= kStations; ++p) {
            for (const auto& [address, word] : seeds) registers(p).poke(address, word);
        }
    }
    // The successful writes of station p to the given registers, in order.
    Writes writesOf(int p, const Writes& registersOfInterest) {
        Writes out;
        for (const auto& e : journal()) {
            // Failed writes are left out, so a station whose write was refused does not look as if
            // it had taken the value.
            if (e.station != p || e.operation != Operation::Write || e.failed) continue;
            for (const auto& reg : registersOfInterest) {
                // Only the address decides; the value in the filter is ignored, so a wrong value
                // still shows up in the comparison. Journal order is kept, which lets the encoder
                // filter width rows require 0x01020258 before the second register.
                if (reg.first == e.address) out.emplace_back(e.address, e.value);
            }
        }
        return out;
    }
};

// All rows run on one camera, one after another, so a row that depends on earlier register
// contents has to bring its own seeds.
TEST_F(TriggerCommands, EverySetterWritesItsRegistersOnEveryStation) {
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        seedAll(c.seeds);
        restart();
        EXPECT_EQ(c.call(camera()), QOR_SUCCESS);
        for (int p = 1; p <= kStations; ++p) EXPECT_EQ(writesOf(p, c.writes), c.writes) << p;
        const auto lines = log_.newLines();
        // One line for the whole call, not one per station. ASSERT leaves the test here, because
        // lines[0] below would not exist if the log were empty.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "info");
        EXPECT_EQ(lines[0].message, std::string(c.name) + ":" + c.args);
        EXPECT_EQ(lines[0].file, "qor_zelt_ctrl_trigger.cpp");
    }
}

// A write fault on station 2 ends the loop there: station 1 has the new value, station 3 is not
// reached, and one error line names station 2 with the caller's value.
TEST_F(TriggerCommands, AFailingStationEndsEverySetterWithItsCode) {
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        seedAll(c.seeds);
        restart();
        // The last listed register is the one that fails. For the encoder filter widths that is
        // the second write, so the error has to surface even after station 2 has accepted the
        // first.
        registers(2).failWrites(c.writes.back().first);
        EXPECT_EQ(c.call(camera()), QOR_WRITE_FAILED);
        // Lifted before the next row, which may write the same register and needs station 2
        // working until its own fault is set.
        registers(2).clearFaults();
        EXPECT_EQ(writesOf(1, c.writes), c.writes);
        // Covers reads as well as writes: station 3 must not appear in the journal at all.
        for (const auto& e : journal()) EXPECT_NE(e.station, 3) << std::hex << e.address;
        const auto errors = log_.newLinesContaining("error, ret:");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].level, "error");
        // The number is spelled out because the log shows the code's value, 61 for
        // QOR_WRITE_FAILED. A full line reads "Station:2, Set_AcqFake_FPGA_Format(1,2) error,
        // ret:61".
        EXPECT_EQ(errors[0].message,
                  std::string("Station:2, ") + c.name + "(" + c.args + ") error, ret:61");
    }
}

TEST_F(TriggerCommands, EveryGetterDecodesTheFirstStationsRegister) {
    for (const GetterCase& c : getterCases()) {
        SCOPED_TRACE(c.name);
        registers(1).poke(c.address, c.word);
        // The mask changes both low nibbles, so even a four-bit mode decodes differently on the
        // other stations. For example, 20000 becomes 5242, which would read as about 38 kHz
        // instead of 10.
        for (int p = 2; p <= kStations; ++p) registers(p).poke(c.address, c.word ^ 0x5A5A);
        restart();
        // No row expects this value, so an output that was never filled in fails the comparison.
        double out = -12345;
        EXPECT_EQ(c.call(camera(), &out), QOR_SUCCESS);
        // Compared exactly, because the tolerance of EXPECT_FLOAT_EQ would also accept the largest
        // finite floats as infinity.
        if (std::isinf(c.expected)) {
            EXPECT_EQ(out, c.expected);
        } else {
            // Both sides are narrowed to float, since the getters compute in single precision and
            // a value such as 0.005F differs from the double 0.005.
            EXPECT_FLOAT_EQ(static_cast<float>(out), static_cast<float>(c.expected));
        }
        const auto reads = accesses(Operation::Read);
        // A single read also shows that the other stations are not consulted or compared.
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].station, 1);
        EXPECT_EQ(reads[0].address, c.address);
        EXPECT_TRUE(accesses(Operation::Write).empty());
        EXPECT_TRUE(log_.newLines().empty());
    }
}

// A failed read gives 60 and leaves the output as it was; a null output gives 10 before any
// register is read.
TEST_F(TriggerCommands, GettersLeaveTheirOutputOnFailureAndRefuseNull) {
    for (const GetterCase& c : getterCases()) {
        SCOPED_TRACE(c.name);
        registers(1).failReads(c.address);
        double out = -12345;
        EXPECT_EQ(c.call(camera(), &out), QOR_READ_FAILED);
        EXPECT_EQ(out, -12345);
        // Starts the journal afresh, so the failed read above does not count against the null
        // call.
        restart();
        EXPECT_EQ(c.call(camera(), nullptr), QOR_INVALID_ARGUMENT);
        EXPECT_TRUE(journal().empty());
    }
}

// While acquiring, the first station refuses every setter with 11 and no register is written;
// the getters keep reading.
TEST_F(TriggerCommands, WhileAcquiringSettersRefuseAndGettersRead) {
    // Started once for all rows. Nothing is seeded, since the refusal must come whatever the
    // registers hold.
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        restart();
        EXPECT_EQ(c.call(camera()), QOR_ACQUISITION_RUNNING);
        // Only writes are ruled out; a setter may read registers to find out that acquisition is
        // running.
        EXPECT_TRUE(accesses(Operation::Write).empty());
        const auto errors = log_.newLinesContaining("error, ret:");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message,
                  std::string("Station:1, ") + c.name + "(" + c.args + ") error, ret:11");
    }
    for (const GetterCase& c : getterCases()) {
        SCOPED_TRACE(c.name);
        double out = 0;
        // Only the return code is checked, as the registers were not given known words in this
        // test.
        EXPECT_EQ(c.call(camera(), &out), QOR_SUCCESS);
    }
    EXPECT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(TriggerCommands, NotOpenGives26WithoutALogLine) {
    ASSERT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
    // Comes after the close, so that anything closing logs or accesses is not charged to the calls
    // below.
    restart();
    for (const SetterCase& c : setterCases()) EXPECT_EQ(c.call(camera()), QOR_NOT_OPEN) << c.name;
    for (const GetterCase& c : getterCases()) {
        double out = 0;
        EXPECT_EQ(c.call(camera(), &out), QOR_NOT_OPEN) << c.name;
        // A null output on a closed camera gives 26 and not 10, which fixes the order of the
        // checks: open first, then the pointer.
        EXPECT_EQ(c.call(camera(), nullptr), QOR_NOT_OPEN) << c.name;
    }
    // Checked once after both loops, so a single line or register access from any of the calls
    // fails the test.
    EXPECT_TRUE(log_.newLines().empty());
    EXPECT_TRUE(journal().empty());
}

// Setters and getters that meet in one register: acquisition 2's encoder filter width is what
// acquisition 1 reads, and both input-multiple pairs act on the same two registers.
TEST_F(TriggerCommands, SharedEncoderRegistersServeBothAcquisitions) {
    float width = 0;
    // 4 microseconds are stored as 800 ticks in 0x01020258, the register that both acquisitions'
    // getters read.
    ASSERT_EQ(camera().QorZELT_Set_Acq2_Encoder_FilterWidth(4.0F, kTimeoutMs), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Get_Acq_Encoder_FilterWidth(&width, kTimeoutMs), QOR_SUCCESS);
    EXPECT_FLOAT_EQ(width, 4.0F);

    struct Case {
        std::uint32_t multiplier;
        std::uint32_t expected;  // what both getters read back
    };
    // 0 comes back as 0, the result the getter table gives for a stored 0xFFFFFFFF; 40 is capped,
    // stored as 31 and read as 32; 5 survives unchanged.
    for (const Case& c : {Case{0, 0}, Case{40, 32}, Case{5, 5}}) {
        // 99 is none of the expected results, so a getter that leaves its output alone is noticed.
        std::uint32_t one = 99;
        std::uint32_t two = 99;
        // Only acquisition 1's setter is called, so the second getter can return the new value
        // only through the shared register.
        ASSERT_EQ(camera().QorZELT_Set_Acq_Encoder_InputMultiple(c.multiplier, kTimeoutMs),
                  QOR_SUCCESS);
        EXPECT_EQ(camera().QorZELT_Get_Acq_Encoder_InputMultiple(&one, kTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(camera().QorZELT_Get_Acq2_Encoder_InputMultiple(&two, kTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(one, c.expected) << c.multiplier;
        EXPECT_EQ(two, c.expected) << c.multiplier;
    }
}

// An encoder trigger mode that disagrees with the count mode is refused by the first station.
TEST_F(TriggerCommands, EncoderTriggerModeWithoutCountModeGives55) {
    // Both mode nibbles are 0 here. The successful trigger mode rows in the setter table seed a
    // non-zero count mode instead, 5 for trigger mode 4 and 2 for trigger mode 6.
    seedAll({{0x01020040, 0x100}});
    restart();
    EXPECT_EQ(camera().QorZELT_Set_Acq_Encoder_TriggerMode(
                  static_cast<QorZELT_Encoder_TriggerMode>(3), kTimeoutMs),
              QOR_ENCODER_MODE_CONFLICT);
    // The conflict has to be found before anything is written, so the encoder word keeps its old
    // contents.
    EXPECT_TRUE(accesses(Operation::Write).empty());
    const auto errors = log_.newLinesContaining("error, ret:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Station:1, Set_Acq_Encoder_TriggerMode(3) error, ret:55");
}

}  // namespace
}  // namespace qorzelt::test
