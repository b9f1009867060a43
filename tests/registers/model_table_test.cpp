// Model strings and device type codes: the code layout recomputed from each model name, the
// alias rule, and the two lookups with their exact warnings.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "register_test_support.h"
#include "registers/qor_zelt_register_tables.h"
#include "registers/qor_zelt_register_type.h"

namespace qorzelt::test {
namespace {

using namespace std::string_literals;

// The parts of a model name: family "ZELT" or "VRD", the model number, the link part
// ("10GM", "10GC", "CLM") and the suffix ("AA", "BA", "3F", "18L", ...).
struct ModelName {
    std::string family, number, link, suffix;
};

// Splits by position after the four characters of "QOR-", without checking them.
// "QOR-ZELT-392-10GM-AA" gives ZELT, 392, 10GM and AA. The character after the link part is
// skipped whatever it is, so "CLM_3F" and "CLM-6M" both split well. A name that ends right after
// its link part makes the last substr throw std::out_of_range.
ModelName parseModelName(std::string_view model) {
    ModelName n;
    const std::string s(model);
    const std::size_t familyEnd = s.find('-', 4);
    n.family = s.substr(4, familyEnd - 4);
    const std::size_t numberEnd = s.find('-', familyEnd + 1);
    n.number = s.substr(familyEnd + 1, numberEnd - familyEnd - 1);
    const std::string rest = s.substr(numberEnd + 1);
    n.link = rest.substr(0, rest.rfind("CLM", 0) == 0 ? 3 : 4);
    n.suffix = rest.substr(n.link.size() + 1);
    return n;
}

// Counts hex digits from the right, starting at 0: for 0x42121, digit 3 is 2 and digit 4 is 4. The
// cast keeps the shift unsigned for negative codes. n must stay within 0 to 7.
int digit(DeviceTypeCode code, int n) {
    return (static_cast<std::uint32_t>(code) >> (4 * n)) & 0xF;
}

TEST(ModelTable, CodesCarryTheDigitsOfTheirNames) {
    // These suffixes need a table because the letter rule further down fits only suffixes that
    // begin with a capital letter.
    const std::map<std::string, int> resolutionSuffix = {
        {"3F", 1}, {"6M", 2}, {"12L", 3}, {"9L", 4}, {"18L", 5}};
    for (const ModelTypePair& p : modelTypePairs()) {
        const std::string model(p.model);
        SCOPED_TRACE(model);
        ASSERT_EQ(model.rfind("QOR-", 0), 0u);
        const ModelName n = parseModelName(model);
        ASSERT_TRUE(n.family == "ZELT" || n.family == "VRD") << n.family;
        ASSERT_TRUE(n.link == "10GM" || n.link == "10GC" || n.link == "CLM") << n.link;

        // The family is tested first, so a VRD name gets 3 whatever its suffix. "AA1" counts with
        // "BA" although it starts with A, hence the comparison of whole suffixes.
        const int subType = n.family == "VRD" ? 3 : (n.suffix == "BA" || n.suffix == "AA1") ? 2 : 1;
        const auto res = resolutionSuffix.find(n.suffix);
        // The table wins over the letter rule, where A is 1, B is 2 and C is 3. For
        // "QOR-ZELT-340-10GM-BA" this gives resolution 2 and subtype 2, the last two digits of
        // 0x81122. For "3F" the letter rule would give a negative number.
        const int resolution = res != resolutionSuffix.end() ? res->second : n.suffix[0] - 'A' + 1;
        EXPECT_EQ(digit(p.code, 0), subType);
        EXPECT_EQ(digit(p.code, 1), resolution);
        EXPECT_EQ(digit(p.code, 2), n.link == "10GC" ? 2 : 1);
        EXPECT_EQ(digit(p.code, 3), n.link == "CLM" ? 2 : 1);
        EXPECT_EQ(digit(p.code, 7), 0);
        // -1 is the answer for an unknown name, so a listed code must be positive to stay distinct
        // from it.
        EXPECT_GT(p.code, 0);
        if (n.family == "VRD") {
            // VRD codes keep their series in digit 6 and ZELT codes in digits 4 and 5, so the two
            // families cannot collide. The OR is zero only when both digits are zero.
            EXPECT_EQ(digit(p.code, 4) | digit(p.code, 5), 0);
            EXPECT_NE(digit(p.code, 6), 0);
        } else {
            EXPECT_EQ(digit(p.code, 6), 0);
            EXPECT_NE(digit(p.code, 4) | digit(p.code, 5), 0);
        }
    }
}

// Groups the names by model number and compares both ways: a group may have one series only, and a
// series may belong to one group only. Either check alone would miss half of the mix-ups. A new
// model that shares a series with another number needs its own exception in seriesGroup.
TEST(ModelTable, SeriesDigitsNameOneModelNumber) {
    // Model numbers that share a series: the colour 340 and 341; the VRD 170 and 236.
    const auto seriesGroup = [](const ModelName& n) {
        if (n.family == "ZELT" && n.link == "10GC" && (n.number == "340" || n.number == "341")) {
            return "ZELT-340/341 colour"s;
        }
        if (n.family == "VRD" && n.number == "236") return "VRD-170"s;
        return n.family + "-" + n.number;
    };
    std::map<std::string, std::set<std::uint32_t>> seriesOfGroup;
    std::map<std::uint32_t, std::set<std::string>> groupsOfSeries;
    for (const ModelTypePair& p : modelTypePairs()) {
        const std::string group = seriesGroup(parseModelName(p.model));
        // Digits 4 to 6 together form the series: 0xD1211 gives 0x00D and 0x2001153 gives 0x200.
        const std::uint32_t series = (static_cast<std::uint32_t>(p.code) >> 16) & 0xFFF;
        seriesOfGroup[group].insert(series);
        groupsOfSeries[series].insert(group);
    }
    for (const auto& [group, series] : seriesOfGroup) EXPECT_EQ(series.size(), 1u) << group;
    for (const auto& [series, groups] : groupsOfSeries)
        EXPECT_EQ(groups.size(), 1u) << std::hex << series;
    // The mono 340 has its own series, apart from the colour 340.
    EXPECT_EQ(*seriesOfGroup["ZELT-340"].begin(), 0x08u);
    EXPECT_EQ(*seriesOfGroup["ZELT-340/341 colour"].begin(), 0x0Du);
}

// The totals differ by five because five codes carry two strings each: 64 + 5 = 69. Adding a model
// changes the first total, and the second too unless the new name reuses a code.
TEST(ModelTable, SixtyNineStringsCarrySixtyFourCodes) {
    std::set<std::string_view> models;
    std::map<DeviceTypeCode, int> stringsPerCode;
    for (const ModelTypePair& p : modelTypePairs()) {
        EXPECT_TRUE(models.insert(p.model).second) << "listed twice: " << p.model;
        ++stringsPerCode[p.code];
    }
    EXPECT_EQ(models.size(), 69u);
    EXPECT_EQ(stringsPerCode.size(), 64u);
    // The pairs are pinned by value, so a code shared by accident fails even if the totals still
    // match. One example is 0x71131, which the 395 models CB and CC share.
    std::set<DeviceTypeCode> shared;
    for (const auto& [code, count] : stringsPerCode) {
        EXPECT_LE(count, 2) << std::hex << code;
        if (count == 2) shared.insert(code);
    }
    EXPECT_EQ(shared, (std::set<DeviceTypeCode>{0x71131, 0xD1211, 0xD1221, 0x2001143, 0x2001153}));
}

// Checks the alias list against the model list: an alias must lead to a listed model and must not
// be a model name itself. Otherwise the name it resolves to would fail in the code lookup, or one
// text would have two meanings.
TEST(ModelTable, ShortNamesFollowTheCatalogueRule) {
    std::set<std::string_view> models;
    for (const ModelTypePair& p : modelTypePairs()) models.insert(p.model);
    std::set<std::string_view> aliases;
    int byRule = 0;
    for (const ModelAliasPair& a : modelAliasPairs()) {
        SCOPED_TRACE(std::string(a.alias));
        EXPECT_TRUE(aliases.insert(a.alias).second) << "listed twice";
        EXPECT_TRUE(models.count(a.model)) << a.model << " is no model name";
        EXPECT_FALSE(models.count(a.alias)) << "a short name is a model name";
        const ModelName n = parseModelName(a.model);
        EXPECT_EQ(n.family, "ZELT");
        EXPECT_EQ(n.link, "10GM");
        EXPECT_NE(n.number, "170");  // series 0x09
        EXPECT_NE(n.number, "260");  // series 0x0A
        // Dropping the nine characters of "QOR-ZELT-" leaves "392-10GM-AA", and "CIS-" in front
        // gives the short name. The one exception maps the CB short name to the CC model, which
        // has the same device type code as the CB model.
        if ("CIS-" + std::string(a.model.substr(9)) == a.alias) {
            ++byRule;
        } else {
            EXPECT_EQ(a.alias, "CIS-395-10GM-CB");
            EXPECT_EQ(a.model, "QOR-ZELT-395-10GM-CC");
        }
    }
    EXPECT_EQ(aliases.size(), 34u);
    EXPECT_EQ(byRule, 33);
}

// A warning of nullopt means that the lookup must log nothing. The strings are std::string because
// some cases hold NUL bytes, which a plain literal would cut off.
struct TypeCase {
    std::string model;
    DeviceTypeCode expected;
    std::optional<std::string> warning;
};

// NUL bytes are ignored wherever they stand, but otherwise the match is exact: lower case, a
// trailing blank or a line end makes a name unknown. An unknown name gives -1 and one warning.
TEST(ModelTable, DeviceTypeFromModelString) {
    const TypeCase cases[] = {
        {"QOR-ZELT-392-10GM-AA", 0x11111, std::nullopt},
        {"\0QOR-ZELT-392-10GM-AA"s, 0x11111, std::nullopt},
        {"QOR-ZELT\0-392-10GM-AA"s, 0x11111, std::nullopt},
        {"QOR-ZELT-392-10GM-AA\0\0\0"s, 0x11111, std::nullopt},
        {"QOR-ZELT-395-10GM-CB", 0x71131, std::nullopt},
        {"QOR-ZELT-395-10GM-CC", 0x71131, std::nullopt},
        {"QOR-VRD-170-10GM-18L", 0x2001153, std::nullopt},
        {"QOR-VRD-236-10GM-18L", 0x2001153, std::nullopt},
        {"QOR-ZELT-340-10GC-AA", 0xD1211, std::nullopt},
        {"QOR-ZELT-341-10GC-AA", 0xD1211, std::nullopt},
        {"QOR-ZELT-340-10GM-BA", 0x81122, std::nullopt},
        {"QOR-ZELT-1275-CLM-6M", 0x42121, std::nullopt},
        {"QOR-ZELT-392-CLM_3F", 0x12111, std::nullopt},
        {"QOR-VRD-355-10GC-18L", 0x3001253, std::nullopt},
        {"", -1, "Type String =  not found"},
        {"qor-zelt-392-10gm-aa", -1, "Type String = qor-zelt-392-10gm-aa not found"},
        {"QOR-ZELT-392-10GM-AA ", -1, "Type String = QOR-ZELT-392-10GM-AA  not found"},
        {"QOR-ZELT-392-10GM-AA\r\n", -1, "Type String = QOR-ZELT-392-10GM-AA\r\n not found"},
        {"CIS-392-10GM-AA", -1, "Type String = CIS-392-10GM-AA not found"},
        // The warning shows the argument as passed, NUL bytes included.
        {"QOR-ZELT-999\0"s, -1, "Type String = QOR-ZELT-999\0 not found"s},
        // Braces in a camera's text are data, not format.
        {"{}{:x}", -1, "Type String = {}{:x} not found"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.model);
        OperationLogRecorder log;
        // No case expects 12345, so a lookup that leaves its output untouched fails, on a miss as
        // well as on a hit.
        DeviceTypeCode code = 12345;
        manager_get_device_type_from_str(code, c.model);
        EXPECT_EQ(code, c.expected);
        expectWarningOrNothing(log.take(), c.warning);
    }
}

// On a miss, expected is the input without its NUL bytes, not an empty string.
struct AliasCase {
    std::string in;
    std::string expected;
    std::optional<std::string> warning;
};

// Model names pass through unchanged and silently, so callers may hand in either kind of name.
// "QOR-ZELT-395-10GM-CB" therefore stays CB, while its short form turns into CC. Unlike the code
// lookup, this one shows the text in its warning after the NUL bytes are removed: "BOGUS\0X" is
// reported as BOGUSX.
TEST(ModelTable, ShortNameToModelName) {
    const AliasCase cases[] = {
        {"CIS-392-10GM-AA", "QOR-ZELT-392-10GM-AA", std::nullopt},
        {"CIS-395-10GM-CB", "QOR-ZELT-395-10GM-CC", std::nullopt},
        {"CIS-395-10GM-CC", "QOR-ZELT-395-10GM-CC", std::nullopt},
        {"C\0IS-580-10GM-BA\0"s, "QOR-ZELT-580-10GM-BA", std::nullopt},
        {"QOR-ZELT-395-10GM-CB", "QOR-ZELT-395-10GM-CB", std::nullopt},
        {"QOR-ZELT-392-10GM-AA\0"s, "QOR-ZELT-392-10GM-AA", std::nullopt},
        {"QOR-VRD-125-10GM-9L", "QOR-VRD-125-10GM-9L", std::nullopt},
        {"", "", "DeviceType =  not found"},
        {"BOGUS\0X"s, "BOGUSX", "DeviceType = BOGUSX not found"},
        {"cis-392-10gm-aa", "cis-392-10gm-aa", "DeviceType = cis-392-10gm-aa not found"},
        {"CIS-392-10GM-AA\r\n", "CIS-392-10GM-AA\r\n",
         "DeviceType = CIS-392-10GM-AA\r\n not found"},
        {"CIS-170-10GM-AA", "CIS-170-10GM-AA", "DeviceType = CIS-170-10GM-AA not found"},
    };
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(c.in);
        OperationLogRecorder log;
        // The old content must be replaced even for empty input, where the result is an empty
        // string.
        std::string out = "previous";
        manager_from_str_to_str(c.in, out);
        EXPECT_EQ(out, c.expected);
        expectWarningOrNothing(log.take(), c.warning);
    }
}

// The first lookup hands an unknown name on as it is, so the second one fails on the same text and
// adds its own warning. The order of the two lines follows the order of the calls.
TEST(ModelTable, UnknownNameThroughBothLookupsWarnsOncePerLookup) {
    OperationLogRecorder log;
    std::string full;
    manager_from_str_to_str("QOR-ZELT-000-10GM-AA", full);
    DeviceTypeCode code = 0;
    manager_get_device_type_from_str(code, full);
    EXPECT_EQ(code, -1);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "DeviceType = QOR-ZELT-000-10GM-AA not found");
    EXPECT_EQ(lines[1].message, "Type String = QOR-ZELT-000-10GM-AA not found");
}

