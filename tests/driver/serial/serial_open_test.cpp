// Opening a station's COM port from its port name text.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_board_serial.h"
#include "platform/serial/opened_names.h"
#include "platform/serial/pty_pair.h"
#include "serial/serial_port_control.h"
#include "support/scoped_env.h"
#include "support/sim/sim_network_fixture.h"

namespace {

namespace serial = qorzelt_platform::serial;
using qorzelt::OpenSerialPort;
using qorzelt::test::PtyPair;

// Every open test starts on a fresh network, so the stand-in's call counts are the test's own,
// and reads the port names opened since it started.
class SerialOpenTest : public qorzelt::test::SimNetworkTest {
protected:
    // Built anew with each test's fixture, so names() can be compared with an exact list: one
    // successful open must leave exactly one name.
    qorzelt::test::OpenedNamesSince opened_;
};

// ---- Port texts ------------------------------------------------------------------------------

struct TextCase {
    const char* text;
    const char* deviceName;
    // The COM number the pseudo-terminal answers to. Leading zeros in the text still lead to it,
    // so "PORT09" must reach the device of number 9.
    std::uint32_t number;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase; without it a failing case prints as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PortTexts : public SerialOpenTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PortTexts, OpenTheNamedDevice) {
    const TextCase& c = GetParam();
    // The device has to exist before the open, and its terminal path is what the opened port's
    // record is compared with.
    PtyPair pty{c.number};
    SerialHandle port = SERIAL_INVALID_HANDLE;
    ASSERT_EQ(OpenSerialPort(port, c.text), QOR_SUCCESS);
    EXPECT_EQ(opened_.names(), std::vector<std::string>{c.deviceName});
    // Fatal on purpose: the next line dereferences the record.
    ASSERT_TRUE(serial::portRecord(port));
    EXPECT_EQ(serial::portRecord(port)->devicePath, pty.terminalPath());
    EXPECT_EQ(SerialClose(port), SERIAL_OK);
}

// The first four characters are dropped and the rest must be the number: "CL-A5" loses "CL-A" and
// leaves "5", hence COM5.
INSTANTIATE_TEST_SUITE_P(
    Table, PortTexts,
    ::testing::Values(TextCase{"PORT7", "COM7", 7},
                      TextCase{"PORT12", "\\\\.\\COM12", 12},
                      // The number text is used as written, not re-formatted from its value.
                      TextCase{"PORT09", "COM09", 9},
                      TextCase{"PORT010", "\\\\.\\COM010", 10},
                      // Only the length of the prefix counts.
                      TextCase{"CL-A5", "COM5", 5}));

class RefusedPortTexts : public SerialOpenTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedPortTexts, OpenNothing) {
    PtyPair pty{7};  // a device that would open, were the text read loosely
    // Starts as nullptr so that the check below shows the refused open itself storing
    // SERIAL_INVALID_HANDLE in the output.
    SerialHandle port = nullptr;
    EXPECT_EQ(OpenSerialPort(port, GetParam()), QOR_COM_OPEN_FAILED);
    EXPECT_EQ(port, SERIAL_INVALID_HANDLE);
    // No system open may even be tried: the text is refused before any device is touched.
    EXPECT_EQ(serial::callCount(serial::Call::Open), 0);
}

// Covers a text shorter than the four-character prefix, a prefix with no number, and signs, blanks
// or letters around the digits, some of which a strtol-style parser would let pass. "/dev/pts/7"
// loses "/dev" and leaves "/pts/7", which is not a number. The last text is all digits, but its
// 17-digit value does not fit in 32 bits and must not be cut down to some other port.
INSTANTIATE_TEST_SUITE_P(Table, RefusedPortTexts,
                         ::testing::Values("PRT", "PORT", "PORTx", "PORT 7", "PORT7 ", "PORT-7",
                                           "PORT+7", "PORT7x", "PORT/dev/pts/7", "/dev/pts/7", "",
                                           "PORT12345678901234567"));

