// Saving and loading a station's configuration file on simulated stations: the checked-in golden
// file, the line counts per link, the round trip of every register, the path rules, the
// refusals that write nothing (header, malformed line, acquiring, missing file), the reader's
// skips, the ROI defaults, the end of the reading, CR LF files, a failing read (no file, an older
// one intact) and a failing write (its code, the cache imported again), and loads of a file cut
// at sampled offsets.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/fpga_roi_multi_ports.h"
#include "driver/qor_zelt_config_file.h"
#include "driver/station/station_rig.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"

#ifndef QORZELT_CONFIG_GOLDEN_FILE
#error "the build names the golden file"
#endif

namespace {

namespace fs = std::filesystem;
namespace sim = qorzelt_sim;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::RigLink;
using qorzelt::test::RigOptions;
using qorzelt::test::StationRig;

// The tests save a simulated station's settings to a file, load files back, and judge both by the
// file text, the result codes, the register journal and the cached parameters. The fixture fills
// the registers with values derived from their addresses and then clears the journal, so later
// accesses belong to the calls under test. A load applies the file's values first and then imports
// the registers by reading them, which is why the helpers split the journal at the first read.
// Files have relative names, so the working directory should hold none from an earlier run.
constexpr std::string_view kModel = "QOR-ZELT-1590-10GM-AA";
constexpr int kDpiIndex = 1;

// Binary mode keeps CR characters visible. A file that cannot be opened gives an empty string, so
// a comparison of two files needs a second check, such as a line count, to show that there was any
// text.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The value the tests give the register of section n: distinct, top bits set in most.
std::uint32_t patternFor(std::uint32_t address) {
    // The multiplier is odd, so the product modulo 2^32 differs for different addresses, and the
    // XOR keeps them different. A value that lands in the wrong register is therefore noticed.
    return (address * 0x9E3779B1u) ^ 0xA5000000u;
}

// Temporary files a save left behind in the working directory.
int leftovers() {
    // Looks in the working directory alone, not below it, and goes by a fixed part of the name: if
    // saves named their temporary files differently, this would go on returning 0.
    int count = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.path().filename().string().find(".qcf.tmp") != std::string::npos) ++count;
    }
    return count;
}

struct Write {
    std::uint32_t address;
    std::uint32_t value;
    bool operator==(const Write&) const = default;
};

// The writes before the first read: what a load applied from its file before the import.
std::vector<Write> fileWrites(const std::vector<sim::JournalEntry>& journal) {
    // A load that read a register between two writes would cut this list short, so a changed order
    // in the loader shows up as missing writes.
    std::vector<Write> writes;
    for (const sim::JournalEntry& e : journal) {
        if (e.operation == sim::Operation::Read) break;
        if (e.operation == sim::Operation::Write) writes.push_back({e.address, e.value});
    }
    return writes;
}

bool anyWrite(const std::vector<sim::JournalEntry>& journal) {
    return std::any_of(journal.begin(), journal.end(), [](const sim::JournalEntry& e) {
        return e.operation == sim::Operation::Write;
    });
}

// One station of the default model, opened at a DPI, with its model string in its identity
// record and every register of the file holding its pattern.
class ConfigStation : public testing::Test {
protected:
    explicit ConfigStation(RigLink link = RigLink::GigE)
        : rig_(link, RigOptions{.dpiIndex = kDpiIndex}) {
        std::memcpy(op().m_devInfo.gige.DevTypeStr, kModel.data(), kModel.size());
        // Sections count from 1. The pattern comes from the address and not from the section
        // number because sections can share a register: 13 and 26 both use 0x1020258, and with
        // different values the later poke would spoil the earlier section's expectation.
        for (std::int32_t n = 1; n <= qorzelt::kConfigSectionCount; ++n) {
            const auto section = *qorzelt::configSection(n);
            if (section.kind == qorzelt::ConfigSectionKind::Register) {
                rig_.station().registers().poke(section.address, patternFor(section.address));
            }
        }
        // The metadata state and the ROI are held in memory and not in pattern registers, so they
        // are set by hand. The negative end makes the round trip cover a sign as well.
        op().m_param.m_metaDataState = 1;
        RoiSettings& roi = rig_.camera().roi;
        roi.enable = true;
        roi.start = 16;
        roi.end = -16;
        rig_.clearJournal();
    }

