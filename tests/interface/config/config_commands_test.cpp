// The configuration-file commands of the camera on a simulated two-station GigE device: a round
// trip of every file register (blend sections from the last station), the blend set-up
// restored, a failing station that ends the load before the camera-wide steps, refusals that
// write nothing, the ROI range at the stations' boundary, and the ROI the file cannot apply.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_config_file.h"
#include "qorzelt/qorzelt_camera.h"
#include "qorzelt_sim/station.h"
#include "support/log_capture.h"
#include "support/sim/sim_camera.h"

namespace qorzelt::test {
namespace {

namespace sim = qorzelt_sim;

// A relative path, shared by the tests. Each of them saves the file anew before it reads or loads
// it, so nothing depends on what an earlier test left.
constexpr char kFile[] = "camera.qcf";
// Section numbers as they stand in the file: 81 is the line that begins with "_S_081:".
constexpr std::int32_t kRoiEnableSection = 81;
constexpr std::int32_t kRoiStartSection = 82;
constexpr std::int32_t kRoiEndSection = 83;
constexpr std::int32_t kMetaDataSection = 78;
constexpr std::uint32_t kFlipWidthRegister = 0x01090014;

// Binary mode keeps the bytes as they are, so the line count and the positions used for edits fit
// the file on every platform.
std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of a section line of a saved file.
std::uint32_t sectionOf(const std::string& text, std::int32_t number) {
    char key[16];
    // The key is seven characters long and eight hexadecimal digits follow it, hence at + 7 and 8
    // below. Section 96 with the value 7 reads "_S_096:00000007".
    std::snprintf(key, sizeof key, "_S_%03d:", number);
    const auto at = text.find(key);
    // An ASSERT cannot be used here because it needs a function that returns void.
    EXPECT_NE(at, std::string::npos) << key;
    return static_cast<std::uint32_t>(std::stoul(text.substr(at + 7, 8), nullptr, 16));
}

// Overwrites the eight digits in place, so the file keeps its length and its other sections, and
// the same file can be edited again and again. A failed ASSERT leaves this helper but not the test
// that called it.
void setSection(const char* path, std::int32_t number, std::uint32_t value) {
    std::string text = fileText(path);
    char key[16];
    std::snprintf(key, sizeof key, "_S_%03d:", number);
    const auto at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    char hex[9];
    // Zero padding to eight digits is what keeps the length: 999 becomes "000003e7". The ninth
    // character of the array is the terminator.
    std::snprintf(hex, sizeof hex, "%08x", value);
    text.replace(at + 7, 8, hex);
    // The temporary stream is closed at the end of the statement, so the next load sees the
    // complete file.
    std::ofstream(path, std::ios::binary) << text;
}

// Both ends belong to the range. It holds the two blend registers the round trip sets, 0x01020E28
// and 0x01020F24.
bool isBlendRegister(std::uint32_t address) {
    return address >= 0x01020E00 && address <= 0x01020F30;
}

// The device is opened by each test through open(), not in SetUp. Tests wrap the call in
// ASSERT_NO_FATAL_FAILURE because a fatal failure inside a helper would otherwise not end the
// test.
class ConfigCommands : public SimCameraTest {
protected:
    void open() {
        sim::DeviceConfig config;
        config.model = "QOR-ZELT-960-10GM-AA";
        config.stations = 2;
        device_ = &openDevice(config);
        stationWidth = cameraPrivate().stations[0]->GetDpiParam(Operator::kDpiStationWidth, -1);
    }
    sim::RegisterFile& registers(int station) { return device_->station(station).registers(); }
    // Does not look at the failed flag of an entry, so an attempted write counts as well as a
    // successful one.
    std::vector<sim::JournalEntry> writes() {
        std::vector<sim::JournalEntry> out;
        for (const auto& e : journal()) {
            if (e.operation == sim::Operation::Write) out.push_back(e);
        }
        return out;
    }

