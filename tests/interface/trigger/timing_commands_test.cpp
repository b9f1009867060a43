// The LED and trigger timing commands on a simulated three-station device, through the camera
// class: the raw window registers (each method on its own register, on every station, also while
// acquiring), the LED trigger mode with the fusion geometry it refreshes, the timing cycle, the
// longest exposure, and the exposure setters and getters against the modes they serve.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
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

constexpr std::uint32_t kTimeoutMs = 100;
// The mode setter stores one bit pattern here on each station. The values this file expects are 1,
// 3, 4 and 7, and the mode getter turns the pattern on station 1 back into a mode.
constexpr std::uint32_t kLightMask = 0x01020230;
constexpr std::uint32_t kTimingCycle = 0x01020100;
constexpr std::uint32_t kLinePeriod = 0x01020014;

// ---- The window table ---------------------------------------------------------------------------

enum Kind { kLight, kTrigger };

// One row per window: the setter and getter of the same name, and the register both must reach.
// The tests loop over these rows instead of having a test per method, so a new window needs only a
// new row to be covered by both window tests.
struct WindowCase {
    const char* name;
    std::function<QOR_Result(QorZELTCamera&, std::uint32_t)> set;
    std::function<QOR_Result(QorZELTCamera&, std::uint32_t*)> get;
    std::uint32_t address;
    // Used only to choose the expected error text: a failing light window is logged as Set_LED, a
    // failing trigger window as Set_Trig, whatever the exact method.
    Kind kind;
};

// Builds a row from the part of the name that setter and getter share. WINDOW(TRIG_END_5, ...)
// pastes it into QorZELT_Set_TRIG_END_5 and QorZELT_Get_TRIG_END_5 and also turns it into the
// row's name, so a failure message matches the method at fault. The lambdas need no capture
// because kTimeoutMs is a namespace constant. The order of the values must follow the members of
// WindowCase.
#define WINDOW(infix, address, kind)                                               \
    WindowCase {                                                                   \
        #infix,                                                                    \
            [](QorZELTCamera& c, std::uint32_t v) {                                \
                return c.QorZELT_Set_##infix(v, kTimeoutMs);                       \
            },                                                                     \
            [](QorZELTCamera& c, std::uint32_t* v) {                               \
                return c.QorZELT_Get_##infix(v, kTimeoutMs);                       \
            },                                                                     \
            address, kind                                                          \
    }

// The rows are built on the first call and then shared. A row's position also matters: it goes
// into the seed of its register, so tests pass the index around rather than the address.
const std::vector<WindowCase>& windowCases() {
    static const std::vector<WindowCase> cases = {
        WINDOW(LED_START_0_R, 0x01020104, kLight),
        WINDOW(LED_END_0_R, 0x01020108, kLight),
        WINDOW(LED_START_0_G, 0x01020114, kLight),
        WINDOW(LED_END_0_G, 0x01020118, kLight),
        WINDOW(LED_START_0_B, 0x01020124, kLight),
        WINDOW(LED_END_0_B, 0x01020128, kLight),
        WINDOW(LED_START_0_RSV, 0x01020134, kLight),
        WINDOW(LED_END_0_RSV, 0x01020138, kLight),
        WINDOW(LED_START_1_R, 0x01020144, kLight),
        WINDOW(LED_END_1_R, 0x01020148, kLight),
        WINDOW(LED_START_1_G, 0x01020154, kLight),
        WINDOW(LED_END_1_G, 0x01020158, kLight),
        WINDOW(LED_START_1_B, 0x01020164, kLight),
        WINDOW(LED_END_1_B, 0x01020168, kLight),
        WINDOW(LED_START_1_RSV, 0x01020174, kLight),
        WINDOW(LED_END_1_RSV, 0x01020178, kLight),
        WINDOW(LED_START_OUT_0, 0x01020184, kLight),
        WINDOW(LED_END_OUT_0, 0x01020188, kLight),
        WINDOW(LED_START_OUT_1, 0x01020194, kLight),
        WINDOW(LED_END_OUT_1, 0x01020198, kLight),
        WINDOW(LED_START_OUT_2, 0x010201A4, kLight),
        WINDOW(LED_END_OUT_2, 0x010201A8, kLight),
        WINDOW(LED_START_OUT_3, 0x010201B4, kLight),
        WINDOW(LED_END_OUT_3, 0x010201B8, kLight),
        WINDOW(TRIG_START_0, 0x01020200, kTrigger),
        WINDOW(TRIG_END_0, 0x01020204, kTrigger),
        WINDOW(TRIG_START_1, 0x01020208, kTrigger),
        WINDOW(TRIG_END_1, 0x0102020C, kTrigger),
        WINDOW(TRIG_START_2, 0x01020210, kTrigger),
        WINDOW(TRIG_END_2, 0x01020214, kTrigger),
        WINDOW(TRIG_START_3, 0x01020218, kTrigger),
        WINDOW(TRIG_END_3, 0x0102021C, kTrigger),
        WINDOW(TRIG_START_4, 0x01020220, kTrigger),
        WINDOW(TRIG_END_4, 0x01020224, kTrigger),
        WINDOW(TRIG_START_5, 0x01020228, kTrigger),
        WINDOW(TRIG_END_5, 0x0102022C, kTrigger),
    };
    return cases;
}

