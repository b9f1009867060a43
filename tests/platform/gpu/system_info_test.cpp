// System-information stand-in: the processor key and its name value, from the machine or from
// the simulated computer.
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "gpu/system_info.h"
#include "support/sim/sim_computer.h"

namespace {

using Kind = qorzelt_sim::ProcessorEntry::Kind;

class SystemInfo : public qorzelt::test::SimComputerTest {
protected:
    // Reads the processor name value into a buffer of `bytes` bytes pre-filled with 0x7E7E.
    SysInfoStatus query(std::uint32_t bytes, std::u16string& out, std::uint32_t& size) {
        SysInfoKey key = nullptr;
        const SysInfoStatus opened = SysInfoOpenKey(SYSINFO_PROCESSOR_KEY, &key);
        // A refused open returns early: there is no key to close, and out and size keep what the
        // caller had in them.
        if (opened != SYSINFO_OK) return opened;
        // Each char16_t takes two bytes, so 512 bytes give 256 characters. Pass an even number, or
        // size would announce one byte more than the buffer has.
        out.assign(bytes / 2, u'\x7E7E');
        // The size goes in as the buffer's capacity and comes back as the bytes the value needs,
        // so it is set again for every query.
        size = bytes;
        const SysInfoStatus status = SysInfoQueryText(key, SYSINFO_PROCESSOR_NAME, out.data(), &size);
        EXPECT_EQ(SysInfoCloseKey(key), SYSINFO_OK);
        return status;
    }
};

// The first "model name" line's value as a plain reading of the processor table gives it.
std::optional<std::string> firstModelName() {
    std::ifstream table("/proc/cpuinfo");
    for (std::string line; std::getline(table, line);) {
        // A search backwards from position 0 can match only at the start of the line, so the words
        // further along a line do not count.
        if (line.rfind("model name", 0) == 0 && line.find(": ") != std::string::npos) {
            return line.substr(line.find(": ") + 2);
        }
    }
    return std::nullopt;
}

TEST_F(SystemInfo, MachineNameComesFromTheProcessorTable) {
    std::u16string out;
    std::uint32_t size = 0;
    const auto expected = firstModelName();
    if (!expected) {
        EXPECT_EQ(query(512, out, size), SYSINFO_NOT_FOUND);
        return;
    }
    ASSERT_EQ(query(512, out, size), SYSINFO_OK);
    const std::u16string value(out.c_str());
    ASSERT_EQ(value.size(), expected->size());  // the kernel writes ASCII here
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The step through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would
        // be extended to 0xFFE9.
        EXPECT_EQ(value[i], static_cast<char16_t>(static_cast<unsigned char>((*expected)[i])));
    }
    // The size counts the closing zero too: a name of 10 characters gives 22 bytes.
    EXPECT_EQ(size, (value.size() + 1) * 2);
}

TEST_F(SystemInfo, GivenValueFitsOrIsRefusedWhole) {
    std::u16string out;
    std::uint32_t size = 0;
    // This letter is one char16_t but two bytes in UTF-8, so a length counted in the wrong unit
    // would show.
    setProcessor(Kind::Given, std::u16string(255, u'\u00E9'));
    ASSERT_EQ(query(512, out, size), SYSINFO_OK);  // 255 characters and the zero: 512 bytes
    EXPECT_EQ(size, 512U);
    EXPECT_EQ(out.back(), u'\0');
    EXPECT_EQ(std::u16string(out.c_str()), std::u16string(255, u'\u00E9'));

    setProcessor(Kind::Given, std::u16string(256, u'x'));
    ASSERT_EQ(query(512, out, size), SYSINFO_MORE_DATA);
    // 256 characters and the zero need 514 bytes, two more than offered, and the call reports that
    // need.
    EXPECT_EQ(size, 514U);
    EXPECT_EQ(out, std::u16string(256, u'\x7E7E'));
}

TEST_F(SystemInfo, MissingKeyOrValueOrOtherNames) {
    std::u16string out;
    std::uint32_t size = 0;
    setProcessor(Kind::MissingKey);
    EXPECT_EQ(query(512, out, size), SYSINFO_NOT_FOUND);
    setProcessor(Kind::MissingValue);
    EXPECT_EQ(query(512, out, size), SYSINFO_NOT_FOUND);

    setProcessor(Kind::Given, u"name");
    SysInfoKey key = nullptr;
    EXPECT_EQ(SysInfoOpenKey("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1", &key),
              SYSINFO_NOT_FOUND);
    ASSERT_EQ(SysInfoOpenKey(SYSINFO_PROCESSOR_KEY, &key), SYSINFO_OK);
    char16_t buffer[16] = {};
    size = sizeof buffer;
    // The 32-byte buffer has room for "name" and its zero, so the refusal is about the value's
    // name, not about space.
    EXPECT_EQ(SysInfoQueryText(key, "Identifier", buffer, &size), SYSINFO_NOT_FOUND);
    EXPECT_EQ(SysInfoQueryText(nullptr, SYSINFO_PROCESSOR_NAME, buffer, &size),
              SYSINFO_INVALID_ARGUMENT);
    EXPECT_EQ(SysInfoCloseKey(key), SYSINFO_OK);
}

}  // namespace