    // Null until open() has run; registers() must not be called before that.
    sim::Device* device_ = nullptr;
    // Width of one station in columns. The camera's columns 0 to stationWidth - 1 belong to
    // station 1 and stationWidth to 2 * stationWidth - 1 to station 2.
    std::int32_t stationWidth = 0;
};

TEST_F(ConfigCommands, RoundTripRestoresEveryFileRegister) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The blend trigger lives on the last station: the file must carry its block.
    ASSERT_EQ(camera().QorZELT_Set_Acq_BlendEnd_TriggerNum(7, 0), QOR_SUCCESS);
    // Two different values at two places of the blend block, so that swapped or shifted sections
    // would show in the file.
    ASSERT_EQ(camera().QorZELT_Set_Acq2_BlendEnd_EncoderWidth(9, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile(kFile, 1000), QOR_SUCCESS);
    const std::string text = fileText(kFile);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 110);
    EXPECT_EQ(sectionOf(text, 96), 7u);    // 0x1020E28
    EXPECT_EQ(sectionOf(text, 107), 9u);   // 0x1020F24

    // Every register of the file on both stations holds something else before the load.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fileRegisters;
    // Sections are numbered from 1, so the count itself is the last valid number.
    for (std::int32_t n = 1; n <= qorzelt::kConfigSectionCount; ++n) {
        const auto section = *qorzelt::configSection(n);
        // The other sections have no register address that could be overwritten and compared.
        if (section.kind != qorzelt::ConfigSectionKind::Register) continue;
        // The expected value is taken from the file text, so the check after the load compares the
        // registers with what was really saved.
        fileRegisters.emplace_back(section.address, sectionOf(text, n));
        // The pattern goes straight into the simulated registers. A register that the load passes
        // over still holds 0x5A5A5A5A afterwards and fails the comparison.
        for (int p = 1; p <= 2; ++p) registers(p).poke(section.address, 0x5A5A5A5A);
    }
    ASSERT_EQ(camera().QorZELT_Load_ConfigFile(kFile, 1000), QOR_SUCCESS);

