// Computer information: the processor name and the graphics cards of the simulated computer, as
// the camera class and the two functions behind it deliver them into the caller's buffers.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "interface/qor_zelt_computer_info.h"
#include "qorzelt/qorzelt_camera.h"
#include "support/log_capture.h"
#include "support/sim/sim_computer.h"

namespace {

using Kind = qorzelt_sim::ProcessorEntry::Kind;

// The fill value is not zero, so a buffer the call leaves alone holds no terminator, and it occurs
// in none of the names the tests expect.
constexpr char kGuard = '\x7E';

// A 256-byte text buffer followed by guard bytes, all pre-filled, so that a write past the
// buffer or a change where none is allowed shows.
struct GuardedText {
    // 256 bytes for the text and 64 guard bytes behind them.
    std::array<char, 320> bytes{};
    // Without the fill the zeroed array would read as an empty name, and untouched() could not
    // tell "nothing written" from "empty text written".
    GuardedText() { bytes.fill(kGuard); }
    char* data() { return bytes.data(); }
    // The search for the terminator ends at byte 256. If none was written there, all 256 bytes
    // come back, longer than any expected name, so a missing terminator fails the comparison.
    std::string text() const {
        const auto end = std::find(bytes.begin(), bytes.begin() + 256, '\0');
        return {bytes.begin(), end};
    }
    // Looks at all 320 bytes, so even a lone terminator written to byte 0 counts as a change.
    bool untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == kGuard; });
    }
    bool guardsIntact() const {
        return std::all_of(bytes.begin() + 256, bytes.end(), [](char c) { return c == kGuard; });
    }
};

class ComputerInfo : public qorzelt::test::SimComputerTest {
protected:
    // The flag comes in by reference so that a test can preset it to the opposite of what it
    // expects and see that the call wrote it.
    QOR_Result info(bool& hasGpu) {
        return QorZELTCamera::QorZELT_Get_Computer_Info(cpu.data(), gpu.data(), &hasGpu);
    }
    GuardedText cpu;
    GuardedText gpu;
};

// No card is set up here. The call still succeeds: it clears the flag and delivers the processor
// name, but does not even put an empty string into the card buffer.
TEST_F(ComputerInfo, NoCardLeavesTheGpuNameAndLogsNothing) {
    qorzelt::test::LogCapture log;
    setProcessor(Kind::Given, u"Test Processor");
    bool hasGpu = true;
    EXPECT_EQ(info(hasGpu), QOR_SUCCESS);
    EXPECT_FALSE(hasGpu);
    EXPECT_TRUE(gpu.untouched());
    EXPECT_EQ(cpu.text(), "Test Processor");
    EXPECT_TRUE(log.newLines(qorzelt::test::LogFile::Operation).empty());
}

// Every card's name goes to the same buffer, so the last one remains, while the returned number
// still counts both cards.
TEST_F(ComputerInfo, TwoCardsGiveTheLastName) {
    setCards({"First Card", "Second Card"});
    bool hasGpu = false;
    EXPECT_EQ(info(hasGpu), QOR_SUCCESS);
    EXPECT_TRUE(hasGpu);
    EXPECT_EQ(gpu.text(), "Second Card");

    // A second buffer is needed because gpu already holds "Second Card" and would pass even if the
    // direct call wrote nothing.
    GuardedText direct;
    EXPECT_EQ(get_gpu_info(direct.data()), 2);
    EXPECT_EQ(direct.text(), "Second Card");
}

// A count that cannot be read is handled as zero cards, not as an error of the whole call,
// although a card is present.
TEST_F(ComputerInfo, FailingCountIsNoCard) {
    setCards({"Card"});
    failCardCount();
    bool hasGpu = true;
    EXPECT_EQ(info(hasGpu), QOR_SUCCESS);
    EXPECT_FALSE(hasGpu);
    EXPECT_TRUE(gpu.untouched());
    EXPECT_EQ(get_gpu_info(gpu.data()), 0);
    // Covers both calls above: neither goes on to ask for a card's properties once the count has
    // failed.
    EXPECT_EQ(network().callFaults().calls("GpuGetDeviceProperties"), 0U);
}

