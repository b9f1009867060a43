// The correction commands on an opened simulated device: targets (format, read-back, the output
// rewritten on failure, the flat-field refusal), the gamma table (entries, order, failures and
// gammas whose powers are not finite), the per-sensor offsets and gains (validation, a failing
// station, front ends out of use), and the correction objects' updates against the camera: the
// block width per model and DPI, the dark steps, gains of black blocks and the pixel upload.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/clock_registers.h"
#include "qorzelt_sim/correction_registers.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

using qorzelt_sim::Operation;
using Lists = std::vector<std::vector<float>>;

constexpr std::uint32_t kTimeoutMs = 1000;
// Every gamma entry is written to this one address, so the entry index has to travel inside the
// written word and the order of writes is visible only in the journal.
constexpr std::uint32_t kGammaPort = 0x01040020;

// Each test opens one simulated device, drives it through the public camera calls or the
// correction objects, then checks the register file, the log and the journal. Stations are
// numbered from 1 in the device, while the lists of values are indexed from 0, so list 1 belongs
// to station 2.
class CorrectCommandsTest : public SimCameraTest {
protected:
    // The returned reference is the simulated side of the opened camera: tests use it to peek at
    // registers and to make reads or writes of a chosen address fail.
    qorzelt_sim::Device& open(const std::string& model, int stations) {
        qorzelt_sim::DeviceConfig config;
        config.model = model;
        config.stations = stations;
        return openDevice(config, [](qorzelt_sim::Station& s) {
            qorzelt_sim::setFeatureProbeWritable(s, false);
        });
    }
    // Filters the journal down to one station and one address, in journal order. A write that the
    // station fails is expected here too, which is how the gamma failure test can still count 1025
    // of them.
    std::vector<qorzelt_sim::JournalEntry> writes(int station, std::uint32_t address) {
        std::vector<qorzelt_sim::JournalEntry> out;
        for (const auto& e : journal()) {
            if (e.operation == Operation::Write && e.station == station && e.address == address) {
                out.push_back(e);
            }
        }
        return out;
    }
};

// ---- Targets ---------------------------------------------------------------------------------

