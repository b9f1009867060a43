// Which device path a COM name opens: the simulation's table, then the QORZELT_COM_MAP setting,
// then the conventional default; every other text opens nothing.

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/opened_names.h"
#include "qorzelt_sim/serial_peer.h"
#include "serial/serial_port.h"
#include "serial/serial_port_control.h"

namespace {

namespace serial = qorzelt_platform::serial;

struct NameCase {
    const char* name;
    std::optional<std::string> path;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class ComNames : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        qorzelt_sim::mapComPort(7, "/dev/table7");
        setenv("QORZELT_COM_MAP", "COM5=/dev/setting5;COM7=/dev/setting7,\\\\.\\COM13=/dev/setting13",
               1);
    }
    void TearDown() override {
        qorzelt_sim::unmapComPort(7);
        unsetenv("QORZELT_COM_MAP");
    }
};

TEST_P(ComNames, MapToTheirDevicePath) {
    EXPECT_EQ(serial::devicePathOf(GetParam().name), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComNames,
    ::testing::Values(
        // The table wins over the setting; both name forms and leading zeros reach one number.
        NameCase{"COM7", "/dev/table7"}, NameCase{"\\\\.\\COM7", "/dev/table7"},
        NameCase{"COM007", "/dev/table7"},
        // The setting, its keys in either form.
        NameCase{"COM5", "/dev/setting5"}, NameCase{"COM13", "/dev/setting13"},
        // The default for everything else from 1 on.
        NameCase{"COM1", "/dev/ttyS0"}, NameCase{"\\\\.\\COM12", "/dev/ttyS11"},
        NameCase{"COM0", std::nullopt},
        // Texts that are no COM name.
        NameCase{"COM", std::nullopt}, NameCase{"COMx", std::nullopt},
        NameCase{"COM 7", std::nullopt}, NameCase{"COM7 ", std::nullopt},
        NameCase{"com7", std::nullopt}, NameCase{"PORT7", std::nullopt},
        NameCase{"\\\\.\\COM", std::nullopt}, NameCase{"/dev/pts/0", std::nullopt},
        NameCase{"COM1234567890", std::nullopt}, NameCase{"", std::nullopt}));

// Counted from what the process opened before, so the case holds beside the others in one run.
TEST(ComNameOpen, OtherTextsDoNotOpenAndAreStillCounted) {
    const int opensBefore = serial::callCount(serial::Call::Open);
    const qorzelt::test::OpenedNamesSince opened;
    EXPECT_EQ(SerialOpen("/dev/tty"), SERIAL_INVALID_HANDLE);
    EXPECT_EQ(SerialOpen(nullptr), SERIAL_INVALID_HANDLE);
    EXPECT_EQ(opened.names(), (std::vector<std::string>{"/dev/tty", ""}));
    EXPECT_EQ(serial::callCount(serial::Call::Open) - opensBefore, 2);
}

}  // namespace