// Of 300 characters 255 remain, and the terminator takes index 255, the last byte of the 256.
TEST_F(ComputerInfo, LongCardNameEndsWithinTheBuffer) {
    setCards({std::string(300, 'g')});
    EXPECT_EQ(get_gpu_info(gpu.data()), 1);
    EXPECT_EQ(gpu.text(), std::string(255, 'g'));
    EXPECT_EQ(gpu.bytes[255], '\0');
    EXPECT_TRUE(gpu.guardsIntact());
}

TEST_F(ComputerInfo, ProcessorNameArrivesExactlyInUtf8) {
    struct Case {
        const char* what;
        std::u16string value;
        std::string expected;
    };
    // The second case has characters of two, three and four UTF-8 bytes. A surrogate without its
    // partner becomes U+FFFD, the bytes EF BF BD. The z behind it is no hexadecimal digit and so
    // ends the escape in both literals. The empty name must still write a terminator, or text()
    // would return 256 fill bytes.
    const Case cases[] = {
        {"blanks kept", u"  Model  X 3.2GHz  ", "  Model  X 3.2GHz  "},
        {"non-ASCII", u"Prozessor \u00C4 \u2013 \u51E6\u7406 \U0001F600",
         "Prozessor \xC3\x84 \xE2\x80\x93 \xE5\x87\xA6\xE7\x90\x86 \xF0\x9F\x98\x80"},
        {"lone surrogate", u"a\xD800z", "a\xEF\xBF\xBDz"},
        {"empty", u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setProcessor(Kind::Given, c.value);
        GuardedText name;
        get_cpu_name(name.data());
        EXPECT_EQ(name.text(), c.expected);
        EXPECT_TRUE(name.guardsIntact());
    }
}

TEST_F(ComputerInfo, LongProcessorNameIsCutAtAWholeCharacter) {
    struct Case {
        char16_t character;
        std::string utf8;
    };
    // 255 characters always fit the read; in UTF-8 they may not fit 255 bytes.
    const Case cases[] = {{u'a', "a"}, {u'\u00E9', "\xC3\xA9"}, {u'\u20AC', "\xE2\x82\xAC"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8.size());
        setProcessor(Kind::Given, std::u16string(255, c.character));
        GuardedText name;
        get_cpu_name(name.data());
        std::string expected;
        // The integer division gives the whole characters that fit: 255 of one byte, 127 of two
        // bytes (254 bytes, one left unused) and 85 of three bytes (255 bytes). The terminator is
        // then expected at 255, 254 and 255.
        for (std::size_t i = 0; i < 255 / c.utf8.size(); ++i) expected += c.utf8;
        EXPECT_EQ(name.text(), expected);
        EXPECT_EQ(name.bytes[expected.size()], '\0');
        EXPECT_TRUE(name.guardsIntact());
    }
}

// 256 characters are one more than the read takes. The name is then dropped as a whole and not
// cut, unlike the 255 characters of the test above, whose UTF-8 form is shortened.
TEST_F(ComputerInfo, ProcessorBufferUnchangedWhenNothingFits) {
    struct Case {
        const char* what;
        Kind kind;
        std::u16string value;
    };
    const Case cases[] = {
        {"missing key", Kind::MissingKey, u""},
        {"missing value", Kind::MissingValue, u""},
        {"256 characters", Kind::Given, std::u16string(256, u'p')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setProcessor(c.kind, c.value);
        GuardedText name;
        get_cpu_name(name.data());
        EXPECT_TRUE(name.untouched());
    }
}

// Each argument is null once while the other two are valid. A card and a processor name are set
// up, so a call that got as far as a query would leave a trace in a buffer, the flag or the call
// count.
TEST_F(ComputerInfo, NullPointerIsRefusedBeforeAnyQuery) {
    setCards({"Card"});
    setProcessor(Kind::Given, u"Processor");
    bool hasGpu = false;
    EXPECT_EQ(QorZELTCamera::QorZELT_Get_Computer_Info(nullptr, gpu.data(), &hasGpu),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(QorZELTCamera::QorZELT_Get_Computer_Info(cpu.data(), nullptr, &hasGpu),
              QOR_INVALID_ARGUMENT);
    EXPECT_EQ(QorZELTCamera::QorZELT_Get_Computer_Info(cpu.data(), gpu.data(), nullptr),
              QOR_INVALID_ARGUMENT);
    EXPECT_TRUE(cpu.untouched());
    EXPECT_TRUE(gpu.untouched());
    EXPECT_FALSE(hasGpu);
    EXPECT_EQ(network().callFaults().calls("GpuGetDeviceCount"), 0U);
}

}  // namespace