TEST_F(CorrectCommandsTest, TargetsKeepTheirLowByteInBitsTwoToNine) {
    qorzelt_sim::Device& device = open("QOR-ZELT-1590-10GM-AA", 2);
    // 300 does not fit a byte: 300 = 0x12C, its low byte 0x2C is kept and shifted left by two,
    // giving 0xB0. The setter succeeds instead of refusing the value.
    ASSERT_EQ(camera().QorZELT_Set_Correct_Dark_TarVal(300, kTimeoutMs), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_Correct_Bright_TarVal(200, kTimeoutMs), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_Correct_Pix_TarVal(255, kTimeoutMs), QOR_SUCCESS);
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(device.station(p).registers().peek(qorzelt_sim::kDarkTargetRegister), 0xB0u);
        EXPECT_EQ(device.station(p).registers().peek(qorzelt_sim::kBrightTargetRegister), 200u << 2);
        EXPECT_EQ(device.station(p).registers().peek(qorzelt_sim::kPixelTargetRegister), 0x3FCu);
    }
    std::uint32_t target = 0;
    // Reading reverses the packing: 0x3FC shifted right by two is 255.
    EXPECT_EQ(camera().QorZELT_Get_Correct_Pix_TarVal(&target, kTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(target, 255u);
    EXPECT_EQ(camera().QorZELT_Get_Correct_Dark_TarVal(nullptr, kTimeoutMs), QOR_INVALID_ARGUMENT);
}

TEST_F(CorrectCommandsTest, AFailedTargetReadStillRewritesTheOutput) {
    qorzelt_sim::Device& device = open("QOR-ZELT-1590-10GM-AA", 1);
    device.station(1).registers().failReads(qorzelt_sim::kBrightTargetRegister);
    // The start value is chosen to look like a raw register word. The failed read leaves it in
    // place and the getter still unpacks it, so 0x3FC becomes 255; a caller must not expect its
    // variable to be unchanged after QOR_READ_FAILED.
    std::uint32_t target = 0x3FC;
    EXPECT_EQ(camera().QorZELT_Get_Correct_Bright_TarVal(&target, kTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(target, 255u);
}

TEST_F(CorrectCommandsTest, AFailingStationEndsTheTargetSetterWith61) {
    qorzelt_sim::Device& device = open("QOR-ZELT-1590-10GM-AA", 3);
    // The middle station of three fails, so the test can tell stopping at the failure from
    // carrying on: station 3 must see no write at all.
    device.station(2).registers().failWrites(qorzelt_sim::kDarkTargetRegister);
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Set_Correct_Dark_TarVal(20, kTimeoutMs), QOR_WRITE_FAILED);
    EXPECT_EQ(log.newLinesContaining("Station:2, Set_Correct_Dark_TarVal(20) error, ret:61").size(),
              1u);
    EXPECT_TRUE(writes(3, qorzelt_sim::kDarkTargetRegister).empty());
}

TEST_F(CorrectCommandsTest, FlatFieldCamerasRefuseThePixelCallsBeforeAnyLine) {
    open("QOR-ZELT-1590-10GM-AA", 1);
    // The flag is set after opening, so the refusal depends on the camera's current flat-field
    // state and not on the model name used here.
    cameraPrivate().flatfield->supported = true;
    LogCapture log;
    std::uint32_t target = 0;
    QorZELT_FuncEnable enable = QorZELT_Func_Disable;
    EXPECT_EQ(camera().QorZELT_Set_Correct_Pix_TarVal(1, kTimeoutMs), QOR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(camera().QorZELT_Get_Correct_Pix_TarVal(&target, kTimeoutMs),
              QOR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(camera().QorZELT_Set_Pix_Correct_Enable(QorZELT_Func_Enable, kTimeoutMs),
              QOR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(camera().QorZELT_Get_Pix_Correct_Enable(&enable, kTimeoutMs),
              QOR_FUNCTION_UNSUPPORTED);
    EXPECT_EQ(camera().QorZELT_Req_Correct_Pix(kTimeoutMs), QOR_FUNCTION_UNSUPPORTED);
    // An empty log and an empty journal together show that the check comes before both the logging
    // and the register access in all five calls.
    EXPECT_TRUE(log.newLines().empty());
    EXPECT_TRUE(journal().empty());
}

// ---- Gamma -----------------------------------------------------------------------------------

struct GammaCase {
    const char* name;
    float gamma;
    // A sparse list of checkpoints: only these indexes have their low byte compared, while the
    // index bits are checked for the whole table.
    std::vector<std::pair<int, std::uint32_t>> entries;  // (i, LUT[i])
};

class GammaTest : public CorrectCommandsTest, public ::testing::WithParamInterface<GammaCase> {};

TEST_P(GammaTest, UploadsEveryEntryFourTimesThenZero) {
    open("QOR-ZELT-1590-10GM-AA", 2);
    const GammaCase& c = GetParam();
    ASSERT_EQ(camera().QorZELT_Set_Gamma_Config(c.gamma, kTimeoutMs), QOR_SUCCESS);
    for (int p = 1; p <= 2; ++p) {
        const auto w = writes(p, kGammaPort);
        // 256 entries times four copies, plus the closing zero word, make 1025 writes for each
        // station.
        ASSERT_EQ(w.size(), 1025u);
        for (std::uint32_t n = 0; n < 1024; ++n) {
            const std::uint32_t i = n / 4;
            const std::uint32_t k = n % 4;
            // The upper bits number the writes in steps of 0x1000. For n = 5, i is 1 and k is 1,
            // so the word starts as 0x11005000; the last one, n = 1023, gives 0x113FF000. The low
            // byte holds the table value and is masked off here.
            ASSERT_EQ(w[n].value & 0xFFFFFF00u, 0x11000000u + i * 0x4000u + k * 0x1000u);
        }
        EXPECT_EQ(w[1024].value, 0u);
        for (const auto& [i, lut] : c.entries) {
            // Entry i starts at write i x 4, so this looks at the first of its four copies.
            EXPECT_EQ(w[static_cast<std::size_t>(i) * 4].value & 0xFFu, lut) << "entry " << i;
        }
    }
    float stored = 0.0f;
    ASSERT_EQ(camera().QorZELT_Get_Gamma_Config(&stored, 0), QOR_SUCCESS);
    // NaN compares unequal to itself, so an equality check would fail even when the stored gamma
    // is right.
    if (std::isnan(c.gamma)) {
        EXPECT_TRUE(std::isnan(stored));
    } else {
        EXPECT_EQ(stored, c.gamma);
    }
}

// The expected bytes follow 255 x (i / 255)^gamma with the fraction cut off, not rounded. For
// gamma 0.5 and i = 1 that is 15.97, stored as 15; for gamma 2 and i = 64 it is 16.06, stored as
// 16. Gamma 0 gives 255 even at i = 0, because 0 to the power 0 is 1. For gamma -1 and i = 128 the
// result is 508, whose low byte is 252.
INSTANTIATE_TEST_SUITE_P(
    Gammas, GammaTest,
    ::testing::Values(
        GammaCase{"One", 1.0f, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
        GammaCase{"Half", 0.5f, {{0, 0}, {1, 15}, {64, 127}, {128, 180}, {255, 255}}},
        GammaCase{"Two", 2.0f, {{0, 0}, {1, 0}, {64, 16}, {128, 64}, {255, 255}}},
        GammaCase{"Zero", 0.0f, {{0, 255}, {1, 255}, {255, 255}}},
        // Powers that are infinite or beyond 64 bits give 0; the others keep their low byte.
        GammaCase{"MinusOne", -1.0f, {{0, 0}, {255, 255}, {128, 508 & 0xFF}}},
        GammaCase{"MinusTen", -10.0f, {{0, 0}, {255, 255}}},
        // 1 to the power NaN is 1.
        GammaCase{"NaN", std::numeric_limits<float>::quiet_NaN(), {{0, 0}, {1, 0}, {255, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectCommandsTest, AFailedGammaWriteStillMakesEveryWriteAndKeepsTheOldGamma) {
    qorzelt_sim::Device& device = open("QOR-ZELT-1590-10GM-AA", 2);
    ASSERT_EQ(camera().QorZELT_Set_Gamma_Config(0.5f, kTimeoutMs), QOR_SUCCESS);
    // Drops the 0.5 upload from the journal, so the counts below belong to the second call alone.
    network().journal().clear();
    device.station(1).registers().failWrites(kGammaPort, 3);

    EXPECT_EQ(camera().QorZELT_Set_Gamma_Config(2.0f, kTimeoutMs), QOR_WRITE_FAILED);

    EXPECT_EQ(writes(1, kGammaPort).size(), 1025u);
    EXPECT_TRUE(writes(2, kGammaPort).empty()) << "the first failing station ends the loop";
    float stored = 0.0f;
    // The stored gamma changes only after a complete upload. Here it still reads 0.5, although
    // station 1 was sent the table for 2.0.
    ASSERT_EQ(camera().QorZELT_Get_Gamma_Config(&stored, 0), QOR_SUCCESS);
    EXPECT_EQ(stored, 0.5f);
}

// ---- Per-sensor values -----------------------------------------------------------------------

TEST_F(CorrectCommandsTest, SensorWritersValidateTheWholeInputFirst) {
    open("QOR-ZELT-640-10GM-BA", 2);  // two stations of 18 sensors, whole-step AFEs
    const std::vector<float> full(18, 1.0f);
    const std::vector<float> shortList(17, 1.0f);
    // Longer than the 18 sensors of a station: the surplus values are accepted, whereas one value
    // too few is refused.
    const std::vector<float> longList(20, 1.0f);
    struct Case {
        const char* name;
        Lists lists;
        QOR_Result result;
    };
    // A list beyond the last station is still checked for length, so a short third list fails a
    // two-station camera, while a full third list passes.
    const Case cases[] = {
        {"OneListForTwoStations", {full}, QOR_INVALID_ARGUMENT},
        {"AShortList", {full, shortList}, QOR_INVALID_ARGUMENT},
        {"AShortThirdList", {full, full, shortList}, QOR_INVALID_ARGUMENT},
        {"AnExtraFullList", {full, full, full}, QOR_SUCCESS},
        {"LongerLists", {longList, longList}, QOR_SUCCESS},
    };
    for (const Case& c : cases) {
        network().journal().clear();
        EXPECT_EQ(camera().QorZELT_Set_Sensor_Offset(c.lists), c.result) << c.name;
        EXPECT_EQ(camera().QorZELT_Set_Sensor_Dgain(c.lists), c.result) << c.name;
        // Refused input must leave no trace in the journal: the check covers all lists before the
        // first station is touched, so a bad second list cannot leave station 1 already changed.
        if (c.result != QOR_SUCCESS) {
            EXPECT_TRUE(journal().empty()) << c.name;
        }
    }
}

TEST_F(CorrectCommandsTest, SensorValuesReadBackAsWrittenPerStation) {
    open("QOR-ZELT-1590-10GM-AA", 2);  // 36 sensors, quarter steps
    Lists offsets(2, std::vector<float>(36));
    Lists gains(2, std::vector<float>(36));
    for (int s = 0; s < 2; ++s) {
        for (int j = 0; j < 36; ++j) {
            // Offsets run from 0 to 8.75 on the first station and from -2 to 6.75 on the second,
            // so both signs are covered and a mix-up of stations would show. Each is a multiple of
            // 0.25, the register step.
            offsets[s][j] = 0.25f * static_cast<float>(j) - 2.0f * static_cast<float>(s);
            // Gain registers count in 1/64, so j / 64 is stored without rounding and the read-back
            // can be compared for exact equality.
            gains[s][j] = 1.0f + static_cast<float>(j) / 64.0f;
        }
    }
    ASSERT_EQ(camera().QorZELT_Set_Sensor_Offset(offsets), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_Sensor_Dgain(gains), QOR_SUCCESS);
    // Starts with a stale list, so the comparison below also proves that the getter replaces old
    // content instead of appending to it.
    Lists readOffsets{{99.0f}};
    Lists readGains;
    ASSERT_EQ(camera().QorZELT_Get_Sensor_Offset(readOffsets), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Get_Sensor_Dgain(readGains), QOR_SUCCESS);
    EXPECT_EQ(readOffsets, offsets);
    EXPECT_EQ(readGains, gains);
}

TEST_F(CorrectCommandsTest, ANegativeGainFailsItsStationWithTheStationsBeforeItWritten) {
    qorzelt_sim::Device& device = open("QOR-ZELT-1590-10GM-AA", 3);
    Lists gains(3, std::vector<float>(36, 1.5f));
    // The fifth sensor of station 2. The length check lets it through, so unlike a short list it
    // is found only while that station is being written, when station 1 is already done.
    gains[1][4] = -1.0f;
    LogCapture log;

    EXPECT_EQ(camera().QorZELT_Set_Sensor_Dgain(gains), QOR_FAILED);

    EXPECT_EQ(log.newLinesContaining("Station:2, Set_Dgain_Value() error, ret:0").size(), 1u);
    // Front end 3, sensor 8 is the last of the 36 values (3 x 9 + 8 = 35), so station 1 was
    // written completely. 1.5 x 64 = 96.
    EXPECT_EQ(device.station(1).registers().peek(qorzelt_sim::quarterStepGainAddress(3, 8)), 96u);
    EXPECT_EQ(device.station(2).registers().peek(qorzelt_sim::quarterStepGainAddress(0, 3)), 96u)
        << "entries before the negative one are written";
    // Station 3 still holds unity gain because the loop ended at station 2.
    EXPECT_EQ(device.station(3).registers().peek(qorzelt_sim::quarterStepGainAddress(0, 0)),
              qorzelt_sim::kQuarterStepUnityGain);
    // The offset getter reports a failing station in the same way: QOR_FAILED, one log line, and a
    // partly filled output that callers must not index by station count.
    device.station(2).registers().failReads(qorzelt_sim::offsetMagnitudeAddress(0, 0));
    Lists read;
    EXPECT_EQ(camera().QorZELT_Get_Sensor_Offset(read), QOR_FAILED);
    EXPECT_EQ(read.size(), 1u) << "the output holds the stations before the failing one";
    EXPECT_EQ(log.newLinesContaining("Station:2, Get_Offset_Value() error, ret:0").size(), 1u);
}

TEST_F(CorrectCommandsTest, FrontEndsAStationDoesNotUseAreSkipped) {
    qorzelt_sim::Device& device = open("QOR-ZELT-1480-10GM-AA", 3);  // station 3: AFEs 0 and 1
    const Lists values(3, std::vector<float>(36, 3.0f));
    ASSERT_EQ(camera().QorZELT_Set_Sensor_Offset(values), QOR_SUCCESS);
    // The last sensor in use on station 3: front end 1, sensor 8, list index 17. 3.0 in quarter
    // steps is 12.
    EXPECT_EQ(device.station(3).registers().peek(qorzelt_sim::offsetMagnitudeAddress(1, 8)), 12u);
    // Front end 2 would take the values from index 18 on; its register stays 0 although the input
    // list supplied 3.0.
    EXPECT_EQ(device.station(3).registers().peek(qorzelt_sim::offsetMagnitudeAddress(2, 0)), 0u);
    Lists read;
    ASSERT_EQ(camera().QorZELT_Get_Sensor_Offset(read), QOR_SUCCESS);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[2][17], 3.0f);
    // The list keeps its full length of 36 with zeros for the unused front ends, so the index of a
    // sensor stays the same on every station.
    EXPECT_EQ(read[2][18], 0.0f);
    EXPECT_EQ(read[1][35], 3.0f);
}

// ---- The correction objects against the camera ------------------------------------------------

struct BlockWidthCase {
    const char* name;
    const char* model;
    int dpiIndex;
    std::uint32_t col;
};

class BlockWidthTest : public CorrectCommandsTest,
                       public ::testing::WithParamInterface<BlockWidthCase> {};

TEST_P(BlockWidthTest, BlocksSpanOneChannelAtTheCurrentResolution) {
    const BlockWidthCase& c = GetParam();
    open(c.model, 1);
    QorZELTCamera_p& p = cameraPrivate();
    Operator& first = *p.stations.front();
    // Changes the resolution only when the opened model is not already at the wanted index, since
    // the block width is derived from the current setting.
    if (first.m_param.m_dpiIndex != c.dpiIndex) {
        ASSERT_EQ(first.Op_QorZELT_Set_Img_DPI(c.dpiIndex, kTimeoutMs), QOR_SUCCESS);
    }
    DarkCorrect& dark = *p.darkCorrect;
    dark._init(&p, 8, 1, p.colourMode, 0, 7);
    // The block width times the number of channels must be exactly the station's nominal width,
    // with no columns left over.
    EXPECT_EQ(dark._col, c.col);
    EXPECT_EQ(dark._col * static_cast<std::uint32_t>(dark.allChannelsALLPorts),
              static_cast<std::uint32_t>(first.GetDpiParam(Operator::kDpiNominalWidth, -1)));
    // A colour mode outside mono and colour keeps the width.
    dark._col = 5;
    // None of the cases expects 5, so finding it again after the call shows that the width was
    // left alone and not computed anew.
    dark._init(&p, 8, 1, 3, 0, 7);
    EXPECT_EQ(dark._col, 5u);
    dark.releaseBuffer();
}

// The widths are not simply doubled with the resolution: twice 205 is 410, but the mono model at
// 600 expects 409. The width therefore has to come from the nominal width of each setting.
INSTANTIATE_TEST_SUITE_P(
    Models, BlockWidthTest,
    ::testing::Values(BlockWidthCase{"Mono170At300", "QOR-ZELT-170-10GM-AA", 0, 205},
                      BlockWidthCase{"Mono170At600", "QOR-ZELT-170-10GM-BB", 1, 409},
                      BlockWidthCase{"Colour340At300", "QOR-ZELT-340-10GC-AA", 0, 409},
                      BlockWidthCase{"Colour340At600", "QOR-ZELT-340-10GC-AA", 1, 817}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectCommandsTest, DarkStepsByHowFarEachMinimumIsBelowTheTarget) {
    open("QOR-ZELT-1590-10GM-AA", 1);
    QorZELTCamera_p& p = cameraPrivate();
    ASSERT_EQ(camera().QorZELT_Set_Correct_Dark_TarVal(20, kTimeoutMs), QOR_SUCCESS);
    DarkCorrect& dark = *p.darkCorrect;
    dark._init(&p, 36, 1, 1, 0, 35);
    dark.blockCount = dark.allChannelsALLPorts;
    // 25 lies above the target of 20, so the blocks not listed below need no step.
    dark.values.assign(36, 25.0);
    // Far below the target, (20 - 10) x 4 = 40, yet the step is the same 2.0 as for a distance of
    // 12. At 18.0 the distance is 8 and only the small step of 0.25 is taken.
    dark.values[0] = 10.0;  // +2.0
    dark.values[1] = 17.0;  // +2.0: (20 - 17) x 4 = 12
    dark.values[2] = 18.0;  // +0.25
    dark.values[3] = 20.0;  // nothing
    dark.values[4] = std::numeric_limits<double>::quiet_NaN();  // never below the target

    // False means that at least one block was still below the target and another pass has to
    // measure again.
    EXPECT_FALSE(dark.updateValue());

    Lists offsets;
    ASSERT_EQ(camera().QorZELT_Get_Sensor_Offset(offsets), QOR_SUCCESS);
    EXPECT_EQ(offsets[0][0], 2.0f);
    EXPECT_EQ(offsets[0][1], 2.0f);
    EXPECT_EQ(offsets[0][2], 0.25f);
    EXPECT_EQ(offsets[0][3], 0.0f);
    EXPECT_EQ(offsets[0][4], 0.0f);
    dark.values.assign(36, 20.0);
    EXPECT_TRUE(dark.updateValue()) << "nothing below the target: finished";
    dark.releaseBuffer();
}

TEST_F(CorrectCommandsTest, BrightGivesBlackAndUnmeasurableBlocksUnityGain) {
    open("QOR-ZELT-1590-10GM-AA", 1);
    QorZELTCamera_p& p = cameraPrivate();
    ASSERT_EQ(camera().QorZELT_Set_Correct_Bright_TarVal(200, kTimeoutMs), QOR_SUCCESS);
    BrightCorrect& bright = *p.brightCorrect;
    bright._init(&p, 36, 1, 1, 0, 35);
    bright.blockCount = bright.allChannelsALLPorts;
    // The gain is target over measured value: 200 / 160 = 1.25. A value of 0 would make that
    // quotient infinite and NaN would carry through, so both fall back to 1.0.
    bright.values.assign(36, 160.0);
    bright.values[1] = 0.0;
    bright.values[2] = std::numeric_limits<double>::quiet_NaN();

    // Bright finishes in a single pass, unlike dark, which returns false for as long as it still
    // has steps to make.
    EXPECT_TRUE(bright.updateValue());

    Lists gains;
    ASSERT_EQ(camera().QorZELT_Get_Sensor_Dgain(gains), QOR_SUCCESS);
    EXPECT_EQ(gains[0][0], 1.25f);
    EXPECT_EQ(gains[0][1], 1.0f);
    EXPECT_EQ(gains[0][2], 1.0f);
    bright.releaseBuffer();
}

// A pixel object laid out by hand: two channels of two columns on one station, two channels per
// front end (so channel 0 has table index 2 and channel 1 index 1).
void tinyPixel(PixelCorrect& pixel, QorZELTCamera_p& p, std::uint32_t width) {
    // Must come before the assignments below, which replace the layout it sets up for the real
    // model.
    pixel._init(&p, static_cast<std::int32_t>(width), 1, 1, 0, static_cast<std::int32_t>(width) - 1);
    // Two columns in each of two channels leave room for exactly four columns. A width of 4 fits
    // this layout, and a width of 5 is the mismatch used by the last test.
    pixel._col = 2;
    pixel.channelCount = 2;
    pixel.stationChannels = 2;
    pixel.allChannelsALLPorts = 2;
    pixel.blockCount = static_cast<std::int32_t>(width);
    // One column per block, so darkValues and values hold one entry for each column.
    pixel.blockWidth = 1;
    pixel.darkPhase = false;
    pixel.brightPhase = true;
}

TEST_F(CorrectCommandsTest, PixelUploadWritesPositionsEntriesAndCommitsInOrder) {
    open("QOR-ZELT-1590-10GM-AA", 1);
    QorZELTCamera_p& p = cameraPrivate();
    ASSERT_EQ(camera().QorZELT_Set_Correct_Pix_TarVal(200, kTimeoutMs), QOR_SUCCESS);
    PixelCorrect& pixel = *p.pixelCorrect;
    tinyPixel(pixel, p, 4);
    pixel.darkValues = {10.0, 12.5, 3.3, 10.0};
    // Gain is (target - dark) / (bright - dark) in 1/64: column 0 gives 190 / 180 x 64 = 67.6,
    // rounded to 68. Columns 1 and 2 already meet the target and give 64. Offsets are the dark
    // values in quarters, so 3.3 becomes 13.
    pixel.values = {190.0, 200.0, 200.0, 10.0};  // column 3: bright = dark
    network().journal().clear();
    LogCapture log;

    // For each position j the upload selects the position in both tables, writes the gain and
    // offset of every channel, then commits both. Position 0 therefore carries columns 0 and 2,
    // position 1 carries columns 1 and 3. The address offsets 8 and 4 are the table indexes 2 and
    // 1 times four bytes.
    EXPECT_TRUE(pixel.updateValue());

    using W = std::pair<std::uint32_t, std::uint32_t>;
    std::vector<W> w;
    for (const auto& e : journal()) {
        if (e.operation == Operation::Write) w.emplace_back(e.address, e.value);
    }
    // Column c = k x 2 + j; gains 68, 64, 64, unity for the unusable column; offsets x 4.
    EXPECT_EQ(w, (std::vector<W>{{0x01040104, 0}, {0x01040304, 0},
                                 {0x0104010C + 8, 68}, {0x0104030C + 8, 40},
                                 {0x0104010C + 4, 64}, {0x0104030C + 4, 13},
                                 {0x01040100, 1}, {0x01040300, 1},
                                 {0x01040104, 1}, {0x01040304, 1},
                                 {0x0104010C + 8, 64}, {0x0104030C + 8, 50},
                                 {0x0104010C + 4, 64}, {0x0104030C + 4, 40},
                                 {0x01040100, 1}, {0x01040300, 1}}));
    EXPECT_EQ(log.newLinesContaining("3:(200 - 10) / (10 - 10) = inf").size(), 2u)
        << "the unusable column's line again at error level";
    pixel.releaseBuffer();
}

TEST_F(CorrectCommandsTest, APixelWidthThatDoesNotFitTheChannelsWritesNothingAndFails) {
    open("QOR-ZELT-1590-10GM-AA", 1);
    QorZELTCamera_p& p = cameraPrivate();
    PixelCorrect& pixel = *p.pixelCorrect;
    tinyPixel(pixel, p, 5);
    pixel.darkValues.assign(5, 10.0);
    pixel.values.assign(5, 100.0);
    network().journal().clear();
    LogCapture log;

    // The result is a bare bool, so the error code is left in passFailure for the caller to pick
    // up.
    EXPECT_FALSE(pixel.updateValue());

    EXPECT_EQ(pixel.passFailure, QOR_FAILED);
    // Other journal entries are allowed; what must not happen is a write, since a partial table
    // would reach the device.
    for (const auto& e : journal()) EXPECT_NE(e.operation, Operation::Write);
    EXPECT_EQ(log.newLinesContaining("_col:2, allChannelsALLPorts:2,w:5").size(), 1u);
    EXPECT_EQ(pixel.gainValues.size(), 5u) << "the gains are still computed";
    pixel.releaseBuffer();
}

}  // namespace
}  // namespace qorzelt::test