    // Not expected back: the first station's blend block (only the last keeps one), the flip
    // width, which the load recomputes, and the light windows, which the LED step reprograms
    // from the selection.
    for (int p = 1; p <= 2; ++p) {
        for (const auto& [address, value] : fileRegisters) {
            if (address == kFlipWidthRegister) continue;
            if (address > 0x01020100 && address < 0x01020200) continue;
            // The first station's blend registers also held the pattern before the load, so the
            // expected 0 means that the load clears them there and does not merely skip them.
            const std::uint32_t want = p == 1 && isBlendRegister(address) ? 0 : value;
            EXPECT_EQ(registers(p).peek(address), want)
                << "station " << p << " 0x" << std::hex << address;
        }
    }
}

TEST_F(ConfigCommands, BlendSetUpSurvivesSaveAndLoad) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(camera().QorZELT_Set_Acq_Blend_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_Acq_BlendEnd_TimerMS(2.0F, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile(kFile, 1000), QOR_SUCCESS);
    // Both settings are moved away from the saved ones, so the values read back further down can
    // only have come from the file.
    ASSERT_EQ(camera().QorZELT_Set_Acq_Blend_Enable(QorZELT_Func_Disable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_Acq_BlendEnd_TimerMS(0.0F, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Load_ConfigFile(kFile, 1000), QOR_SUCCESS);
    QorZELT_FuncEnable enabled = QorZELT_Func_Disable;
    float ms = 0.0F;
    ASSERT_EQ(camera().QorZELT_Get_Acq_Blend_Enable(&enabled, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Get_Acq_BlendEnd_TimerMS(&ms, 0), QOR_SUCCESS);
    EXPECT_EQ(enabled, QorZELT_Func_Enable);
    EXPECT_EQ(ms, 2.0F);
    // On the first station the enable and the timer stay 0 even though the camera reports the
    // blend as set: the last station alone carries it.
    EXPECT_EQ(registers(1).peek(0x01020E00), 0u);
    EXPECT_EQ(registers(1).peek(0x01020E2C), 0u);
}

TEST_F(ConfigCommands, FailingStationEndsTheLoadBeforeTheCameraWideSteps) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile(kFile, 1000), QOR_SUCCESS);
    registers(2).failWrites(0x01020014, 1000);  // the second section
    // Drops the accesses of opening and saving, so the loop below judges the load alone.
    network().journal().clear();
    LogCapture log;
    EXPECT_EQ(camera().QorZELT_Load_ConfigFile(kFile, 1000), QOR_WRITE_FAILED);
    const auto lines = log.newLinesContaining("Load ConfigFile Error");
    ASSERT_EQ(lines.size(), 1u);
    // The message counts stations from 1 and ends in the number of the returned error.
    EXPECT_EQ(lines[0].message, "station:2 Load ConfigFile Error:61");
    EXPECT_EQ(lines[0].level, "error");
    // After station 2's failed write: no ROI, LED-selection or blend-trigger writes anywhere.
    bool failed = false;
    for (const auto& e : journal()) {
        // The flag is set before the filter, so the failed write itself is checked too. Entries
        // before it are passed over because the section load may rightly write these addresses;
        // sections 96 and 107, for instance, lie in the blend block.
        if (e.failed) failed = true;
        if (!failed || e.operation != sim::Operation::Write) continue;
        EXPECT_FALSE(isBlendRegister(e.address)) << std::hex << e.address;
        EXPECT_NE(e.address, 0x01011000u);
        EXPECT_NE(e.address, 0x01090008u);
        EXPECT_NE(e.address, 0x0109000Cu);
        EXPECT_NE(e.address, 0x01020230u);
        EXPECT_FALSE(e.address >= 0x01020100 && e.address < 0x01020230) << std::hex << e.address;
    }
    // Without this the loop would pass even if no write had failed, since it checks nothing until
    // then.
    EXPECT_TRUE(failed);
}

TEST_F(ConfigCommands, RefusalsWriteNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile(kFile, 1000), QOR_SUCCESS);

    // Another model's file.
    std::string other = fileText(kFile);
    // The name replaced has 20 characters and the new one 21, so everything behind it moves by
    // one. The sections are otherwise those of a valid file, which leaves the model as the reason
    // for the refusal.
    other.replace(other.find("QOR-ZELT-960-10GM-AA"), 20, "QOR-ZELT-1590-10GM-AA");
    std::ofstream("other.qcf", std::ios::binary) << other;
    network().journal().clear();
    EXPECT_EQ(camera().QorZELT_Load_ConfigFile("other.qcf", 1000), QOR_FILE_TYPE_MISMATCH);
    EXPECT_TRUE(writes().empty());

    // Acquiring: refused before the file is looked at, on any station.
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    network().journal().clear();
    // No such file exists, yet the answer is the running acquisition and not a file error: the
    // state is checked first.
    EXPECT_EQ(camera().QorZELT_Load_ConfigFile("missing.qcf", 1000), QOR_ACQUISITION_RUNNING);
    EXPECT_EQ(camera().QorZELT_Load_ConfigFile(kFile, 1000), QOR_ACQUISITION_RUNNING);
    EXPECT_TRUE(writes().empty());
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);

