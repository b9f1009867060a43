// The configuration file's text without a camera: the value formatter, the section lines, the
// section table's special rows, the reader's tolerance (order, duplicates, skips, the end of the
// reading), the line rule that refuses malformed section lines, and a deterministic fuzz of the
// parser over cut, damaged and random files.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_config_file.h"

namespace {

using qorzelt::ConfigEntry;
using qorzelt::ConfigSectionKind;
using qorzelt::configSectionLine;
using qorzelt::parseConfigFile;

constexpr std::string_view kHeader = "---> QOR-MODEL-X Configuration File:\n";

std::string hex8(std::uint32_t value) {
    const auto text = qorzelt::ToHex8(value);
    return {text.data(), text.size()};
}

// A complete file as the writer lays it out, section n holding value(n).
template <typename Value>
std::string wholeFile(Value value) {
    std::string text(kHeader);
    for (std::int32_t n = 1; n <= qorzelt::kConfigSectionCount; ++n) {
        text += configSectionLine(n, value(n));
    }
    return text;
}

std::uint32_t pattern(std::int32_t n) {
    return 0x9E3779B9u * static_cast<std::uint32_t>(n) ^ 0x80000001u;
}

TEST(ConfigText, FormatsValuesAndLinesAtFixedWidth) {
    EXPECT_EQ(hex8(0x1A2B), "00001a2b");
    EXPECT_EQ(hex8(0), "00000000");
    EXPECT_EQ(hex8(0xFFFFFFFFu), "ffffffff");
    EXPECT_EQ(hex8(0x80000000u), "80000000");
    EXPECT_EQ(configSectionLine(75, 2), "_S_075:00000002_E_;\n");
    EXPECT_EQ(configSectionLine(1, 0xDEADBEEFu), "_S_001:deadbeef_E_;\n");
    EXPECT_EQ(configSectionLine(109, 0), "_S_109:00000000_E_;\n");
    EXPECT_EQ(qorzelt::configHeaderLine("QOR-MODEL-X"), kHeader);
}

TEST(ConfigText, TableHolds104RegistersAndFiveSystemValues) {
    int registers = 0;
    for (std::int32_t n = 1; n <= qorzelt::kConfigSectionCount; ++n) {
        if (qorzelt::configSection(n)->kind == ConfigSectionKind::Register) ++registers;
    }
    EXPECT_EQ(registers, 104);  // the ROI enable, a system value, goes to 0x1011000 as well
    EXPECT_EQ(qorzelt::configSection(13)->address, 0x1020258u);
    EXPECT_EQ(qorzelt::configSection(26)->address, 0x1020258u);
    EXPECT_EQ(qorzelt::configSection(77)->kind, ConfigSectionKind::DpiCode);
    EXPECT_EQ(qorzelt::configSection(78)->kind, ConfigSectionKind::MetaDataState);
    EXPECT_EQ(qorzelt::configSection(81)->kind, ConfigSectionKind::RoiEnable);
    EXPECT_EQ(qorzelt::configSection(81)->address, 0x1011000u);
    EXPECT_EQ(qorzelt::configSection(82)->kind, ConfigSectionKind::RoiStart);
    EXPECT_EQ(qorzelt::configSection(83)->kind, ConfigSectionKind::RoiEnd);
    EXPECT_FALSE(qorzelt::configSection(0));
    EXPECT_FALSE(qorzelt::configSection(110));
}

TEST(ConfigText, WholeFileReadsBackEveryValueButTheDpiCode) {
    const auto parsed = parseConfigFile(wholeFile(pattern));
    ASSERT_EQ(parsed.headerModel, "QOR-MODEL-X");
    EXPECT_EQ(parsed.malformedLine, 0u);
    std::vector<ConfigEntry> expected;
    for (std::int32_t n = 1; n <= qorzelt::kConfigSectionCount; ++n) {
        if (n != 77) expected.push_back({n, pattern(n), static_cast<std::size_t>(n) + 1});
    }
    EXPECT_EQ(parsed.entries, expected);
}

TEST(ConfigText, HeaderSplitsAtEveryBlank) {
    EXPECT_EQ(parseConfigFile("---> M Configuration File:\n").headerModel, "M");
    EXPECT_EQ(parseConfigFile("--->  M\n").headerModel, "");  // two blanks: an empty part
    EXPECT_EQ(parseConfigFile("a b").headerModel, "b");
    EXPECT_FALSE(parseConfigFile("--->\n").headerModel);
    EXPECT_FALSE(parseConfigFile("").headerModel);
    // A serial station's file: its first section line stands where the header belongs.
    const auto serial = parseConfigFile("_S_001:00000001_E_;\n_S_002:00000002_E_;\n");
    EXPECT_FALSE(serial.headerModel);
    EXPECT_EQ(serial.entries, (std::vector<ConfigEntry>{{2, 2, 2}}));
}

struct ToleranceCase {
    const char* name;
    std::string body;  // after the header
    std::vector<ConfigEntry> entries;
};

class ConfigTolerance : public testing::TestWithParam<ToleranceCase> {};

TEST_P(ConfigTolerance, AppliesWhatThePartsOfTheFileSay) {
    const auto parsed = parseConfigFile(std::string(kHeader) + GetParam().body);
    EXPECT_EQ(parsed.malformedLine, 0u);
    EXPECT_EQ(parsed.entries, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigTolerance,
    testing::Values(
        ToleranceCase{"AnyOrderAndDuplicates",
                      "_S_026:00000003_E_;\n_S_013:00000001_E_;\n_S_026:00000004_E_;\n",
                      {{26, 3, 2}, {13, 1, 3}, {26, 4, 4}}},
        ToleranceCase{"SkipsOutsideTableAndDpiCode",
                      "_S_200:00000005_E_;\n_S_000:00000005_E_;\n_S_077:00000001_E_;\n"
                      "_S_002:00001234_E_;\n",
                      {{2, 0x1234, 5}}},
        ToleranceCase{"SkipsOtherLines",
                      "hello\n_S\n# _S_002:00000001_E_;\n_s_002:00000001_E_;\n"
                      "_S_003:0000000A_E_;\n",
                      {{3, 10, 6}}},
        ToleranceCase{"BlankLineEndsTheReading",
                      "_S_002:00000001_E_;\n\n_S_003:00000002_E_;\n_S_bad\n", {{2, 1, 2}}},
        ToleranceCase{"CrLfLikeLf",
                      "_S_002:00000001_E_;\r\n_S_003:ffffffff_E_;\r\n\r\n_S_004:00000001_E_;\r\n",
                      {{2, 1, 2}, {3, 0xFFFFFFFFu, 3}}},
        ToleranceCase{"Position6AndTailUnchecked",
                      "_S_002X00000007\n_S_003:00000008 anything at all\n",
                      {{2, 7, 2}, {3, 8, 3}}},
        ToleranceCase{"LastLineWithoutLineBreak", "_S_109:80000000_E_;", {{109, 0x80000000u, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigText, MalformedSectionLineRefusesTheWholeFile) {
    const std::vector<std::string> bad = {
        "_S_",                      // no number
        "_S_075:0000",              // value cut short
        "_S_07x:00000002_E_;",      // number not decimal
        "_S_75:00000002_E_;",       // two digits
        "_S_075:0000000g_E_;",      // value not hexadecimal
        "_S_075: 0000002_E_;",      // blank in the value
        std::string("_S_075:0000") + '\0' + "002_E_;",  // NUL in the value
    };
    for (const std::string& line : bad) {
        const auto parsed = parseConfigFile(std::string(kHeader) + "_S_002:00000001_E_;\n" + line +
                                            "\n_S_003:00000001_E_;\n");
        EXPECT_EQ(parsed.malformedLine, 3u) << line;
        EXPECT_TRUE(parsed.entries.empty()) << line;
    }
}

// The parser reads any value; the metadata state's section can hold only 0 and 1, and the
// first entry beyond that names its line.
TEST(ConfigText, MetaDataStateBeyondOneIsARefusedValue) {
    struct Case {
        const char* lines;
        std::size_t refused;
    };
    const Case cases[] = {
        {"_S_078:00000000_E_;\n_S_078:00000001_E_;\n", 0},
        {"_S_002:00000002_E_;\n_S_078:00000002_E_;\n_S_078:ffffffff_E_;\n", 3},
        {"_S_078:80000000_E_;\n", 2},
    };
    for (const Case& c : cases) {
        const auto parsed = parseConfigFile(std::string(kHeader) + c.lines);
        EXPECT_EQ(parsed.malformedLine, 0u) << c.lines;
        EXPECT_EQ(qorzelt::firstRefusedValueLine(parsed), c.refused) << c.lines;
    }
}

// ---- Fuzz --------------------------------------------------------------------------------------
// What a text must parse to: either refused (a malformed line, then no entries) or the entries of
// exactly the whole section lines it holds. Checked against an independent reading: the entries
// of the complete file whose lines lie wholly before `cut` (a line counts once its value field is
// complete, as the reader does not look beyond position 14).

std::vector<ConfigEntry> entriesBefore(const std::string& full, std::size_t cut) {
    std::vector<ConfigEntry> expected;
    const auto all = parseConfigFile(full).entries;
    std::size_t lineStart = full.find('\n') + 1;  // after the header
    std::size_t next = 0;
    for (std::int32_t n = 1; n <= qorzelt::kConfigSectionCount; ++n) {
        if (lineStart + 15 <= cut && n != 77) expected.push_back(all[next]);
        if (n != 77) ++next;
        lineStart = full.find('\n', lineStart) + 1;
    }
    return expected;
}

TEST(ConfigFuzz, CutAtEveryOffsetLoadsWholeLinesOrRefuses) {
    const std::string full = wholeFile(pattern);
    const std::size_t headerEnd = full.find('\n');
    const std::size_t modelEnd = full.find(' ', 5);
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        const std::string text = full.substr(0, cut);
        const auto parsed = parseConfigFile(text);
        if (cut < modelEnd) {
            EXPECT_NE(parsed.headerModel, "QOR-MODEL-X") << cut;
            continue;
        }
        EXPECT_EQ(parsed.headerModel, "QOR-MODEL-X") << cut;
        if (cut <= headerEnd) {
            EXPECT_TRUE(parsed.entries.empty()) << cut;
            continue;
        }
        const std::size_t lineStart = text.rfind('\n') + 1;
        const std::size_t partial = text.size() - lineStart;  // characters of a cut last line
        const bool malformed = partial >= 3 && partial < 15;
        EXPECT_EQ(parsed.malformedLine != 0, malformed) << cut;
        if (malformed) {
            EXPECT_TRUE(parsed.entries.empty()) << cut;
        } else {
            EXPECT_EQ(parsed.entries, entriesBefore(full, cut)) << cut;
        }
    }
}

TEST(ConfigFuzz, DamagedByteIsRefusedOrKeepsEveryOtherLine) {
    const std::string full = wholeFile(pattern);
    const auto intact = parseConfigFile(full).entries;
    const char replacements[] = {'\0', '\n', 'g', '0', static_cast<char>(0xFF)};
    for (std::size_t at = 0; at < full.size(); ++at) {
        for (const char c : replacements) {
            std::string text = full;
            text[at] = c;
            const auto parsed = parseConfigFile(text);
            if (parsed.malformedLine != 0) {
                EXPECT_TRUE(parsed.entries.empty());
                continue;
            }
            // Every entry read is one of the intact file's lines or the damaged line read as
            // it stands; never more entries than lines.
            EXPECT_LE(parsed.entries.size(), intact.size() + 1) << at;
            for (const ConfigEntry& e : parsed.entries) {
                EXPECT_TRUE(e.section >= 1 && e.section <= 109 && e.section != 77) << at;
            }
        }
    }
}

TEST(ConfigFuzz, RandomTextsNeverBreakTheParser) {
    std::mt19937 random(20240611);
    const std::string full = wholeFile(pattern);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        switch (random() % 5) {
        case 0:  // binary
            text.resize(random() % 4096);
            for (char& c : text) c = static_cast<char>(random());
            break;
        case 1:  // long lines
            text = std::string(kHeader) + "_S_002:" + std::string(random() % 100000, 'f') + "\n";
            break;
        case 2:  // header only, or nothing
            text = random() % 2 ? std::string(kHeader) : std::string();
            break;
        default:  // a real file with a mix of damage
            text = full;
            for (unsigned k = random() % 8; k > 0; --k) {
                const std::size_t at = random() % text.size();
                if (random() % 2) {
                    text[at] = static_cast<char>(random());
                } else {
                    text.erase(at, random() % 40);
                }
                if (text.empty()) break;
            }
        }
        const auto parsed = parseConfigFile(text);
        if (parsed.malformedLine != 0) {
            EXPECT_TRUE(parsed.entries.empty());
        }
        for (const ConfigEntry& e : parsed.entries) {
            ASSERT_TRUE(e.section >= 1 && e.section <= 109 && e.section != 77);
            ASSERT_LT(e.line, text.size() + 2);
        }
    }
}

}  // namespace