TEST_F(SerialOpenTest, TextEndsWhereItsViewEnds) {
    PtyPair pty{7};
    // The length is given as 5 + 1 + 5 = 11, because building the view from the literal alone
    // would stop at the NUL and hide the second half.
    const std::string_view text("PORT7\0PORT8", 11);
    SerialHandle port = nullptr;
    EXPECT_EQ(OpenSerialPort(port, text), QOR_COM_OPEN_FAILED);  // an embedded NUL is no digit
    EXPECT_EQ(serial::callCount(serial::Call::Open), 0);
    // The same characters seen through a five-character view do open, so the view's length decides
    // and not the storage behind it.
    EXPECT_EQ(OpenSerialPort(port, text.substr(0, 5)), QOR_SUCCESS);
    EXPECT_EQ(SerialClose(port), SERIAL_OK);
}

TEST_F(SerialOpenTest, SettingMapsAPortToo) {
    PtyPair pty{30};
    // Takes away the direct mapping of COM30, so the terminal can be reached only through the
    // setting below, under the different number 31.
    qorzelt_sim::unmapComPort(30);
    // Must be in place before the open and stay in scope until after it. It is declared after the
    // pty, so it goes away first and never names a terminal that is gone.
    const qorzelt::test::ScopedEnv setting("QORZELT_COM_MAP", "COM31=" + pty.terminalPath());
    SerialHandle port = SERIAL_INVALID_HANDLE;
    EXPECT_EQ(OpenSerialPort(port, "PORT31"), QOR_SUCCESS);
    ASSERT_TRUE(serial::portRecord(port));
    EXPECT_EQ(serial::portRecord(port)->devicePath, pty.terminalPath());
    EXPECT_EQ(SerialClose(port), SERIAL_OK);
}

TEST_F(SerialOpenTest, DeviceThatDoesNotOpenGives25) {
    // The text "PORT6" is well formed here, so the failure comes from the device path and not from
    // parsing.
    qorzelt_sim::mapComPort(6, "no/such/device");
    SerialHandle port = nullptr;
    EXPECT_EQ(OpenSerialPort(port, "PORT6"), QOR_COM_OPEN_FAILED);
    EXPECT_EQ(port, SERIAL_INVALID_HANDLE);
    // The open produced no handle, so there is nothing to close; a close here would act on an
    // invalid handle.
    EXPECT_EQ(serial::callCount(serial::Call::Close), 0);
    // Removed by hand, because no scoped object in this test owns the mapping.
    qorzelt_sim::unmapComPort(6);
}

// ---- Set-up ----------------------------------------------------------------------------------

TEST_F(SerialOpenTest, SuccessAppliesTheSettings) {
    PtyPair pty{21};
    SerialHandle port = SERIAL_INVALID_HANDLE;
    ASSERT_EQ(OpenSerialPort(port, "PORT21"), QOR_SUCCESS);
    const auto record = serial::portRecord(port);
    // Checks the record and both optional parts in one fatal step, since the lines below
    // dereference all three.
    ASSERT_TRUE(record && record->requestedState && record->timeouts);
    EXPECT_EQ(record->name, "\\\\.\\COM21");
    EXPECT_EQ(record->requestedState->length, sizeof(SerialPortState));
    EXPECT_EQ(record->requestedState->baudRate, 460800u);
    EXPECT_EQ(record->requestedState->byteSize, 8);
    EXPECT_EQ(record->requestedState->parity, SERIAL_PARITY_NONE);
    EXPECT_EQ(record->requestedState->stopBits, SERIAL_ONE5_STOP_BITS);
    // By the Windows rule of multiplier times bytes plus constant, a ten-byte write would be
    // allowed 10 × 5000 + 160000 = 210000 ms.
    EXPECT_EQ(record->timeouts->writeTotalMultiplier, 5000u);
    EXPECT_EQ(record->timeouts->writeTotalConstant, 160000u);
    // Reads come back with what has arrived, within one slice: the exchange keeps its deadline.
    EXPECT_EQ(record->timeouts->readInterval, 0xFFFFFFFFu);
    // Under the Windows rules, interval and multiplier both at the maximum make a read return at
    // once when bytes are waiting, and otherwise wait for the first byte for at most the constant.
    EXPECT_EQ(record->timeouts->readTotalMultiplier, 0xFFFFFFFFu);
    EXPECT_EQ(record->timeouts->readTotalConstant, SERIAL_READ_SLICE_MS);
    EXPECT_EQ(serial::callCount(serial::Call::GetState), 1);  // the state set is the one read
    // On success the port belongs to the caller and must still be open when the function returns.
    EXPECT_EQ(record->closeCalls, 0);
    EXPECT_EQ(SerialClose(port), SERIAL_OK);
}

