// The line-trigger accessors: each setter's register, written word and cache slots, each getter's
// decoding; the encoder control read-modify-writes and their conflict check; the shared encoder
// registers; the light timing that follows a new acquisition-1 line period; and the refusals
// while acquiring or not open.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/led/mapped_station.h"

namespace {

using qorzelt::test::Access;
using qorzelt::test::kFailingTimeoutMs;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::MappedStation;
using qorzelt::test::readOf;
using qorzelt::test::RigLink;
using qorzelt::test::writeOf;

using Setter = QOR_Result (Operator::*)(std::int32_t, std::uint32_t) noexcept;
using Getter = QOR_Result (Operator::*)(std::int32_t&, std::uint32_t) noexcept;
using Cache = OperatorParamCache;

// This sentinel is none of the values the getters here are expected to deliver, so an output still
// holding -99 shows that a refused or failed read did not write to it.
constexpr std::int32_t kUntouched = -99;
// An encoder control register holds two four-bit fields: the trigger mode in bits 0 to 3 and the
// count mode in bits 4 to 7. A setter for one field has to read the word first and keep the other
// bits.
constexpr std::uint32_t kAcqEncoderControl = 0x01020040;
constexpr std::uint32_t kAcq2EncoderControl = 0x01020080;

// ---- One table: register, written word, cache, getter ------------------------------------------

struct AccessorCase {
    // The label also becomes the test's name, so it has to be unique in the table and made of
    // characters that GoogleTest accepts in a name.
    std::string label;
    // A std::function and not a Setter, because the input-multiple setter takes an unsigned value
    // and its pointer would not convert.
    std::function<QOR_Result(Operator&, std::int32_t)> set;
    Getter get;  // null: the setting has no getter of its own
    std::uint32_t address;
    std::int32_t value;
    // This differs from value where the setter masks or converts: 0x12 goes out as 0x2 through a
    // four-bit mask, and multiplier 40 goes out as 31.
    std::uint32_t word;                     // what the setter writes
    // This is applied to a copy of the cache taken before the call. The whole cache is then
    // compared with that copy, so a setter that also changes a slot not named here fails the test.
    std::function<void(Cache&)> cached;     // the slots the setter fills
    // The register is overwritten with this word between the setter and the getter. The
    // AcqTrigSource row writes 2 and then reads 3, which a getter answering from the cached 2
    // could not deliver.
    std::uint32_t rawForGetter = 0;         // a word put into the register for the getter
    std::int32_t gets = 0;                  // what the getter gives for it
    std::function<void(Cache&)> getCaches = nullptr;  // slots the getter fills
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in failure
// messages instead of the bytes of the struct.
void PrintTo(const AccessorCase& c, std::ostream* os) { *os << c.label; }

// Adapts a member pointer to the table's set signature and fixes the healthy time-out. The pointer
// is captured by value because the returned function outlives the parameter s.
std::function<QOR_Result(Operator&, std::int32_t)> plainSetter(Setter s) {
    return [s](Operator& op, std::int32_t v) { return (op.*s)(v, kHealthyTimeoutMs); };
}

// The multiple's setter takes an unsigned multiplier, so it cannot go through plainSetter. A 0
// from the table arrives as 0, and the setter's own subtraction of 1 then makes it wrap.
QOR_Result setMultiple(Operator& op, std::int32_t v) {
    return op.Op_QorZELT_Set_Acq_Encoder_InputMultiple(static_cast<std::uint32_t>(v),
                                                        kHealthyTimeoutMs);
}

// A row whose setter writes the value as given and whose getter reads the register as it is.
AccessorCase plainRow(std::string label, Setter s, Getter g, std::uint32_t address,
                      std::function<void(Cache&, std::int32_t)> slot) {
    // The value needs more than 16 bits, so a setter that masked it or narrowed it to 16 bits
    // would write a different word and fail the row.
    constexpr std::int32_t kValue = 0x12345;
    // The getter's word has its top bit set: 0xFEDCBA98 has to come out as the signed value with
    // the same 32 bits, -19088744, so a getter that clamped or masked it would show. The slot
    // function is captured by value because it is a parameter, while kValue is a constant and
    // needs no capture.
    return {std::move(label),
            plainSetter(s),
            g,
            address,
            kValue,
            static_cast<std::uint32_t>(kValue),
            [slot](Cache& c) { slot(c, kValue); },
            0xFEDCBA98u,
            static_cast<std::int32_t>(0xFEDCBA98u)};
}

// Makes a function that stores a value in one named cache slot. The cast to the slot's own type
// lets one macro serve signed and unsigned slots without a narrowing warning. It is undefined
// again after the table.
#define SLOT(member) [](Cache& c, std::int32_t v) { c.member = static_cast<decltype(c.member)>(v); }

// Builds the rows for both the parameterised tests and the serial test. A row belongs here only if
// its setter makes exactly one write and its getter exactly one read, because the test compares
// the whole access list. The acquisition-1 line period and the encoder trigger mode, count mode
// and filter width setters make more accesses and are tested separately below.
std::vector<AccessorCase> accessorCases() {
    using O = Operator;
    // These rows convert the value on its way. Masked getters keep the low four bits, so
    // 0xFFFFFFF7 gives 7, 0x35 gives 5 and 0xA3 gives 3. For the input multiple, 40 - 1 = 39 is
    // limited to 31 and reads back as 32 although the cache says 40. Multiplier 0 wraps to
    // 0xFFFFFFFF, which is not limited to 31, and adding 1 on reading wraps it back to 0.
    std::vector<AccessorCase> rows = {
        // The trigger-source getters also refresh their slot.
        {"AcqTrigSource", plainSetter(&O::Op_QorZELT_Set_Acq_TrigSource),
         &O::Op_QorZELT_Get_Acq_TrigSource, 0x03000100, 2, 2,
         [](Cache& c) { c.m_acqTrigSource = 2; }, 3, 3,
         [](Cache& c) { c.m_acqTrigSource = 3; }},
        {"Acq2TrigSource", plainSetter(&O::Op_QorZELT_Set_Acq2_TrigSource),
         &O::Op_QorZELT_Get_Acq2_TrigSource, 0x03000104, 1, 1,
         [](Cache& c) { c.m_acq2TrigSource = 1; }, 255, 255,
         [](Cache& c) { c.m_acq2TrigSource = 255; }},
        // Four bits reach the register; the cache keeps the value as given.
        {"AcqIoMode", plainSetter(&O::Op_QorZELT_Set_Acq_IO_Mode), &O::Op_QorZELT_Get_Acq_IO_Mode,
         0x01020028, 0x12, 0x2, [](Cache& c) { c.m_acqIoMode = 0x12; }, 0xFFFFFFF7u, 7},
        {"Acq2IoMode", plainSetter(&O::Op_QorZELT_Set_Acq2_IO_Mode),
         &O::Op_QorZELT_Get_Acq2_IO_Mode, 0x01020068, 0x12, 0x2,
         [](Cache& c) { c.m_acq2IoMode = 0x12; }, 0x35, 5},
        {"FakeFpgaMode", plainSetter(&O::Op_QorZELT_Set_Acq_Fake_FPGA_Mode),
         &O::Op_QorZELT_Get_Acq_Fake_FPGA_Mode, 0x01030004, 0x12, 0x2,
         [](Cache& c) { c.m_fakeFpgaMode = 0x12; }, 0xA3, 3},
        // Bit 0 reaches the enable; its getter gives the whole register.
        {"Acq2Enable", plainSetter(&O::Op_QorZELT_Set_Acq2_Enable), &O::Op_QorZELT_Get_Acq2_Enable,
         0x01020050, 3, 1, [](Cache& c) { c.m_acq2Enable = 3; }, 0x5, 5},
        // The input multiple: multiplier - 1, at most 31, 0 wrapping; both acquisitions cache the
        // multiplier; the getter adds 1 back.
        {"InputMultiple1", setMultiple, &O::Op_QorZELT_Get_Acq2_Encoder_InputMultiple, 0x01020244,
         1, 0,
         [](Cache& c) { c.m_acqEncoderInputMultiple = c.m_acq2EncoderInputMultiple = 1; }, 0, 1},
        {"InputMultiple32", setMultiple, &O::Op_QorZELT_Get_Acq2_Encoder_InputMultiple, 0x01020244,
         32, 31,
         [](Cache& c) { c.m_acqEncoderInputMultiple = c.m_acq2EncoderInputMultiple = 32; }, 31,
         32},
        {"InputMultiple40", setMultiple, &O::Op_QorZELT_Get_Acq2_Encoder_InputMultiple, 0x01020244,
         40, 31,
         [](Cache& c) { c.m_acqEncoderInputMultiple = c.m_acq2EncoderInputMultiple = 40; }, 31,
         32},
        {"InputMultiple0", setMultiple, &O::Op_QorZELT_Get_Acq2_Encoder_InputMultiple, 0x01020244,
         0, 0xFFFFFFFFu,
         [](Cache& c) { c.m_acqEncoderInputMultiple = c.m_acq2EncoderInputMultiple = 0; },
         0xFFFFFFFFu, 0},
        {"InputMultipleEnable",
         plainSetter(&O::Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple),
         &O::Op_QorZELT_Get_Acq2_Encoder_Enable_InputMultiple, 0x01020240, 1, 1,
         [](Cache& c) { c.m_acqEncoderMultipleEnable = c.m_acq2EncoderMultipleEnable = 1; }, 7,
         7},
    };
    // Settings without masking or conversion. A setting that gains a mask or an offset has to move
    // to the rows above, since plainRow expects the same 32 bits in both directions.
    const std::vector<AccessorCase> plain = {
        plainRow("AcqInternNums", &O::Op_QorZELT_Set_Acq_Intern_TrigNums,
                 &O::Op_QorZELT_Get_Acq_Intern_TrigNums, 0x01020018, SLOT(m_acqInternTrigNums)),
        plainRow("AcqIoPeriod", &O::Op_QorZELT_Set_Acq_IO_TrigPeriod,
                 &O::Op_QorZELT_Get_Acq_IO_TrigPeriod, 0x01020020, SLOT(m_acqIoTrigPeriod)),
        plainRow("AcqIoNums", &O::Op_QorZELT_Set_Acq_IO_TrigNums,
                 &O::Op_QorZELT_Get_Acq_IO_TrigNums, 0x0102002C, SLOT(m_acqIoTrigNums)),
        plainRow("AcqIoDelay", &O::Op_QorZELT_Set_Acq_IO_OutputDelay,
                 &O::Op_QorZELT_Get_Acq_IO_OutputDelay, 0x01020030, SLOT(m_acqIoOutputDelay)),
        plainRow("AcqIoFilter", &O::Op_QorZELT_Set_Acq_IO_FilterWidth,
                 &O::Op_QorZELT_Get_Acq_IO_FilterWidth, 0x01020034, SLOT(m_acqIoFilterWidth)),
        plainRow("AcqIoDiv", &O::Op_QorZELT_Set_Acq_IO_InputDiv,
                 &O::Op_QorZELT_Get_Acq_IO_InputDiv, 0x01020038, SLOT(m_acqIoInputDiv)),
        plainRow("AcqEncoderIgnore", &O::Op_QorZELT_Set_Acq_Encoder_Ignore,
                 &O::Op_QorZELT_Get_Acq_Encoder_Ignore, 0x01020044, SLOT(m_acqEncoderIgnore)),
        plainRow("AcqEncoderDiv", &O::Op_QorZELT_Set_Acq_Encoder_InputDiv,
                 &O::Op_QorZELT_Get_Acq_Encoder_InputDiv, 0x01020048, SLOT(m_acqEncoderInputDiv)),
        plainRow("FakeFpgaPeriod", &O::Op_QorZELT_Set_Acq_Fake_FPGA_Period,
                 &O::Op_QorZELT_Get_Acq_Fake_FPGA_Period, 0x01030008, SLOT(m_fakeFpgaPeriod)),
        plainRow("Acq2InternPeriod", &O::Op_QorZELT_Set_Acq2_Intern_TrigPeriod,
                 &O::Op_QorZELT_Get_Acq2_Intern_TrigPeriod, 0x01020054,
                 SLOT(m_acq2InternTrigPeriod)),
        plainRow("Acq2InternNums", &O::Op_QorZELT_Set_Acq2_Intern_TrigNums,
                 &O::Op_QorZELT_Get_Acq2_Intern_TrigNums, 0x01020058, SLOT(m_acq2InternTrigNums)),
        plainRow("Acq2IoPeriod", &O::Op_QorZELT_Set_Acq2_IO_TrigPeriod,
                 &O::Op_QorZELT_Get_Acq2_IO_TrigPeriod, 0x01020060, SLOT(m_acq2IoTrigPeriod)),
        plainRow("Acq2IoNums", &O::Op_QorZELT_Set_Acq2_IO_TrigNums,
                 &O::Op_QorZELT_Get_Acq2_IO_TrigNums, 0x0102006C, SLOT(m_acq2IoTrigNums)),
        plainRow("Acq2IoDelay", &O::Op_QorZELT_Set_Acq2_IO_OutputDelay,
                 &O::Op_QorZELT_Get_Acq2_IO_OutputDelay, 0x01020070, SLOT(m_acq2IoOutputDelay)),
        plainRow("Acq2IoFilter", &O::Op_QorZELT_Set_Acq2_IO_FilterWidth,
                 &O::Op_QorZELT_Get_Acq2_IO_FilterWidth, 0x01020074, SLOT(m_acq2IoFilterWidth)),
        plainRow("Acq2IoDiv", &O::Op_QorZELT_Set_Acq2_IO_InputDiv,
                 &O::Op_QorZELT_Get_Acq2_IO_InputDiv, 0x01020078, SLOT(m_acq2IoInputDiv)),
        plainRow("Acq2EncoderIgnore", &O::Op_QorZELT_Set_Acq2_Encoder_Ignore,
                 &O::Op_QorZELT_Get_Acq2_Encoder_Ignore, 0x01020084, SLOT(m_acq2EncoderIgnore)),
        plainRow("Acq2EncoderDiv", &O::Op_QorZELT_Set_Acq2_Encoder_InputDiv,
                 &O::Op_QorZELT_Get_Acq2_Encoder_InputDiv, 0x01020088,
                 SLOT(m_acq2EncoderInputDiv)),
    };
    rows.insert(rows.end(), plain.begin(), plain.end());
    return rows;
}

#undef SLOT

// Both tests below run once per row, each on a rig of its own, so a fault or a cached value from
// one row cannot reach the next.
class Accessor : public ::testing::TestWithParam<AccessorCase> {};

TEST_P(Accessor, WritesItsRegisterCachesAndReadsBack) {
    const AccessorCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    Operator& op = rig.op();
    // The expectation starts from the cache as the rig left it, so the default contents need not
    // be known here.
    Cache expected = op.m_param;
    c.cached(expected);

    EXPECT_EQ(c.set(op, c.value), QOR_SUCCESS);
    // The list has to match as a whole: one write and no read. This also pins down that the masked
    // setters write the masked value alone and do not merge it with the register's old bits.
    EXPECT_EQ(rig.accesses(), std::vector<Access>{writeOf(c.address, c.word)});
    EXPECT_TRUE(op.m_param == expected);

    // The getter decodes whatever the register holds; only the source getters touch the cache.
    rig.setWord(c.address, c.rawForGetter);
    // Removes the setter's write from the journal, so that the getter's read is the single entry
    // expected below.
    rig.clearJournal();
    std::int32_t out = kUntouched;
    EXPECT_EQ((op.*c.get)(out, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(out, c.gets);
    EXPECT_EQ(rig.accesses(), std::vector<Access>{readOf(c.address, c.rawForGetter)});
    // An empty function means that the getter leaves the cache alone; expected then still
    // describes the state after the setter.
    if (c.getCaches) c.getCaches(expected);
    EXPECT_TRUE(op.m_param == expected);
}

// Goes through three kinds of failure in turn: a refused write, a refused read and a missing link
// handle. The cache is compared after the first two, which shows that a setter stores its value
// after the write has succeeded and not before.
TEST_P(Accessor, AFailedWriteLeavesTheCacheAndAFailedReadTheOutput) {
    const AccessorCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    Operator& op = rig.op();
    const Cache before = op.m_param;

    rig.station().registers().failWrites(c.address);
    EXPECT_EQ(c.set(op, c.value), QOR_WRITE_FAILED);
    EXPECT_TRUE(op.m_param == before);

    // This includes the trigger-source getters, which refresh their slot on success: a failed read
    // must not put anything into it.
    rig.station().registers().failReads(c.address);
    std::int32_t out = kUntouched;
    EXPECT_EQ((op.*c.get)(out, kHealthyTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(out, kUntouched);
    EXPECT_TRUE(op.m_param == before);

    // Without the handle the result changes from a failed access to QOR_NOT_OPEN, so the accessors
    // tell a station that cannot be reached from a register that does not answer.
    rig.detachHandle();
    EXPECT_EQ(c.set(op, c.value), QOR_NOT_OPEN);
    EXPECT_EQ((op.*c.get)(out, kHealthyTimeoutMs), QOR_NOT_OPEN);
    rig.reattachHandle();
}

// accessorCases() supplies the parameters, so a row added to the table gets both tests without
// further registration.
INSTANTIATE_TEST_SUITE_P(Settings, Accessor, ::testing::ValuesIn(accessorCases()),
                         [](const auto& info) { return info.param.label; });

// A few rows over the serial peer.
class AccessorOverSerial : public ::testing::Test {};

TEST_F(AccessorOverSerial, WritesCachesAndReadsBack) {
    // The rows are picked for their differences: a four-bit mask, a single-bit mask, a word that
    // wraps to 0xFFFFFFFF, and a getter that writes to the cache. A label changed in the table has
    // to be changed here too, or its row is skipped silently.
    for (const AccessorCase& c : accessorCases()) {
        if (c.label != "AcqIoMode" && c.label != "Acq2Enable" && c.label != "InputMultiple0" &&
            c.label != "AcqTrigSource") {
            continue;
        }
        // The loop runs several rows inside one test, so the trace is what names the failing row.
        SCOPED_TRACE(c.label);
        MappedStation rig(RigLink::Serial);
        Cache expected = rig.op().m_param;
        c.cached(expected);
        EXPECT_EQ(c.set(rig.op(), c.value), QOR_SUCCESS);
        // Here the register's content is compared and not the access list, so this test shows that
        // the word survives the serial link but not how many exchanges it took.
        EXPECT_EQ(rig.word(c.address), c.word);
        rig.setWord(c.address, c.rawForGetter);
        std::int32_t out = kUntouched;
        EXPECT_EQ((rig.op().*c.get)(out, kHealthyTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(out, c.gets);
        if (c.getCaches) c.getCaches(expected);
        EXPECT_TRUE(rig.op().m_param == expected);
    }
}

TEST_F(AccessorOverSerial, ASilentCameraFailsTheWriteAndKeepsTheCache) {
    MappedStation rig(RigLink::Serial);
    const Cache before = rig.op().m_param;
    // This is the register that the AcqIoMode row writes, so the fault meets the setter called
    // next.
    rig.station().registers().failWrites(0x01020028);
    EXPECT_EQ(rig.op().Op_QorZELT_Set_Acq_IO_Mode(5, kFailingTimeoutMs), QOR_WRITE_FAILED);
    EXPECT_TRUE(rig.op().m_param == before);
}

// ---- The acquisition-1 line period lays out the light timing again ---------------------------

TEST(InternPeriod, Acquisition1RunsTheLightTimingWithTheNewPeriod) {
    // The journal order matters here: the period is written first, and the light-timing program
    // then reads it back from the same register, 0x01020014. Were the program to run before the
    // write, it would lay out the light for the old period.
    MappedStation rig(RigLink::GigE);
    Operator& op = rig.op();
    // With trigger source 0 the period setter goes on to the light timing. The LED trigger mode
    // and the exposure are set before the call because the program starts inside it.
    op.m_param.m_acqTrigSource = 0;
    op.m_param.m_ledTriggerMode = 4;
    op.m_param.m_exposure3 = 500;

    EXPECT_EQ(op.Op_QorZELT_Set_Acq_Intern_TrigPeriod(10000, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(op.m_param.m_acqInternTrigPeriod, 10000u);
    const std::vector<Access> accesses = rig.accesses();
    // 1 period write + 1 read + 19 writes = 21. The size is asserted, not just expected, because
    // the lines below index into the list.
    ASSERT_EQ(accesses.size(), 21u);  // the period, then the program's read and 19 writes
    EXPECT_EQ(accesses[0], writeOf(0x01020014, 10000));
    EXPECT_EQ(accesses[1], readOf(0x01020014, 10000));
    // The first light word is derived from the period just read: 10000 - 20 = 9980.
    EXPECT_EQ(accesses[2], writeOf(0x01020100, 9980));  // two network ports: 20 ticks less

    // The program's own failure does not undo the period or change the result.
    rig.station().registers().failWrites(0x01020100);
    // The fault sits on the program's first write, after the period has been written. The setter's
    // result therefore speaks for the period alone: QOR_SUCCESS does not tell the caller that the
    // light timing was renewed.
    EXPECT_EQ(op.Op_QorZELT_Set_Acq_Intern_TrigPeriod(20000, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(op.m_param.m_acqInternTrigPeriod, 20000u);
    EXPECT_EQ(rig.word(0x01020014), 20000u);
}

// Trigger source 0 is the same condition under which the acquisition-1 period runs the light
// timing, so the source cannot be the reason that nothing follows here.
TEST(InternPeriod, OtherPeriodsLeaveTheLightTimingAlone) {
    MappedStation rig(RigLink::GigE);
    rig.op().m_param.m_acqTrigSource = 0;
    EXPECT_EQ(rig.op().Op_QorZELT_Set_Acq2_Intern_TrigPeriod(10000, kHealthyTimeoutMs),
              QOR_SUCCESS);
    EXPECT_EQ(rig.op().Op_QorZELT_Set_Acq_IO_TrigPeriod(10000, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.op().Op_QorZELT_Set_Acq_Fake_FPGA_Period(10000, kHealthyTimeoutMs),
              QOR_SUCCESS);
    // Three setters, one write each. A run of the light timing by one of them would add its own
    // read and writes to this count.
    EXPECT_EQ(rig.accesses().size(), 3u);
}

// ---- Encoder control -------------------------------------------------------------------------

struct Acquisition {
    std::string name;
    // Holds this acquisition's trigger mode and count mode; the two acquisitions have separate
    // control registers.
    std::uint32_t control;
    // The filter register that this acquisition's width setter clears to 0; the width itself goes
    // to a register shared by both acquisitions.
    std::uint32_t ownFilter;
    std::uint32_t otherFilter;
    Setter setTriggerMode;
    Setter setCountMode;
    Setter setFilterWidth;
    // There is no filter width getter in this struct, because one getter reads the shared register
    // for both acquisitions.
    Getter getTriggerMode;
    Getter getCountMode;
    // Pointers to cache members, so that one test body can check either acquisition's slots. In
    // m_param.*a.cachedCountMode the dot binds more tightly than .*, so the expression needs no
    // parentheses, whereas a call through a member function pointer does.
    std::int32_t Cache::*cachedTriggerMode;
    std::int32_t Cache::*cachedCountMode;
    std::int32_t Cache::*cachedFilterWidth;
};

void PrintTo(const Acquisition& a, std::ostream* os) { *os << a.name; }

// The two entries mirror each other: the own filter register of one is the other filter register
// of the other, 0x0102004C for acquisition 1 and 0x0102008C for acquisition 2.
const Acquisition kAcq1{"Acq",
                        kAcqEncoderControl,
                        0x0102004C,
                        0x0102008C,
                        &Operator::Op_QorZELT_Set_Acq_Encoder_TriggerMode,
                        &Operator::Op_QorZELT_Set_Acq_Encoder_CountMode,
                        &Operator::Op_QorZELT_Set_Acq_Encoder_FilterWidth,
                        &Operator::Op_QorZELT_Get_Acq_Encoder_TriggerMode,
                        &Operator::Op_QorZELT_Get_Acq_Encoder_CountMode,
                        &Cache::m_acqEncoderTriggerMode,
                        &Cache::m_acqEncoderCountMode,
                        &Cache::m_acqEncoderFilterWidth};
const Acquisition kAcq2{"Acq2",
                        kAcq2EncoderControl,
                        0x0102008C,
                        0x0102004C,
                        &Operator::Op_QorZELT_Set_Acq2_Encoder_TriggerMode,
                        &Operator::Op_QorZELT_Set_Acq2_Encoder_CountMode,
                        &Operator::Op_QorZELT_Set_Acq2_Encoder_FilterWidth,
                        &Operator::Op_QorZELT_Get_Acq2_Encoder_TriggerMode,
                        &Operator::Op_QorZELT_Get_Acq2_Encoder_CountMode,
                        &Cache::m_acq2EncoderTriggerMode,
                        &Cache::m_acq2EncoderCountMode,
                        &Cache::m_acq2EncoderFilterWidth};

class EncoderControl : public ::testing::TestWithParam<Acquisition> {};

// Traced: 0xABCDE1F5 is read, its bits 4 to 7 (F) are cleared, and the low four bits of 0x13 (3)
// take their place, giving 0xABCDE135. The cache keeps the full 0x13, so it can differ from what
// the getter reports.
TEST_P(EncoderControl, CountModeReplacesBitsFourToSevenOnly) {
    const Acquisition& a = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.setWord(a.control, 0xABCDE1F5u);
    EXPECT_EQ((rig.op().*a.setCountMode)(0x13, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.accesses(), (std::vector<Access>{readOf(a.control, 0xABCDE1F5u),
                                                   writeOf(a.control, 0xABCDE135u)}));
    EXPECT_EQ(rig.op().m_param.*a.cachedCountMode, 0x13);

    // Both getters decode the same word, 0xABCDE135: bits 4 to 7 give count mode 3 and bits 0 to 3
    // give trigger mode 5.
    std::int32_t out = kUntouched;
    EXPECT_EQ((rig.op().*a.getCountMode)(out, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(out, 3);
    EXPECT_EQ((rig.op().*a.getTriggerMode)(out, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(out, 5);
}

TEST_P(EncoderControl, TriggerModeReadsTheCountModeAndReplacesBitsZeroToThree) {
    const Acquisition& a = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.setWord(a.control, 0xABCDE135u);
    EXPECT_EQ((rig.op().*a.setTriggerMode)(0x17, kHealthyTimeoutMs), QOR_SUCCESS);
    // The first read fetches the count mode for the conflict check, and the second belongs to the
    // read-modify-write. Count mode 3 and a nonzero trigger mode agree, so 0x17 is masked to 7 and
    // the word becomes 0xABCDE137.
    EXPECT_EQ(rig.accesses(),
              (std::vector<Access>{readOf(a.control, 0xABCDE135u), readOf(a.control, 0xABCDE135u),
                                   writeOf(a.control, 0xABCDE137u)}));
    EXPECT_EQ(rig.op().m_param.*a.cachedTriggerMode, 0x17);
    EXPECT_EQ(rig.op().m_param.*a.cachedCountMode, 3);  // refreshed from the camera
}

TEST_P(EncoderControl, FailedReadModifyWritesLeaveRegisterAndCache) {
    const Acquisition& a = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.setWord(a.control, 0x35u);
    // The slot is matched to the register's count mode beforehand. The trigger mode setter
    // refreshes it from the camera even when its write then fails, and a different starting value
    // would break the whole-cache comparison at the end.
    rig.op().m_param.*a.cachedCountMode = 3;
    const Cache before = rig.op().m_param;

    // A fault armed this way is used up by one access: the next count mode call reads normally and
    // gets as far as its write. That is why the write fault is armed again before the trigger mode
    // call.
    rig.station().registers().failReads(a.control);
    EXPECT_EQ((rig.op().*a.setCountMode)(1, kHealthyTimeoutMs), QOR_READ_FAILED);
    rig.station().registers().failWrites(a.control);
    EXPECT_EQ((rig.op().*a.setCountMode)(1, kHealthyTimeoutMs), QOR_WRITE_FAILED);
    rig.station().registers().failWrites(a.control);
    EXPECT_EQ((rig.op().*a.setTriggerMode)(1, kHealthyTimeoutMs), QOR_WRITE_FAILED);
    EXPECT_EQ(rig.word(a.control), 0x35u);
    EXPECT_TRUE(rig.op().m_param == before);
}

// The shared width register takes the value; this acquisition's own filter register gets 0 and
// the other acquisition's is not touched. Either acquisition's setter changes what the one
// getter gives.
TEST_P(EncoderControl, FilterWidthGoesToTheSharedRegister) {
    const Acquisition& a = GetParam();
    MappedStation rig(RigLink::GigE);
    // Both filter registers start at nonzero values, so a write of 0 to the own register and an
    // untouched other register can be told apart.
    rig.setWord(a.ownFilter, 77);
    rig.setWord(a.otherFilter, 88);
    EXPECT_EQ((rig.op().*a.setFilterWidth)(400, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.accesses(),
              (std::vector<Access>{writeOf(0x01020258, 400), writeOf(a.ownFilter, 0)}));
    EXPECT_EQ(rig.word(a.otherFilter), 88u);
    EXPECT_EQ(rig.op().m_param.*a.cachedFilterWidth, 400);

    std::int32_t out = kUntouched;
    EXPECT_EQ(rig.op().Op_QorZELT_Get_Acq_Encoder_FilterWidth(out, kHealthyTimeoutMs),
              QOR_SUCCESS);
    EXPECT_EQ(out, 400);
}

// A failure of the shared register is not looked at; the own register's write decides.
TEST_P(EncoderControl, FilterWidthIgnoresTheSharedRegistersFailure) {
    const Acquisition& a = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.station().registers().failWrites(0x01020258);
    EXPECT_EQ((rig.op().*a.setFilterWidth)(400, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.op().m_param.*a.cachedFilterWidth, 400);

    // The earlier fault on the shared register is spent, so 500 reaches it before the own
    // register's write fails. The camera then works with 500 while the cache still says 400: the
    // two writes are not undone as a pair.
    rig.station().registers().failWrites(a.ownFilter);
    EXPECT_EQ((rig.op().*a.setFilterWidth)(500, kHealthyTimeoutMs), QOR_WRITE_FAILED);
    EXPECT_EQ(rig.word(0x01020258), 500u);  // already written
    EXPECT_EQ(rig.op().m_param.*a.cachedFilterWidth, 400);
}

INSTANTIATE_TEST_SUITE_P(Acquisitions, EncoderControl, ::testing::Values(kAcq1, kAcq2),
                         [](const auto& info) { return info.param.name; });

// ---- The encoder conflict matrix -------------------------------------------------------------

struct ConflictCase {
    std::string label;
    Acquisition acquisition;
    // As an example, 0x123 holds trigger mode 3 and count mode 2; bit 8 lies outside both fields
    // and has to survive a successful write.
    std::uint32_t controlWord;  // the camera's encoder control register
    // Counts only when the camera's count mode cannot be read.
    std::int32_t cachedCountMode;
    bool countReadFails;
    std::int32_t value;
    QOR_Result result;
};

void PrintTo(const ConflictCase& c, std::ostream* os) { *os << c.label; }

class EncoderConflict : public ::testing::TestWithParam<ConflictCase> {};

// The rule under test: a trigger mode is accepted when it and the count mode are both zero or both
// nonzero. A refusal leaves the register as it was, makes no write and does not cache the value.
TEST_P(EncoderConflict, TriggerAndCountModeAreBothZeroOrBothSet) {
    const ConflictCase& c = GetParam();
    MappedStation rig(RigLink::GigE);
    rig.setWord(c.acquisition.control, c.controlWord);
    rig.op().m_param.*c.acquisition.cachedCountMode = c.cachedCountMode;
    // The single fault hits the read for the conflict check. The later read of the
    // read-modify-write succeeds, so a value that the cached count mode permits can still be
    // written.
    if (c.countReadFails) rig.station().registers().failReads(c.acquisition.control);

    EXPECT_EQ((rig.op().*c.acquisition.setTriggerMode)(c.value, kHealthyTimeoutMs), c.result);
    // A success replaces the low four bits and keeps the rest: 0x1F0 with value 9 becomes 0x1F9.
    const std::uint32_t expectedWord =
        c.result == QOR_SUCCESS
            ? (c.controlWord & ~0xFu) | (static_cast<std::uint32_t>(c.value) & 0xFu)
            : c.controlWord;
    EXPECT_EQ(rig.word(c.acquisition.control), expectedWord);
    // A success needs its write even when the word does not change, as in AcqBothZero, where 0x100
    // is written over 0x100.
    const std::size_t writes = c.result == QOR_SUCCESS ? 1 : 0;
    std::size_t seen = 0;
    // Only writes are counted, because the number of reads depends on whether the setter stops at
    // the conflict check or goes on to the read-modify-write.
    for (const Access& access : rig.accesses()) {
        if (access.operation == qorzelt_sim::Operation::Write) ++seen;
    }
    EXPECT_EQ(seen, writes);
    EXPECT_EQ(rig.op().m_param.*c.acquisition.cachedTriggerMode,
              c.result == QOR_SUCCESS ? c.value : 0);
}

// In the unreadable rows the register and the cache are made to disagree, so the result shows
// which one decided. In AcqUnreadableUsesCachedZero the register's count mode 5 would refuse value
// 0, but the cached 0 lets it through; in AcqUnreadableUsesCachedSet the register's 0 would accept
// value 0, but the cached 5 refuses it.
INSTANTIATE_TEST_SUITE_P(
    Matrix, EncoderConflict,
    ::testing::Values(
        ConflictCase{"AcqBothZero", kAcq1, 0x100, 0, false, 0, QOR_SUCCESS},
        ConflictCase{"AcqBothSet", kAcq1, 0x120, 0, false, 3, QOR_SUCCESS},
        ConflictCase{"AcqModeWithoutCounting", kAcq1, 0x103, 0, false, 4,
                     QOR_ENCODER_MODE_CONFLICT},
        ConflictCase{"AcqZeroWhileCounting", kAcq1, 0x123, 0, false, 0,
                     QOR_ENCODER_MODE_CONFLICT},
        // The camera's count mode rules over the cached one...
        ConflictCase{"AcqCameraOverCache", kAcq1, 0x020, 0, false, 2, QOR_SUCCESS},
        // ...unless it cannot be read: then the cached one decides.
        ConflictCase{"AcqUnreadableUsesCachedSet", kAcq1, 0x000, 5, true, 0,
                     QOR_ENCODER_MODE_CONFLICT},
        ConflictCase{"AcqUnreadableUsesCachedZero", kAcq1, 0x050, 0, true, 0, QOR_SUCCESS},
        ConflictCase{"Acq2BothZero", kAcq2, 0x100, 0, false, 0, QOR_SUCCESS},
        ConflictCase{"Acq2BothSet", kAcq2, 0x1F0, 0, false, 9, QOR_SUCCESS},
        ConflictCase{"Acq2ModeWithoutCounting", kAcq2, 0x000, 0, false, 1,
                     QOR_ENCODER_MODE_CONFLICT},
        ConflictCase{"Acq2ZeroWhileCounting", kAcq2, 0x0F1, 0, false, 0,
                     QOR_ENCODER_MODE_CONFLICT},
        ConflictCase{"Acq2UnreadableUsesCachedSet", kAcq2, 0x000, 5, true, 0,
                     QOR_ENCODER_MODE_CONFLICT}),
    [](const auto& info) { return info.param.label; });

// To switch counting off, the count mode goes to 0 first, then the trigger mode.
TEST(EncoderConflictOrder, CountModeOffFirstThenTriggerMode) {
    MappedStation rig(RigLink::GigE);
    Operator& op = rig.op();
    rig.setWord(kAcqEncoderControl, 0x123);
    ASSERT_EQ(op.Op_QorZELT_Set_Acq_Encoder_TriggerMode(0, kHealthyTimeoutMs),
              QOR_ENCODER_MODE_CONFLICT);
    // The count mode setter makes no conflict check: it takes 0x123 to 0x103, a trigger mode
    // without counting. This passing state is what makes the way to 0x100 possible, since the
    // trigger mode cannot go to 0 first.
    ASSERT_EQ(op.Op_QorZELT_Set_Acq_Encoder_CountMode(0, kHealthyTimeoutMs), QOR_SUCCESS);
    ASSERT_EQ(op.Op_QorZELT_Set_Acq_Encoder_TriggerMode(0, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.word(kAcqEncoderControl), 0x100u);  // the enable bit is the sequences' own
}

// ---- While acquiring or not open ---------------------------------------------------------------

// Every setter, by name, with a value that would change its register.
std::vector<std::pair<std::string, std::function<QOR_Result(Operator&)>>> everySetter() {
    using O = Operator;
    std::vector<std::pair<std::string, std::function<QOR_Result(Operator&)>>> out;
    const std::vector<std::pair<std::string, Setter>> setters = {
        {"Acq_TrigSource", &O::Op_QorZELT_Set_Acq_TrigSource},
        {"Acq_Intern_TrigPeriod", &O::Op_QorZELT_Set_Acq_Intern_TrigPeriod},
        {"Acq_Intern_TrigNums", &O::Op_QorZELT_Set_Acq_Intern_TrigNums},
        {"Acq_IO_TrigPeriod", &O::Op_QorZELT_Set_Acq_IO_TrigPeriod},
        {"Acq_IO_Mode", &O::Op_QorZELT_Set_Acq_IO_Mode},
        {"Acq_IO_TrigNums", &O::Op_QorZELT_Set_Acq_IO_TrigNums},
        {"Acq_IO_OutputDelay", &O::Op_QorZELT_Set_Acq_IO_OutputDelay},
        {"Acq_IO_FilterWidth", &O::Op_QorZELT_Set_Acq_IO_FilterWidth},
        {"Acq_IO_InputDiv", &O::Op_QorZELT_Set_Acq_IO_InputDiv},
        {"Acq_Encoder_TriggerMode", &O::Op_QorZELT_Set_Acq_Encoder_TriggerMode},
        {"Acq_Encoder_CountMode", &O::Op_QorZELT_Set_Acq_Encoder_CountMode},
        {"Acq_Encoder_Ignore", &O::Op_QorZELT_Set_Acq_Encoder_Ignore},
        {"Acq_Encoder_InputDiv", &O::Op_QorZELT_Set_Acq_Encoder_InputDiv},
        {"Acq_Encoder_FilterWidth", &O::Op_QorZELT_Set_Acq_Encoder_FilterWidth},
        {"Acq_Encoder_Enable_InputMultiple",
         &O::Op_QorZELT_Set_Acq_Encoder_Enable_InputMultiple},
        {"Acq_Fake_FPGA_Mode", &O::Op_QorZELT_Set_Acq_Fake_FPGA_Mode},
        {"Acq_Fake_FPGA_Period", &O::Op_QorZELT_Set_Acq_Fake_FPGA_Period},
        {"Acq2_Enable", &O::Op_QorZELT_Set_Acq2_Enable},
        {"Acq2_TrigSource", &O::Op_QorZELT_Set_Acq2_TrigSource},
        {"Acq2_Intern_TrigPeriod", &O::Op_QorZELT_Set_Acq2_Intern_TrigPeriod},
        {"Acq2_Intern_TrigNums", &O::Op_QorZELT_Set_Acq2_Intern_TrigNums},
        {"Acq2_IO_TrigPeriod", &O::Op_QorZELT_Set_Acq2_IO_TrigPeriod},
        {"Acq2_IO_Mode", &O::Op_QorZELT_Set_Acq2_IO_Mode},
        {"Acq2_IO_TrigNums", &O::Op_QorZELT_Set_Acq2_IO_TrigNums},
        {"Acq2_IO_OutputDelay", &O::Op_QorZELT_Set_Acq2_IO_OutputDelay},
        {"Acq2_IO_FilterWidth", &O::Op_QorZELT_Set_Acq2_IO_FilterWidth},
        {"Acq2_IO_InputDiv", &O::Op_QorZELT_Set_Acq2_IO_InputDiv},
        {"Acq2_Encoder_TriggerMode", &O::Op_QorZELT_Set_Acq2_Encoder_TriggerMode},
        {"Acq2_Encoder_CountMode", &O::Op_QorZELT_Set_Acq2_Encoder_CountMode},
        {"Acq2_Encoder_Ignore", &O::Op_QorZELT_Set_Acq2_Encoder_Ignore},
        {"Acq2_Encoder_InputDiv", &O::Op_QorZELT_Set_Acq2_Encoder_InputDiv},
        {"Acq2_Encoder_FilterWidth", &O::Op_QorZELT_Set_Acq2_Encoder_FilterWidth},
    };
    // The member pointer is copied into each lambda because the setters vector is gone once this
    // function has returned.
    for (const auto& [name, setter] : setters) {
        out.emplace_back(name,
                         [setter](Operator& op) { return (op.*setter)(1, kHealthyTimeoutMs); });
    }
    // Added by hand because its parameter is unsigned and its pointer does not fit the list of
    // Setter pointers.
    out.emplace_back("Acq_Encoder_InputMultiple", [](Operator& op) {
        return op.Op_QorZELT_Set_Acq_Encoder_InputMultiple(5, kHealthyTimeoutMs);
    });
    return out;
}

// Returns bare member pointers, since the getters share one signature. The name serves to identify
// the getter in a failure message. A new getter has to be added here to be covered by the
// acquiring and not-open tests.
std::vector<std::pair<std::string, Getter>> everyGetter() {
    using O = Operator;
    return {
        {"Acq_TrigSource", &O::Op_QorZELT_Get_Acq_TrigSource},
        {"Acq_Intern_TrigPeriod", &O::Op_QorZELT_Get_Acq_Intern_TrigPeriod},
        {"Acq_Intern_TrigNums", &O::Op_QorZELT_Get_Acq_Intern_TrigNums},
        {"Acq_IO_TrigPeriod", &O::Op_QorZELT_Get_Acq_IO_TrigPeriod},
        {"Acq_IO_Mode", &O::Op_QorZELT_Get_Acq_IO_Mode},
        {"Acq_IO_TrigNums", &O::Op_QorZELT_Get_Acq_IO_TrigNums},
        {"Acq_IO_OutputDelay", &O::Op_QorZELT_Get_Acq_IO_OutputDelay},
        {"Acq_IO_FilterWidth", &O::Op_QorZELT_Get_Acq_IO_FilterWidth},
        {"Acq_IO_InputDiv", &O::Op_QorZELT_Get_Acq_IO_InputDiv},
        {"Acq_Encoder_TriggerMode", &O::Op_QorZELT_Get_Acq_Encoder_TriggerMode},
        {"Acq_Encoder_CountMode", &O::Op_QorZELT_Get_Acq_Encoder_CountMode},
        {"Acq_Encoder_Ignore", &O::Op_QorZELT_Get_Acq_Encoder_Ignore},
        {"Acq_Encoder_InputDiv", &O::Op_QorZELT_Get_Acq_Encoder_InputDiv},
        {"Acq_Encoder_FilterWidth", &O::Op_QorZELT_Get_Acq_Encoder_FilterWidth},
        {"Acq_Fake_FPGA_Mode", &O::Op_QorZELT_Get_Acq_Fake_FPGA_Mode},
        {"Acq_Fake_FPGA_Period", &O::Op_QorZELT_Get_Acq_Fake_FPGA_Period},
        {"Acq2_Enable", &O::Op_QorZELT_Get_Acq2_Enable},
        {"Acq2_TrigSource", &O::Op_QorZELT_Get_Acq2_TrigSource},
        {"Acq2_Intern_TrigPeriod", &O::Op_QorZELT_Get_Acq2_Intern_TrigPeriod},
        {"Acq2_Intern_TrigNums", &O::Op_QorZELT_Get_Acq2_Intern_TrigNums},
        {"Acq2_IO_TrigPeriod", &O::Op_QorZELT_Get_Acq2_IO_TrigPeriod},
        {"Acq2_IO_Mode", &O::Op_QorZELT_Get_Acq2_IO_Mode},
        {"Acq2_IO_TrigNums", &O::Op_QorZELT_Get_Acq2_IO_TrigNums},
        {"Acq2_IO_OutputDelay", &O::Op_QorZELT_Get_Acq2_IO_OutputDelay},
        {"Acq2_IO_FilterWidth", &O::Op_QorZELT_Get_Acq2_IO_FilterWidth},
        {"Acq2_IO_InputDiv", &O::Op_QorZELT_Get_Acq2_IO_InputDiv},
        {"Acq2_Encoder_TriggerMode", &O::Op_QorZELT_Get_Acq2_Encoder_TriggerMode},
        {"Acq2_Encoder_CountMode", &O::Op_QorZELT_Get_Acq2_Encoder_CountMode},
        {"Acq2_Encoder_Ignore", &O::Op_QorZELT_Get_Acq2_Encoder_Ignore},
        {"Acq2_Encoder_InputDiv", &O::Op_QorZELT_Get_Acq2_Encoder_InputDiv},
        {"Acq2_Encoder_Enable_InputMultiple",
         &O::Op_QorZELT_Get_Acq2_Encoder_Enable_InputMultiple},
        {"Acq2_Encoder_InputMultiple", &O::Op_QorZELT_Get_Acq2_Encoder_InputMultiple},
    };
}

TEST(Acquiring, EverySetterRefusesWithoutAccessAndEveryGetterStillReads) {
    MappedStation rig(RigLink::GigE);
    Operator& op = rig.op();
    op.m_param.m_acqTrigSource = 0;  // so the line period would also run the light timing
    op.m_stateWord = qorzelt::kStationAcquiring;
    const Cache before = op.m_param;

    // One station serves the whole loop, and the checks after it cover the setters together: no
    // access at all, which rules out even the reads that the encoder setters make before writing.
    for (const auto& [name, set] : everySetter()) {
        EXPECT_EQ(set(op), QOR_ACQUISITION_RUNNING) << name;
    }
    EXPECT_TRUE(rig.accesses().empty());
    // Compared before the getters run, because the trigger-source getters refresh their cache
    // slots on success.
    EXPECT_TRUE(op.m_param == before);

    const auto getters = everyGetter();
    for (const auto& [name, get] : getters) {
        std::int32_t out = kUntouched;
        EXPECT_EQ((op.*get)(out, kHealthyTimeoutMs), QOR_SUCCESS) << name;
    }
    // One access per getter, so acquiring changes neither whether the camera is asked nor how
    // often.
    EXPECT_EQ(rig.accesses().size(), getters.size());
}

TEST(NotOpen, EverySetterAndGetterRefusesWithoutAccess) {
    MappedStation rig(RigLink::GigE);
    Operator& op = rig.op();
    // The link handle stays in place, so the refusal comes from the open flag and not from a
    // missing handle.
    op.m_isOpen = false;
    op.m_stateWord = qorzelt::kStationAcquiring;  // the open check comes first
    for (const auto& [name, set] : everySetter()) EXPECT_EQ(set(op), QOR_NOT_OPEN) << name;
    for (const auto& [name, get] : everyGetter()) {
        std::int32_t out = kUntouched;
        EXPECT_EQ((op.*get)(out, kHealthyTimeoutMs), QOR_NOT_OPEN) << name;
        EXPECT_EQ(out, kUntouched) << name;
    }
    EXPECT_TRUE(rig.accesses().empty());
}

}  // namespace