    // A second camera object that was never opened. The file name is valid, so the closed camera
    // is the reason for the refusal.
    QorZELTCamera never;
    EXPECT_EQ(never.QorZELT_Save_ConfigFile(kFile, 1000), QOR_NOT_OPEN);
    EXPECT_EQ(never.QorZELT_Load_ConfigFile(kFile, 1000), QOR_NOT_OPEN);
    // The camera is open and stopped again at this point, so the null path is what is refused.
    EXPECT_EQ(camera().QorZELT_Save_ConfigFile(nullptr, 1000), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(camera().QorZELT_Load_ConfigFile(nullptr, 1000), QOR_INVALID_ARGUMENT);
}

TEST_F(ConfigCommands, RoiRangeAtTheStationBoundaryKeepsItsEnd) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile(kFile, 1000), QOR_SUCCESS);
    struct Case {
        const char* name;
        std::int32_t start, end;
        std::int32_t wantStart, wantEnd;
    };
    const std::int32_t w = stationWidth;
    // With w columns per station, column w - 1 is the last of station 1 and w the first of station
    // 2; an end on either side must come back unchanged, not moved by one. In the last case the
    // start 3000 lies behind the end 10, which gives the whole camera, 0 to 2 * w - 1.
    const Case cases[] = {
        {"station 2's first column", 100, w, 100, w},
        {"station 1's last column", 100, w - 1, 100, w - 1},
        {"inside station 2", 100, w + 500, 100, w + 500},
        {"no range: full width", 3000, 10, 0, 2 * w - 1},
    };
    for (const Case& c : cases) {
        // All three sections are set for every case because the file is edited in place and still
        // holds the range of the case before.
        setSection(kFile, kRoiEnableSection, 1);
        setSection(kFile, kRoiStartSection, static_cast<std::uint32_t>(c.start));
        setSection(kFile, kRoiEndSection, static_cast<std::uint32_t>(c.end));
        EXPECT_EQ(camera().QorZELT_Load_ConfigFile(kFile, 1000), QOR_SUCCESS) << c.name;
        std::int32_t start = -1, end = -1;
        ASSERT_EQ(camera().QorZELT_Get_ROI_Rangle(start, end, 0), QOR_SUCCESS);
        EXPECT_EQ(start, c.wantStart) << c.name;
        EXPECT_EQ(end, c.wantEnd) << c.name;
        QorZELT_FuncEnable enabled = QorZELT_Func_Disable;
        ASSERT_EQ(camera().QorZELT_Get_ROI_Enable(&enabled, 0), QOR_SUCCESS);
        EXPECT_EQ(enabled, QorZELT_Func_Enable) << c.name;
        // The enable reaches station 2 even when the range ends in station 1, as in the second
        // case.
        EXPECT_EQ(registers(2).peek(0x01011000), 1u) << c.name;
    }
}

// The range 0 to 999 is in order, so the metadata rows are what the ROI switch collides with. The
// load reports this as its own result.
TEST_F(ConfigCommands, RoiOnWithMetadataRowsIsReported) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile(kFile, 1000), QOR_SUCCESS);
    setSection(kFile, kMetaDataSection, 1);
    setSection(kFile, kRoiEnableSection, 1);
    setSection(kFile, kRoiStartSection, 0);
    setSection(kFile, kRoiEndSection, 999);
    EXPECT_EQ(camera().QorZELT_Load_ConfigFile(kFile, 1000), QOR_META_CONFLICT);
    // The switch step came after the stations took the file: their stations keep the file.
    EXPECT_EQ(cameraPrivate().stations[1]->m_param.m_metaDataState, 1);
}

TEST_F(ConfigCommands, FileWithoutRoiEndLeavesTheRoiOff) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The ROI is on both in the camera and in the saved file. Finding it off at the end is
    // therefore the work of the load, not a state that was there before.
    ASSERT_EQ(camera().QorZELT_Set_ROI_Rangle(100, 1000, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Set_ROI_Enable(QorZELT_Func_Enable, 0), QOR_SUCCESS);
    ASSERT_EQ(camera().QorZELT_Save_ConfigFile(kFile, 1000), QOR_SUCCESS);
    std::string text = fileText(kFile);
    const auto at = text.find("_S_083:");
    ASSERT_NE(at, std::string::npos);
    // Removes the whole line with its newline: the length runs from the key to one past the line
    // end, so no empty line stays behind.
    text.erase(at, text.find('\n', at) + 1 - at);
    std::ofstream(kFile, std::ios::binary) << text;
    ASSERT_EQ(camera().QorZELT_Load_ConfigFile(kFile, 1000), QOR_SUCCESS);
    QorZELT_FuncEnable enabled = QorZELT_Func_Enable;
    ASSERT_EQ(camera().QorZELT_Get_ROI_Enable(&enabled, 0), QOR_SUCCESS);
    EXPECT_EQ(enabled, QorZELT_Func_Disable);
    EXPECT_EQ(registers(1).peek(0x01011000), 0u);
    EXPECT_EQ(registers(2).peek(0x01011000), 0u);
    // The stations are back at their full width and not at the part that columns 100 to 1000 had
    // left them.
    for (const auto& op : cameraPrivate().stations) EXPECT_EQ(op->m_width, stationWidth);
}

}  // namespace
}  // namespace qorzelt::test