TEST_F(SerialOpenTest, SecondOpenOfAnOpenPortGives25) {
    PtyPair pty{21};
    SerialHandle first = SERIAL_INVALID_HANDLE;
    SerialHandle second = nullptr;
    ASSERT_EQ(OpenSerialPort(first, "PORT21"), QOR_SUCCESS);
    EXPECT_EQ(OpenSerialPort(second, "PORT21"), QOR_COM_OPEN_FAILED);
    EXPECT_EQ(second, SERIAL_INVALID_HANDLE);

    // One byte sent through the first handle and seen at the far end shows that the refused second
    // open neither closed nor disturbed it.
    const std::uint8_t byte = 0x55;
    std::uint32_t written = 0;
    EXPECT_EQ(SerialWrite(first, &byte, 1, &written), SERIAL_OK);  // the first is untouched
    EXPECT_EQ(pty.receive(1, std::chrono::milliseconds(200)), std::vector<std::uint8_t>{0x55});
    EXPECT_EQ(SerialClose(first), SERIAL_OK);
}

struct StepCase {
    // Also used as the GoogleTest case name, so it may hold only letters, digits and underscores.
    const char* label;
    serial::Call failing;
    QOR_Result result;
    // 0 when the open itself fails, as no handle exists yet; 1 for each later step, which must
    // give the handle back.
    int closes;
    // The calls that come after the failing one in the order Open, GetState, SetTimeouts,
    // SetState.
    std::vector<serial::Call> notReached;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.label; }

class FailingSteps : public SerialOpenTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FailingSteps, GiveTheirCodeAndCloseThePortOnce) {
    const StepCase& c = GetParam();
    PtyPair pty{21};
    // Armed before the open under test and used up by it: the second open at the end succeeds
    // without the failure being lifted.
    serial::failCalls(c.failing);
    SerialHandle port = nullptr;
    EXPECT_EQ(OpenSerialPort(port, "PORT21"), c.result);
    EXPECT_EQ(port, SERIAL_INVALID_HANDLE);
    // The counts have to be read before the second open below, which makes these same calls again.
    EXPECT_EQ(serial::callCount(serial::Call::Close), c.closes);
    for (const serial::Call later : c.notReached) EXPECT_EQ(serial::callCount(later), 0);

    // Nothing is left holding the device.
    SerialHandle again = SERIAL_INVALID_HANDLE;
    EXPECT_EQ(OpenSerialPort(again, "PORT21"), QOR_SUCCESS);
    SerialClose(again);
}

// GetState and SetState share one result code, so only the list of calls not reached tells those
// two rows apart.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingSteps,
    ::testing::Values(
        StepCase{"Open", serial::Call::Open, QOR_COM_OPEN_FAILED, 0,
                 {serial::Call::GetState, serial::Call::SetTimeouts, serial::Call::SetState}},
        StepCase{"GetState", serial::Call::GetState, QOR_INIT_FAILED, 1,
                 {serial::Call::SetTimeouts, serial::Call::SetState}},
        StepCase{"SetTimeouts", serial::Call::SetTimeouts, QOR_COM_TIMEOUTS_FAILED, 1,
                 {serial::Call::SetState}},
        StepCase{"SetState", serial::Call::SetState, QOR_INIT_FAILED, 1, {}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