#undef WINDOW

// A distinct word per register and station.
std::uint32_t seedOf(std::size_t index, int position) {
    // The station sits above the low twelve bits and the row index within them: row 3 on station 2
    // gives 0x2003. Words stay distinct as long as the table has fewer than 0x1000 rows, so a
    // value read from the wrong register or the wrong station can be told apart.
    return 0x1000 * static_cast<std::uint32_t>(position) + static_cast<std::uint32_t>(index);
}

// Fixture for commands that depend on the line period. It adds seeding and checking of the window
// registers to the three-station camera. Tests call restart() right before the step they examine,
// so journal and log hold only what that step caused.
class TimingCommands : public ThreeStationCamera {
protected:
    // The period has to be set before any test runs, because the longest exposure is derived from
    // it: 20 kHz gives 200000 / 20 = 10000 ticks of 5 ns, a line of 50 microseconds.
    void SetUp() override {
        ThreeStationCamera::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the camera is used.
        if (HasFatalFailure()) return;
        // A line of 10000 ticks on the internal trigger: 9960 usable with three ports.
        ASSERT_EQ(camera().QorZELT_Set_Acq_Intern_TrigPeriod(20.0F, kTimeoutMs), QOR_SUCCESS);
        // Comes last, so that the register writes and the info line of the period setter above are
        // not counted in a test.
        restart();
    }

    // Puts the words straight into the simulated registers instead of going through the setters
    // under test. Call it again after a setter has run, since expectOnlyChanged() compares against
    // untouched seeds.
    void seedWindows() {
        const auto& cases = windowCases();
        for (int p = 1; p <= kStations; ++p) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                registers(p).poke(cases[i].address, seedOf(i, p));
            }
        }
    }
    std::vector<qorzelt_sim::JournalEntry> writes() { return accesses(Operation::Write); }
    // Every window of every station holds its seed except `changed` (index), which holds value.
    void expectOnlyChanged(std::size_t changed, std::uint32_t value) {
        const auto& cases = windowCases();
        for (int p = 1; p <= kStations; ++p) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                // Going over all stations catches both a setter that skips a station and one that
                // hits a neighbouring window. EXPECT lets the loops go on, so one run lists each
                // wrong register.
                EXPECT_EQ(registers(p).peek(cases[i].address), i == changed ? value : seedOf(i, p))
                    << cases[i].name << " on station " << p;
            }
        }
    }
    // Returns nothing because ASSERT_EQ can only be used in a void function. The restart drops the
    // mode setter's own writes and info line, so callers can count from zero.
    void setMode(QorZELT_LED_TriggerMode mode) {
        ASSERT_EQ(camera().QorZELT_Set_LED_TriggerMode(mode, kTimeoutMs), QOR_SUCCESS);
        restart();
    }
    // Ticks between start and end of a light window, without counting the end tick itself. The
    // channels lie 0x10 apart: channel 2 reads 0x01020128 minus 0x01020124, the pair listed above
    // as LED_END_0_B and LED_START_0_B.
    std::uint32_t windowLength(int position, int channel) {
        const auto block = static_cast<std::uint32_t>(channel);
        return registers(position).peek(0x01020108 + 0x10 * block) -
               registers(position).peek(0x01020104 + 0x10 * block);
    }

};

// ---- Windows ------------------------------------------------------------------------------------