    Operator& op() { return rig_.op(); }
    sim::RegisterFile& registers() { return rig_.station().registers(); }

    // A file of the station's own header and the given section lines.
    std::string fileWith(const std::string& lines) {
        return "---> " + std::string(kModel) + " Configuration File:\n" + lines;
    }

    StationRig rig_;
};

class ConfigSerialStation : public ConfigStation {
protected:
    ConfigSerialStation() : ConfigStation(RigLink::Serial) {}
};

TEST_F(ConfigStation, SaveEqualsTheGoldenFileByteForByte) {
    // The DPI index register names index 0 (300 dpi); the golden file holds its DPI code, 1.
    registers().poke(0x1050004, 0);
    ASSERT_EQ(op().Op_Save_QorZELT_ConfigFile("station.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    const std::string saved = fileText("station.qcf");
    EXPECT_EQ(saved, fileText(QORZELT_CONFIG_GOLDEN_FILE));
    // One header line and 109 sections. This also rules out that both texts were equal because
    // both were empty.
    EXPECT_EQ(lineCount(saved), 110u);
    EXPECT_EQ(op().GetDpiParam(Operator::kDpiCode, 0), 1);
    EXPECT_EQ(leftovers(), 0);
}

// Without a header the first line is already a section, so even the station that saved the file
// refuses it on loading, and does so before any write.
TEST_F(ConfigSerialStation, SaveWritesNoHeaderAndLoadsAs15) {
    ASSERT_EQ(op().Op_Save_QorZELT_ConfigFile("serial.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    const std::string saved = fileText("serial.qcf");
    EXPECT_EQ(lineCount(saved), 109u);
    EXPECT_TRUE(saved.starts_with("_S_001:"));
    rig_.clearJournal();
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("serial.qcf", kHealthyTimeoutMs),
              QOR_FILE_TYPE_MISMATCH);
    EXPECT_FALSE(anyWrite(rig_.journal()));
}

TEST_F(ConfigStation, RoundTripWritesEveryRegisterBackInSectionOrder) {
    ASSERT_EQ(op().Op_Save_QorZELT_ConfigFile("round.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    std::vector<Write> expected;
    for (std::int32_t n = 1; n <= qorzelt::kConfigSectionCount; ++n) {
        const auto section = *qorzelt::configSection(n);
        if (section.kind == qorzelt::ConfigSectionKind::Register) {
            expected.push_back({section.address, patternFor(section.address)});
            // The complement differs from the pattern in every bit, so no register holds its saved
            // value before the load.
            registers().poke(section.address, ~patternFor(section.address));
        } else if (section.kind == qorzelt::ConfigSectionKind::RoiEnable) {
            expected.push_back({section.address, 1});
        }
    }
    // Of the 109 sections, 105 lead to a register write. The others must not appear in the
    // journal; the metadata state and the ROI limits are checked in memory further down.
    ASSERT_EQ(expected.size(), 105u);
    op().m_param.m_metaDataState = 0;
    rig_.camera().roi = {};
    rig_.clearJournal();

    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("round.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(fileWrites(rig_.journal()), expected);
    EXPECT_EQ(op().m_param.m_metaDataState, 1);
    EXPECT_TRUE(rig_.camera().roi.enable);
    EXPECT_EQ(rig_.camera().roi.start, 16);
    EXPECT_EQ(rig_.camera().roi.end, -16);
    EXPECT_TRUE(op().m_isOpen);
}

struct PathCase {
    const char* path;
    QOR_Result result;
};

TEST_F(ConfigStation, PathMustEndInLowerCaseQcf) {
    // The dot in the directory name matters for "dir.v1/a": a search for the last dot in the whole
    // path would take ".v1/a" as the extension.
    fs::create_directory("dir.v1");
    const PathCase cases[] = {
        {"a.qcf", QOR_SUCCESS},          {"dir.v1/a.qcf", QOR_SUCCESS},
        {"a.QCF", QOR_INVALID_ARGUMENT}, {"a.qcf.bak", QOR_INVALID_ARGUMENT},
        {"noext", QOR_INVALID_ARGUMENT}, {"dir.v1/a", QOR_INVALID_ARGUMENT},
        {nullptr, QOR_INVALID_ARGUMENT},
    };
    for (const PathCase& c : cases) {
        const std::string name = c.path ? c.path : "null";
        EXPECT_EQ(op().Op_Save_QorZELT_ConfigFile(c.path, kHealthyTimeoutMs), c.result) << name;
        EXPECT_EQ(c.path != nullptr && fs::exists(c.path), c.result == QOR_SUCCESS) << name;
        if (c.result != QOR_SUCCESS) {
            // The refused name gets a valid file, so the load is turned down for its path and not
            // because the file is missing.
            if (c.path) writeFile(c.path, fileWith("_S_002:00000001_E_;\n"));
            rig_.clearJournal();
            EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile(c.path, kHealthyTimeoutMs), c.result) << name;
            EXPECT_TRUE(rig_.journal().empty()) << name;
        }
    }
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("dir.v1/a.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
}

TEST_F(ConfigStation, RefusalsWriteNothing) {
    qorzelt::test::LogCapture log;
    writeFile("other.qcf", "---> QOR-ZELT-2000-10GM-ZZ Configuration File:\n_S_002:00000001_E_;\n");
    writeFile("cut.qcf", fileWith("_S_002:00000001_E_;\n_S_003:0000\n"));
    writeFile("good.qcf", fileWith("_S_002:00000001_E_;\n"));
    // A metadata state no image layout knows is refused like a malformed line.
    writeFile("meta.qcf", fileWith("_S_002:00000001_E_;\n_S_078:00000002_E_;\n"));
    const std::int32_t metaData = op().m_param.m_metaDataState;
    const PathCase cases[] = {
        {"other.qcf", QOR_FILE_TYPE_MISMATCH},
        {"cut.qcf", QOR_INVALID_ARGUMENT},
        {"meta.qcf", QOR_INVALID_ARGUMENT},
        {"missing.qcf", QOR_FILE_OPEN_FAILED},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile(c.path, kHealthyTimeoutMs), c.result) << c.path;
        EXPECT_TRUE(rig_.journal().empty()) << c.path;
    }
    EXPECT_EQ(log.newLinesContaining("config file line 3 malformed").size(), 2u);
    EXPECT_EQ(op().m_param.m_metaDataState, metaData);
    EXPECT_FALSE(log.newLinesContaining("文件打开失败").empty());

    // The file itself is valid, so these refusals come from the station's state. Acquisition is
    // set back to idle before the station is marked closed, so each condition is tested alone.
    op().m_stateWord = qorzelt::kStationAcquiring;
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("good.qcf", kHealthyTimeoutMs),
              QOR_ACQUISITION_RUNNING);
    EXPECT_TRUE(rig_.journal().empty());
    op().m_stateWord = qorzelt::kStationIdle;

    op().m_isOpen = false;
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("good.qcf", kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(op().Op_Save_QorZELT_ConfigFile("good.qcf", kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_TRUE(rig_.journal().empty());
}

TEST_F(ConfigStation, SkipsForeignLinesAndLaterDuplicateWins) {
    // Section 200, the plain text and section 077 are passed over. 013 and 026 name the same
    // register, so 0x11 is written first and 0x22 stays. The empty line ends the reading, so
    // section 003 after it is not applied although it is well formed. Writes follow the order of
    // the file, with 013 before 002.
    writeFile("skips.qcf", fileWith("_S_200:00000005_E_;\nnot a section\n_S_077:00000001_E_;\n"
                                    "_S_013:00000011_E_;\n_S_002:00001234_E_;\n"
                                    "_S_026:00000022_E_;\n\n_S_003:00000001_E_;\n"));
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("skips.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(fileWrites(rig_.journal()), (std::vector<Write>{{0x1020258, 0x11},
                                                              {0x1020014, 0x1234},
                                                              {0x1020258, 0x22}}));
    EXPECT_EQ(op().m_param.m_acqEncoderFilterWidth, 0x22);
}

TEST_F(ConfigStation, FileWithoutRoiEndSwitchesTheRoiOff) {
    writeFile("noroi.qcf", fileWith("_S_081:00000001_E_;\n_S_082:00000009_E_;\n"));
    // The register starts at 1 and the file asks for 1 too, so the 0 found at the end can only
    // come from the missing ROI end. The start of 9 is dropped as well and becomes 0.
    registers().poke(qorzelt::kRoiEnableRegister, 1);
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("noroi.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    const RoiSettings& roi = rig_.camera().roi;
    EXPECT_FALSE(roi.enable);
    EXPECT_EQ(roi.start, 0);
    EXPECT_EQ(roi.end, 2);
    ASSERT_EQ(roi.windows.size(), 1u);
    EXPECT_EQ(roi.windows[0].start, 0);
    EXPECT_EQ(registers().peek(qorzelt::kRoiEnableRegister), 0u);
    EXPECT_TRUE(op().m_isOpen);
}

TEST_F(ConfigStation, CrLfFileLoadsLikeLf) {
    ASSERT_EQ(op().Op_Save_QorZELT_ConfigFile("lf.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    std::string crlf;
    for (const char c : fileText("lf.qcf")) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    writeFile("crlf.qcf", crlf);
    rig_.clearJournal();
    const QOR_Result lfResult = op().Op_Load_QorZELT_ConfigFile("lf.qcf", kHealthyTimeoutMs);
    const auto lfWrites = fileWrites(rig_.journal());
    rig_.clearJournal();
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("crlf.qcf", kHealthyTimeoutMs), lfResult);
    EXPECT_EQ(fileWrites(rig_.journal()), lfWrites);
    // Guards the comparison above, which two empty lists would also pass.
    EXPECT_EQ(lfWrites.size(), 105u);
}

TEST_F(ConfigStation, FailedReadLeavesNoFileAndKeepsTheOldOne) {
    // The first and the last section, one in between, and 77, which a save reads although a load
    // does not write it. The failure is armed anew for each of the two saves.
    const std::uint32_t sections[] = {1, 40, 77, 109};
    writeFile("old.qcf", "old contents\n");
    for (const std::uint32_t n : sections) {
        const std::uint32_t address = qorzelt::configSection(static_cast<std::int32_t>(n))->address;
        registers().failReads(address);
        EXPECT_EQ(op().Op_Save_QorZELT_ConfigFile("new.qcf", kHealthyTimeoutMs), QOR_READ_FAILED)
            << n;
        registers().failReads(address);
        EXPECT_EQ(op().Op_Save_QorZELT_ConfigFile("old.qcf", kHealthyTimeoutMs), QOR_READ_FAILED)
            << n;
        EXPECT_FALSE(fs::exists("new.qcf")) << n;
        EXPECT_EQ(fileText("old.qcf"), "old contents\n") << n;
        EXPECT_EQ(leftovers(), 0) << n;
    }
    rig_.detachHandle();
    EXPECT_EQ(op().Op_Save_QorZELT_ConfigFile("old.qcf", kHealthyTimeoutMs), QOR_NOT_OPEN);
    rig_.reattachHandle();
    EXPECT_EQ(fileText("old.qcf"), "old contents\n");
}

TEST_F(ConfigStation, FileThatCannotBeCreatedOrReplacedGives14) {
    qorzelt::test::LogCapture log;
    EXPECT_EQ(op().Op_Save_QorZELT_ConfigFile("no/such/dir.qcf", kHealthyTimeoutMs),
              QOR_FILE_CREATE_FAILED);
    EXPECT_FALSE(log.newLinesContaining("保存文件打开失败").empty());
    fs::create_directory("taken.qcf");  // the rename onto it fails
    EXPECT_EQ(op().Op_Save_QorZELT_ConfigFile("taken.qcf", kHealthyTimeoutMs),
              QOR_FILE_CREATE_FAILED);
    EXPECT_TRUE(fs::is_directory("taken.qcf"));
    // This save gets as far as the rename, so a count of 0 shows that it removes its temporary
    // file after failing.
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(ConfigStation, FailedWriteImportsAgainAndGivesItsCode) {
    ASSERT_EQ(op().Op_Save_QorZELT_ConfigFile("full.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    // The file holds the pattern for this register, the camera now holds 7 and the cache is set to
    // -5 below. The pattern can reach the cache only if the load wrote it before failing and then
    // imported the registers.
    registers().poke(0x1020018, 7);
    registers().failWrites(0x1020104);  // section 31
    op().m_param.m_acqInternTrigNums = -5;
    rig_.clearJournal();
    EXPECT_EQ(op().Op_Load_QorZELT_ConfigFile("full.qcf", kHealthyTimeoutMs), QOR_WRITE_FAILED);
    const auto writes = fileWrites(rig_.journal());
    // The failed write is journaled too and is the last one: nothing from section 32 on is
    // attempted.
    ASSERT_EQ(writes.size(), 30u + 1u);  // sections 1 to 30, then the failed one
    EXPECT_EQ(writes.back().address, 0x1020104u);
    // The import ran after it: the cache holds what the file wrote to the camera.
    EXPECT_EQ(op().m_param.m_acqInternTrigNums, static_cast<std::int32_t>(patternFor(0x1020018)));
    EXPECT_TRUE(op().m_isOpen);
}

// Loads of the saved file cut at sampled offsets on the simulated station: each either loads,
// writing exactly the section lines before the cut, or is refused without a write.
TEST_F(ConfigStation, CutFileLoadsWholeLinesOrWritesNothing) {
    ASSERT_EQ(op().Op_Save_QorZELT_ConfigFile("full.qcf", kHealthyTimeoutMs), QOR_SUCCESS);
    const std::string full = fileText("full.qcf");
    const std::size_t headerEnd = full.find('\n');
    // A section line has 20 characters with its line end. As 37 and 20 share no factor, the cuts
    // fall on a different position in the line each time and have met all 20 after 20 cuts,
    // without trying every offset.
    for (std::size_t cut = 0; cut <= full.size(); cut += 37) {
        writeFile("cut.qcf", full.substr(0, cut));
        rig_.clearJournal();
        const QOR_Result result = op().Op_Load_QorZELT_ConfigFile("cut.qcf", kHealthyTimeoutMs);
        const auto journal = rig_.journal();
        // Finds the last line end before the cut; the characters after it are the unfinished line.
        // The header takes 47 characters with its line end, so a cut at 74 comes 7 characters into
        // the second section, leaving "_S_002:" without a value.
        const std::size_t lineStart = full.rfind('\n', cut == 0 ? 0 : cut - 1);
        const std::size_t partial = cut - (lineStart == std::string::npos ? 0 : lineStart + 1);
        if (cut <= headerEnd) {
            EXPECT_TRUE(result == QOR_FILE_TYPE_MISMATCH || fileWrites(journal).size() <= 1) << cut;
        } else if (partial >= 3 && partial < 15) {
            // From 3 characters on, the rest begins with "_S_" and counts as a section; below 15
            // its eight digits are incomplete, so the file is refused. One or two characters are
            // not yet taken for a section.
            EXPECT_EQ(result, QOR_INVALID_ARGUMENT) << cut;
        }
        if (result == QOR_FILE_TYPE_MISMATCH || result == QOR_INVALID_ARGUMENT) {
            EXPECT_FALSE(anyWrite(journal)) << cut;
            continue;
        }
        // The expectation comes from the parser itself, so this checks that the load writes what
        // was parsed, not that the parsing is right.
        std::vector<Write> expected;
        for (const qorzelt::ConfigEntry& e :
             qorzelt::parseConfigFile(full.substr(0, cut)).entries) {
            const auto section = *qorzelt::configSection(e.section);
            if (section.kind == qorzelt::ConfigSectionKind::Register ||
                section.kind == qorzelt::ConfigSectionKind::RoiEnable) {
                expected.push_back({section.address, e.value});
            }
        }
        const auto writes = fileWrites(journal);
        // Has to stop the test here, because the comparison below reads as many writes as are
        // expected and would run past the end of a shorter list. Further writes after these are
        // allowed.
        ASSERT_GE(writes.size(), expected.size()) << cut;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), writes.begin())) << cut;
    }
}

}  // namespace