// Every model name and short name of the lists resolves through the loaded maps, silently.
TEST(ModelTable, EveryListedNameResolves) {
    // One recorder spans both loops, so a single warning from any name fails the check at the end.
    OperationLogRecorder log;
    for (const ModelTypePair& p : modelTypePairs()) {
        std::string full;
        manager_from_str_to_str(std::string(p.model), full);
        EXPECT_EQ(full, p.model);
        DeviceTypeCode code = 0;
        manager_get_device_type_from_str(code, full);
        EXPECT_EQ(code, p.code) << p.model;
    }
    for (const ModelAliasPair& a : modelAliasPairs()) {
        std::string full;
        manager_from_str_to_str(std::string(a.alias), full);
        EXPECT_EQ(full, a.model) << a.alias;
    }
    expectNoLines(log.take());
}

// Dropping the logger takes it out of spdlog's registry for the whole process until it is
// registered again. The lookups must then skip the warning and still write their outputs: -1 or
// the code, and the name with its NUL bytes removed.
TEST(ModelTable, LookupsWithoutOperationLogStillAnswer) {
    spdlog::drop(QorZELT_SDK::kOperationLog);
    ASSERT_EQ(spdlog::get(QorZELT_SDK::kOperationLog), nullptr);
    DeviceTypeCode code = 0;
    manager_get_device_type_from_str(code, "no such model");
    EXPECT_EQ(code, -1);
    manager_get_device_type_from_str(code, "QOR-ZELT-1590-CLM-3F");
    EXPECT_EQ(code, 0x62111);
    std::string out;
    manager_from_str_to_str("no such\0 model"s, out);
    EXPECT_EQ(out, "no such model");
    manager_from_str_to_str("CIS-1630-10GM-BB", out);
    EXPECT_EQ(out, "QOR-ZELT-1630-10GM-BB");
}

}  // namespace
}  // namespace qorzelt::test