TEST_F(TimingCommands, EveryWindowMethodOwnsOneRegister) {
    const auto& cases = windowCases();
    // The idle pass comes first; the second pass starts the acquisition once and keeps it running
    // over all rows until the stop after the loop.
    for (const bool acquiring : {false, true}) {
        if (acquiring) {
            ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(std::string(cases[i].name) + (acquiring ? " acquiring" : " idle"));
            // Undoes the value the previous row wrote, which would otherwise show up as a second
            // changed window.
            seedWindows();
            restart();
            // Far above the seeds, which stay below 0x4000, so the new value can't be mistaken for
            // one, and different for each row.
            const std::uint32_t value = 0xABC00000u + static_cast<std::uint32_t>(i);
            EXPECT_EQ(cases[i].set(camera(), value), QOR_SUCCESS);
            expectOnlyChanged(i, value);
            // expectOnlyChanged() sees just the window registers. The count also rules out
            // repeated writes and writes to other registers: one per station, so three, even with
            // the acquisition running.
            EXPECT_EQ(writes().size(), static_cast<std::size_t>(kStations));
            EXPECT_TRUE(log_.newLines().empty()) << "window setters log only failures";

            // After the setter all stations hold the same value. Fresh seeds make the stations
            // differ again, so the getter's result proves that it reads station 1: row 4 must give
            // 0x1004, not 0x2004 or 0x3004.
            seedWindows();
            std::uint32_t out = 0;
            EXPECT_EQ(cases[i].get(camera(), &out), QOR_SUCCESS);
            EXPECT_EQ(out, seedOf(i, 1));
        }
    }
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

TEST_F(TimingCommands, AWindowFailureOnStation2NamesItsKind) {
    const auto& cases = windowCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        seedWindows();
        restart();
        // The stations are written in order, so a refusal in the middle shows both sides: station
        // 1 already has 77 and is not rolled back, station 3 still has its seed. 77 is below the
        // smallest seed, 0x1000, so the two can't be confused.
        registers(2).failWrites(cases[i].address);
        EXPECT_EQ(cases[i].set(camera(), 77), QOR_WRITE_FAILED);
        EXPECT_EQ(registers(1).peek(cases[i].address), 77u);
        EXPECT_EQ(registers(3).peek(cases[i].address), seedOf(i, 3));
        const auto lines = log_.newLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "error");
        EXPECT_EQ(lines[0].message, std::string("Station:2, ") +
                                        (cases[i].kind == kLight ? "Set_LED" : "Set_Trig") +
                                        "(77) error, ret:61");

        // A marker value: a getter whose read fails must leave the caller's variable alone.
        std::uint32_t out = 5;
        registers(1).failReads(cases[i].address);
        EXPECT_EQ(cases[i].get(camera(), &out), QOR_READ_FAILED);
        EXPECT_EQ(out, 5u);
        EXPECT_EQ(cases[i].get(camera(), nullptr), QOR_INVALID_ARGUMENT);
    }
}

// ---- LED trigger mode ---------------------------------------------------------------------------

TEST_F(TimingCommands, ModeSetterWritesTheMaskOnEveryStationAndTheGetterDecodesIt) {
    struct Case {
        QorZELT_LED_TriggerMode mode;
        std::uint32_t mask;  // with the selection the camera opens with
    };
    // The number of set bits matches the number of phases of the mode: 1 and 4 have one, 3 has two
    // and 7 has three. The fusion geometry and the longest exposure below divide by that same
    // number.
    const Case cases[] = {{LED_SingleBrightness, 1},
                          {LED_SeparateTimedFlashingBrightness, 3},
                          {LED_BacklightOnly, 4},
                          {LED_TripleIndependentBrightness, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        restart();
        EXPECT_EQ(camera().QorZELT_Set_LED_TriggerMode(c.mode, kTimeoutMs), QOR_SUCCESS);
        for (int p = 1; p <= kStations; ++p) EXPECT_EQ(registers(p).peek(kLightMask), c.mask);
        QorZELT_LED_TriggerMode read = LED_BacklightOnly;
        EXPECT_EQ(camera().QorZELT_Get_LED_TriggerMode(&read, kTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(read, c.mode);
        const auto lines = log_.newLinesContaining("SetEnable_Multi_Trig");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, "SetEnable_Multi_Trig:" + std::to_string(c.mode));
    }
}

// A failed mask read leaves the caller's mode as it was (it must not receive an uninitialised
// value); a null output gives 10 without reading.
TEST_F(TimingCommands, ModeGetterWritesOnlyOnSuccess) {
    registers(1).failReads(kLightMask);
    auto mode = static_cast<QorZELT_LED_TriggerMode>(-42);
    EXPECT_EQ(camera().QorZELT_Get_LED_TriggerMode(&mode, kTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(mode, static_cast<QorZELT_LED_TriggerMode>(-42));
    // The failed read above used the journal too; clearing it makes the empty check below speak
    // for the null call alone.
    restart();
    EXPECT_EQ(camera().QorZELT_Get_LED_TriggerMode(nullptr, kTimeoutMs), QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(journal().empty());
}

TEST_F(TimingCommands, ModeSetterRefusesWhileAcquiringAndNamesTheFailingStation) {
    registers(2).failWrites(kLightMask);
    EXPECT_EQ(camera().QorZELT_Set_LED_TriggerMode(LED_TripleIndependentBrightness, kTimeoutMs),
              QOR_WRITE_FAILED);
    auto errors = log_.newLinesContaining("error, ret:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Station:2, SetEnable_Multi_Trig(7) error, ret:61");

    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    restart();
    EXPECT_EQ(camera().QorZELT_Set_LED_TriggerMode(LED_SingleBrightness, kTimeoutMs),
              QOR_ACQUISITION_RUNNING);
    // Looks at the mask register only, so this holds even if something else is written while the
    // acquisition runs.
    for (const auto& e : writes()) EXPECT_NE(e.address, kLightMask);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
}

// With the fusion on, the one-phase modes conflict with it (53 after the info line, nothing
// written); a multi-phase mode gives the fusion the new light images' geometry.
TEST_F(TimingCommands, ModeSetterWithFusionOn) {
    // The test switches the fusion on directly in the camera's private state, so it also has to
    // switch it off itself at the end.
    QorZELTCamera_p& p = cameraPrivate();
    ASSERT_NE(p.fusion, nullptr);
    p.fusionEnabled = 1;
    for (const auto mode : {LED_SingleBrightness, LED_BacklightOnly}) {
        restart();
        EXPECT_EQ(camera().QorZELT_Set_LED_TriggerMode(mode, kTimeoutMs), QOR_FUSION_CONFLICT);
        EXPECT_TRUE(writes().empty());
        const auto lines = log_.newLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, "SetEnable_Multi_Trig:" + std::to_string(mode));
    }

    const std::int32_t height = p.stations.front()->m_height;
    // The image bytes of all stations together, from the simulated model's own geometry.
    std::int32_t fullWidth = 0;
    // The stations lie side by side in the composed image, so its width is the sum of their
    // picture widths, while the height is taken from the first station alone.
    for (int s = 1; s <= kStations; ++s) {
        fullWidth += static_cast<std::int32_t>(device_->station(s).pictureWidth());
    }
    ASSERT_GT(fullWidth, 0);
    struct Case {
        QorZELT_LED_TriggerMode mode;
        bool roi;
        std::int32_t width;
        std::int32_t lines;
    };
    // The light images share the lines of a frame, so each gets a half or a third of the height,
    // rounded down. With the region on, its width replaces the full one; both ends belong to it:
    // 119 - 20 + 1 = 100.
    const Case cases[] = {
        {LED_TripleIndependentBrightness, false, fullWidth, height / 3},
        {LED_SeparateTimedFlashingBrightness, false, fullWidth, height / 2},
        {LED_TripleIndependentBrightness, true, 100, height / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The bounds are filled in for every case, so the first two also show that they have no
        // effect while the region is disabled.
        p.roi.enable = c.roi;
        p.roi.start = 20;
        p.roi.end = 119;
        // Neighbouring cases share results, such as the full width in the first two. Resetting the
        // fields to -1 ensures that a match comes from this call and not from the previous case.
        p.fusion->param.width = p.fusion->param.composedWidth = p.fusion->param.linesPerImage = -1;
        EXPECT_EQ(camera().QorZELT_Set_LED_TriggerMode(c.mode, kTimeoutMs), QOR_SUCCESS);
        EXPECT_EQ(p.fusion->param.width, c.width);
        EXPECT_EQ(p.fusion->param.composedWidth, c.width);
        EXPECT_EQ(p.fusion->param.linesPerImage, c.lines);
    }
    p.roi.enable = false;
    p.fusionEnabled = 0;
}

// ---- Cycle and longest exposure -----------------------------------------------------------------

TEST_F(TimingCommands, TimingCycleInMicroseconds) {
    // The register counts ticks of 5 ns, 200 to the microsecond: 9980 / 200 = 49.9.
    registers(1).poke(kTimingCycle, 9980);
    float cycle = 0;
    EXPECT_EQ(camera().QorZELT_Get_Timing_Cycle(&cycle, kTimeoutMs), QOR_SUCCESS);
    EXPECT_FLOAT_EQ(cycle, 49.9F);
    registers(1).failReads(kTimingCycle);
    EXPECT_EQ(camera().QorZELT_Get_Timing_Cycle(&cycle, kTimeoutMs), QOR_READ_FAILED);
    EXPECT_FLOAT_EQ(cycle, 49.9F);
    EXPECT_EQ(camera().QorZELT_Get_Timing_Cycle(nullptr, kTimeoutMs), QOR_INVALID_ARGUMENT);
}

TEST_F(TimingCommands, LongestExposurePerMode) {
    struct Case {
        QorZELT_LED_TriggerMode mode;
        float microseconds;  // 10000-tick line, acquisition 2 off
    };
    // The 50 microsecond line is divided by the number of phases, and 0.1 microseconds, or 20
    // ticks, are taken off each share: 50 - 0.1 = 49.9, 25 - 0.1 = 24.9 and about 16.67 - 0.1 =
    // 16.57.
    const Case cases[] = {{LED_SingleBrightness, 49.9F},
                          {LED_BacklightOnly, 49.9F},
                          {LED_SeparateTimedFlashingBrightness, 24.9F},
                          {LED_TripleIndependentBrightness, 50.0F / 3.0F - 0.1F}};
    for (const Case& c : cases) {
        setMode(c.mode);
        float longest = 0;
        EXPECT_EQ(camera().QorZELT_Get_TimeLine_Max(&longest, 0), QOR_SUCCESS);
        EXPECT_NEAR(longest, c.microseconds, 1e-4F) << c.mode;
        EXPECT_TRUE(journal().empty()) << "from cached values only";
    }
    // Under the encoder the line rate is not known: 1, output untouched.
    ASSERT_EQ(camera().QorZELT_Set_Acq_TrigSource(QorZELT_Trigger_Encoder, kTimeoutMs),
              QOR_SUCCESS);
    // Any value that the call would not produce for this line will do; it must still be there
    // after the failure.
    float longest = 7;
    EXPECT_EQ(camera().QorZELT_Get_TimeLine_Max(&longest, 0), QOR_FAILED);
    EXPECT_EQ(longest, 7);
    EXPECT_EQ(camera().QorZELT_Get_TimeLine_Max(nullptr, 0), QOR_INVALID_ARGUMENT);
}

// ---- Exposures ----------------------------------------------------------------------------------

// Each exposure setter against each mode: where it serves the mode, every station caches the
// counts and lays out windows of those lengths on the mode's channels, and the getter reads
// them back (one tick longer); elsewhere 10 from station 1 with nothing written.
TEST_F(TimingCommands, ExposureSettersServeTheirModes) {
    // The text in args must be the values as the log prints them, since it is compared with both
    // the info line and the error line.
    struct Setter {
        int count;  // values the setter takes
        std::function<QOR_Result(QorZELTCamera&)> set;
        const char* args;
    };
    const Setter setters[] = {
        {1, [](QorZELTCamera& c) { return c.QorZELT_Set_LED_ExposureTime1(10.0F, 0); }, "10"},
        {2, [](QorZELTCamera& c) { return c.QorZELT_Set_LED_ExposureTime2(10.0F, 12.0F, 0); },
         "10,12"},
        {3,
         [](QorZELTCamera& c) { return c.QorZELT_Set_LED_ExposureTime3(10.0F, 12.0F, 14.0F, 0); },
         "10,12,14"},
    };
    struct Mode {
        QorZELT_LED_TriggerMode mode;
        // Decides the expected outcome of each pairing. Of the twelve pairs of mode and setter,
        // four are served and eight refused.
        int servedBy;                   // the setter's value count that serves it
        std::vector<int> channels;      // lit channels, ascending
        // Paired with channels by index, so both lists need the same length. The first entries
        // must also follow the order of the getter's outputs, because the read-back check takes
        // its expected values from them.
        std::vector<std::uint32_t> ticks;  // their window lengths
    };
    // At 200 ticks per microsecond, 10, 12 and 14 become 2000, 2400 and 2800. LED_SingleBrightness
    // takes one value but lights two channels with it, hence the repeated 2000; LED_BacklightOnly
    // uses its one value on channel 2.
    const Mode modes[] = {
        {LED_SingleBrightness, 1, {0, 1}, {2000, 2000}},
        {LED_SeparateTimedFlashingBrightness, 2, {0, 1}, {2000, 2400}},
        {LED_BacklightOnly, 1, {2}, {2000}},
        {LED_TripleIndependentBrightness, 3, {0, 1, 2}, {2000, 2400, 2800}},
    };
    for (const Mode& m : modes) {
        for (const Setter& s : setters) {
            SCOPED_TRACE(std::to_string(m.mode) + " with " + s.args);
            setMode(m.mode);
            const bool serves = m.servedBy == s.count;
            EXPECT_EQ(s.set(camera()), serves ? QOR_SUCCESS : QOR_INVALID_ARGUMENT);
            const auto lines = log_.newLinesContaining("Set_LED_ExposureTime");
            // The info line is written before the mode is checked, so a refused call leaves two
            // lines: the info line and then the error of station 1.
            ASSERT_EQ(lines.size(), serves ? 1u : 2u);
            EXPECT_EQ(lines[0].message, std::string("Set_LED_ExposureTime:") + s.args);
            if (!serves) {
                EXPECT_EQ(lines[1].message,
                          std::string("Station:1, Set_LED_ExposureTime(") + s.args +
                              ") error, ret:10");
                EXPECT_TRUE(writes().empty());
                continue;
            }
            for (int p = 1; p <= kStations; ++p) {
                for (std::size_t k = 0; k < m.channels.size(); ++k) {
                    EXPECT_EQ(windowLength(p, m.channels[k]), m.ticks[k])
                        << "station " << p << " channel " << m.channels[k];
                }
            }
            float e[3] = {0, 0, 0};
            // Starts as a failure, so a setter count without a matching getter branch below would
            // fail the test instead of passing unread.
            QOR_Result read = QOR_FAILED;
            if (s.count == 1) read = camera().QorZELT_Get_LED_ExposureTime1(&e[0], kTimeoutMs);
            if (s.count == 2) {
                read = camera().QorZELT_Get_LED_ExposureTime2(&e[0], &e[1], kTimeoutMs);
            }
            if (s.count == 3) {
                read = camera().QorZELT_Get_LED_ExposureTime3(&e[0], &e[1], &e[2], kTimeoutMs);
            }
            EXPECT_EQ(read, QOR_SUCCESS);
            for (int k = 0; k < s.count; ++k) {
                // The getter counts the end tick as well, which windowLength() does not: a window
                // of 2000 ticks reads back as 2001 / 200 = 10.005 microseconds, not the 10 that
                // was set.
                EXPECT_FLOAT_EQ(e[k], static_cast<float>(m.ticks[static_cast<std::size_t>(k)] + 1) /
                                          200.0F);
            }
        }
    }
}

TEST_F(TimingCommands, ExposureGettersLeaveOutputsOnFailure) {
    setMode(LED_SeparateTimedFlashingBrightness);
    // With the first channel unreadable the getter has no complete pair, and it must then store
    // neither output, not just leave out the failed one.
    registers(1).failReads(0x01020104);  // channel 0's light start
    float first = 3;
    float second = 4;
    EXPECT_EQ(camera().QorZELT_Get_LED_ExposureTime2(&first, &second, kTimeoutMs),
              QOR_READ_FAILED);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 4);
    EXPECT_EQ(camera().QorZELT_Get_LED_ExposureTime2(&first, nullptr, kTimeoutMs),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Get_LED_ExposureTime3(nullptr, &first, &second, kTimeoutMs),
              QOR_INVALID_ARGUMENT);
}

TEST_F(TimingCommands, NotOpenGives26) {
    ASSERT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
    // Closing may log and access registers itself; the empty checks at the end are meant for the
    // calls below only.
    restart();
    float f = 0;
    std::uint32_t u = 0;
    auto mode = LED_SingleBrightness;
    // One window setter and one window getter stand in for the whole table here; the other calls
    // cover the mode, cycle and exposure commands one by one.
    EXPECT_EQ(camera().QorZELT_Set_LED_START_0_R(1, kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Get_TRIG_END_5(&u, kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Set_LED_TriggerMode(LED_SingleBrightness, kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Get_LED_TriggerMode(&mode, kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Get_Timing_Cycle(&f, kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Get_TimeLine_Max(&f, 0), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Set_LED_ExposureTime1(1.0F, 0), QOR_NOT_OPEN);
    EXPECT_EQ(camera().QorZELT_Get_LED_ExposureTime1(&f, kTimeoutMs), QOR_NOT_OPEN);
    EXPECT_TRUE(log_.newLines().empty());
    EXPECT_TRUE(journal().empty());
}

}  // namespace
}  // namespace qorzelt::test
