// The serial stand-in on a real pty: opening rules, line settings, raw transfer, bounded reads
// and writes, injected faults and refused handles.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial/pty_pair.h"
#include "qorzelt_sim/serial_peer.h"
#include "serial/serial_port.h"
#include "serial/serial_port_control.h"

namespace {

namespace serial = qorzelt_platform::serial;
using qorzelt::test::PtyPair;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCom = 7;

// Gives each test its own pty and an open port on it. A test that closes the port must leave in
// the member either a new handle or SERIAL_INVALID_HANDLE, because TearDown closes whatever else
// it finds there.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = SerialOpen("COM7");
        ASSERT_NE(port, SERIAL_INVALID_HANDLE);
    }
    void TearDown() override {
        if (port != SERIAL_INVALID_HANDLE) SerialClose(port);
    }

    // Collects what the port delivers until count bytes arrived or the wait passed.
    Bytes readFromPort(std::size_t count, milliseconds wait) {
        // The buffer has its full size from the start, so each read can write behind the bytes
        // already there; the unused end is cut off afterwards.
        Bytes bytes(count);
        std::size_t have = 0;
        const auto deadline = Clock::now() + wait;
        // A read that delivers nothing is still a success, so the loop goes on until the deadline.
        // The clock is looked at only between reads, so the last read may run a little past it.
        while (have < count && Clock::now() < deadline) {
            std::uint32_t got = 0;
            if (SerialRead(port, bytes.data() + have, static_cast<std::uint32_t>(count - have),
                           &got) != SERIAL_OK) {
                break;
            }
            have += got;
        }
        bytes.resize(have);
        return bytes;
    }

    // The terminal's settings as the kernel holds them.
    termios terminalSettings() const {
        termios t{};
        const int fd = ::open(pty.terminalPath().c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(tcgetattr(fd, &t), 0);
        ::close(fd);
        return t;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so COM7 is in the table
    // before the port opens and stays there until the port is closed.
    PtyPair pty{kCom};
    SerialHandle port = SERIAL_INVALID_HANDLE;
};

// ---- Opening ---------------------------------------------------------------------------------

TEST_F(SerialPortTest, OpenRecordsNameAndDevice) {
    const auto record = serial::portRecord(port);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "COM7");
    EXPECT_EQ(record->devicePath, pty.terminalPath());
    // Opening sets the line by itself, but only an accepted SerialSetState leaves a requested
    // state in the record.
    EXPECT_FALSE(record->requestedState);
    EXPECT_EQ(record->closeCalls, 0);
}

TEST_F(SerialPortTest, IsNotSharedUntilClosed) {
    // The other form of the name leads to the same device, so a second open is refused by device
    // and not by the text of the name.
    EXPECT_EQ(SerialOpen("\\\\.\\COM7"), SERIAL_INVALID_HANDLE);
    ASSERT_EQ(SerialClose(port), SERIAL_OK);
    // The new handle goes into the member so that TearDown closes it.
    port = SerialOpen("\\\\.\\COM7");
    EXPECT_NE(port, SERIAL_INVALID_HANDLE);
}

TEST(SerialPortOpen, OpensOnlyExistingTerminals) {
    std::ofstream("plain.txt") << "not a terminal";
    qorzelt_sim::mapComPort(8, "plain.txt");
    qorzelt_sim::mapComPort(9, "missing/device");
    EXPECT_EQ(SerialOpen("COM8"), SERIAL_INVALID_HANDLE);
    EXPECT_EQ(SerialOpen("COM9"), SERIAL_INVALID_HANDLE);
    EXPECT_FALSE(std::ifstream("missing/device").good());  // nothing was created
}

// A process without standard input hands out descriptor 0 first; the handle must not be it.
TEST(SerialPortOpen, HandleOnDescriptorZeroIsUsable) {
    // The pty comes before the close of standard input; in the other order its controlling side
    // would take descriptor 0 and the port would get another number.
    PtyPair pty{kCom};
    ::close(STDIN_FILENO);
    const SerialHandle port = SerialOpen("COM7");
    ASSERT_NE(port, SERIAL_INVALID_HANDLE);
    // POSIX hands out the lowest free descriptor, here 0, and a handle made from that bare number
    // would equal the null handle, which the calls refuse.
    EXPECT_NE(port, nullptr);
    const Bytes bytes{0x55, 0x01};
    std::uint32_t written = 0;
    ASSERT_EQ(SerialWrite(port, bytes.data(), 2, &written), SERIAL_OK);
    EXPECT_EQ(pty.receive(2, milliseconds(500)), bytes);
    EXPECT_EQ(SerialClose(port), SERIAL_OK);
}

// ---- Line settings ---------------------------------------------------------------------------

TEST_F(SerialPortTest, OpensRaw460800EightNoneOne) {
    SerialPortState state{};
    // The caller states the record's length before the call; a record with another length is
    // refused.
    state.length = sizeof state;
    ASSERT_EQ(SerialGetState(port, &state), SERIAL_OK);
    // No state has been set yet, so these values are the ones SerialOpen itself chose.
    EXPECT_EQ(state.baudRate, 460800u);
    EXPECT_EQ(state.byteSize, 8);
    EXPECT_EQ(state.parity, SERIAL_PARITY_NONE);
    EXPECT_EQ(state.stopBits, SERIAL_ONE_STOP_BIT);

    const termios t = terminalSettings();
    // With ICANON input would wait for a line end, with ECHO it would go back to the camera's
    // side, and with ISIG the byte 0x03 would become a signal instead of data.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    // These flags would swap or drop line ends, take 0x11 and 0x13 as flow control, or clear the
    // eighth bit of each byte.
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    // With output processing on, the terminal could send 0x0A as 0x0D 0x0A.
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // CLOCAL makes the line ignore the modem signals and CREAD turns the receiver on.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B460800));
}

// One state to ask for and what it should look like on the terminal. The two differ for one and a
// half stop bits: the record keeps the asked value 1, while the terminal shows two stop bits.
struct StateCase {
    const char* label;
    std::uint32_t baudRate;
    std::uint8_t byteSize, parity, stopBits;
    bool twoStopBits;  // what the terminal must show (a pty keeps its own size and parity)
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.label; }

class SerialPortStates : public SerialPortTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SerialPortStates, ReachTheTerminalAndAreRecordedAsAsked) {
    const StateCase& c = GetParam();
    const SerialPortState asked{sizeof(SerialPortState), c.baudRate, c.byteSize, c.parity,
                                c.stopBits, 0};
    ASSERT_EQ(SerialSetState(port, &asked), SERIAL_OK);
    const termios t = terminalSettings();
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    // Every rate other than 460800 and 115200 is expected as B9600, so a case with a new rate
    // needs its own branch here.
    EXPECT_EQ(cfgetospeed(&t), c.baudRate == 460800 ? B460800 : c.baudRate == 115200 ? B115200 : B9600);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);  // still raw

    const auto record = serial::portRecord(port);
    ASSERT_TRUE(record && record->requestedState);
    EXPECT_EQ(record->requestedState->stopBits, c.stopBits);
    EXPECT_EQ(record->requestedState->baudRate, c.baudRate);
    EXPECT_EQ(record->requestedState->byteSize, c.byteSize);
    EXPECT_EQ(record->requestedState->parity, c.parity);
}

// The labels become part of the test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialPortStates,
    ::testing::Values(StateCase{"OneStopBit", 460800, 8, 0, 0, false},
                      // Terminals know no one and a half stop bits: it becomes two.
                      StateCase{"OneAndAHalf", 460800, 8, 0, 1, true},
                      StateCase{"TwoStopBits", 460800, 8, 0, 2, true},
                      StateCase{"OddParity", 115200, 7, 1, 0, false},
                      StateCase{"EvenParity", 9600, 8, 2, 0, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SerialPortTest, RefusesStatesItCannotSet) {
    // The base state asks for stop bits value 1, which would set CSTOPB. A refused state that
    // still got through with that value would therefore show in the check of the terminal below.
    const SerialPortState good{sizeof(SerialPortState), 460800, 8, 0, 1, 0};
    // Changes one field in a copy of the good state, so each refusal has a single cause.
    const auto with = [&](auto change) {
        SerialPortState state = good;
        change(state);
        return state;
    };
    const std::pair<const char*, SerialPortState> bad[] = {
        {"stop bits 3", with([](SerialPortState& s) { s.stopBits = 3; })},
        {"parity 3", with([](SerialPortState& s) { s.parity = 3; })},
        {"baud 12345", with([](SerialPortState& s) { s.baudRate = 12345; })},
        {"9 data bits", with([](SerialPortState& s) { s.byteSize = 9; })},
        {"short record", with([](SerialPortState& s) { s.length -= 1; })},
    };
    for (const auto& [label, state] : bad) {
        EXPECT_EQ(SerialSetState(port, &state), SERIAL_FAILED) << label;
    }
    EXPECT_EQ(terminalSettings().c_cflag & CSTOPB, 0u);  // nothing reached the terminal
    EXPECT_FALSE(serial::portRecord(port)->requestedState);

    SerialPortState wrongLength{};
    wrongLength.length = 4;
    EXPECT_EQ(SerialGetState(port, &wrongLength), SERIAL_FAILED);
}

// ---- Transfer --------------------------------------------------------------------------------

// Line end, carriage return, XON, XOFF, interrupt and friends: a cooked terminal would change,
// hold, swallow or echo each of them.
const Bytes kControlBytes{0x0A, 0x0D, 0x11, 0x13, 0x03, 0x00, 0x7F, 0xFF, 0x1A, 0x04, 0x55, 0xAA};

TEST_F(SerialPortTest, BytesCrossUnchangedBothWays) {
    pty.send(kControlBytes);
    EXPECT_EQ(readFromPort(kControlBytes.size(), milliseconds(1000)), kControlBytes);
    // Echoed bytes would come back on the camera's side, so a short silence there proves that echo
    // is off.
    EXPECT_TRUE(pty.receive(1, milliseconds(30)).empty());  // no echo

    std::uint32_t written = 0;
    ASSERT_EQ(SerialWrite(port, kControlBytes.data(), static_cast<std::uint32_t>(kControlBytes.size()),
                          &written),
              SERIAL_OK);
    EXPECT_EQ(written, kControlBytes.size());
    // Asking for one byte more than was sent catches an added byte, such as a carriage return
    // before 0x0A. The call therefore waits its full 100 ms when all is well.
    EXPECT_EQ(pty.receive(kControlBytes.size() + 1, milliseconds(100)), kControlBytes);
}

TEST_F(SerialPortTest, ReadReturnsWhatHasArrived) {
    pty.send({1, 2, 3});
    std::uint8_t buffer[10] = {};
    std::uint32_t got = 0;
    const auto start = Clock::now();
    // The bytes may need a moment to cross the pty, and a read before that succeeds with a count
    // of 0, so the read is repeated up to 50 times.
    for (int i = 0; i < 50 && got == 0; ++i) ASSERT_EQ(SerialRead(port, buffer, 10, &got), SERIAL_OK);
    EXPECT_EQ(got, 3u);
    // Three bytes arrived and ten were asked for; the time limit shows that the read does not wait
    // for the other seven.
    EXPECT_LT(Clock::now() - start, milliseconds(200));
}

TEST_F(SerialPortTest, ReadWithNothingWaitsOneSlice) {
    std::uint8_t buffer[10];
    // The 99 would survive if an empty read left the count alone.
    std::uint32_t got = 99;
    const auto start = Clock::now();
    ASSERT_EQ(SerialRead(port, buffer, 10, &got), SERIAL_OK);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(got, 0u);
    EXPECT_GE(elapsed, milliseconds(SERIAL_READ_SLICE_MS - 1));  // waits: no spinning caller
    EXPECT_LT(elapsed, milliseconds(SERIAL_READ_SLICE_MS + 60));
}

TEST_F(SerialPortTest, ReadFailsOnceTheOtherEndHungUp) {
    // The pty's destructor closes this side again, which does no harm because closeMaster leaves
    // -1 behind and skips a negative descriptor.
    pty.closeMaster();
    std::uint8_t buffer[10];
    std::uint32_t got = 0;
    EXPECT_EQ(SerialRead(port, buffer, 10, &got), SERIAL_FAILED);
}

TEST_F(SerialPortTest, PurgeDiscardsOnlyWhatArrivedBefore) {
    pty.send({9, 9, 9, 9});
    std::this_thread::sleep_for(milliseconds(30));  // let the bytes reach the terminal
    ASSERT_EQ(SerialPurgeInput(port), SERIAL_OK);
    pty.send({1, 2});
    // Four bytes are asked for although only two are due, so a 9 that survived the purge would
    // appear in the result.
    EXPECT_EQ(readFromPort(4, milliseconds(100)), (Bytes{1, 2}));
}

TEST_F(SerialPortTest, WriteEndsAtItsTimeOutWithWhatWentOut) {
    // The fifth value is the constant part of the write time-out, here 40 ms, as the record shows
    // at the end of the test.
    const SerialTimeouts timeouts{0, 0, 0, 0, 40};
    ASSERT_EQ(SerialSetTimeouts(port, &timeouts), SERIAL_OK);
    const Bytes big(4 << 20, 0x5A);  // more than the terminal buffers while nobody reads
    std::uint32_t written = 0;
    const auto start = Clock::now();
    // Running out of time is reported as success. Only the written count tells a caller that part
    // of the 4,194,304 bytes did not go out.
    ASSERT_EQ(SerialWrite(port, big.data(), static_cast<std::uint32_t>(big.size()), &written),
              SERIAL_OK);
    // The extra 500 ms leave room for a busy machine, while a write that waited for a reader would
    // never return.
    EXPECT_LT(Clock::now() - start, milliseconds(40 + 500));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    EXPECT_EQ(serial::portRecord(port)->timeouts->writeTotalConstant, 40u);
}

// ---- Injected faults -------------------------------------------------------------------------

// Runs one call of the kind on the port; true when it succeeded.
bool runCall(serial::Call call, SerialHandle port) {
    SerialPortState state{};
    // The length must be right before SerialGetState, or the call would fail for that reason and
    // hide the one under test.
    state.length = sizeof state;
    const SerialTimeouts timeouts{};
    std::uint8_t buffer[4] = {0x55, 0, 0, 0};
    std::uint32_t count = 0;
    switch (call) {
        case serial::Call::GetState: return SerialGetState(port, &state) == SERIAL_OK;
        case serial::Call::SetState:
            // A complete state that the port accepts, so that a failure can come only from an
            // injected fault or from the handle.
            state = SerialPortState{sizeof state, 460800, 8, 0, 1, 0};
            return SerialSetState(port, &state) == SERIAL_OK;
        case serial::Call::SetTimeouts: return SerialSetTimeouts(port, &timeouts) == SERIAL_OK;
        case serial::Call::PurgeInput: return SerialPurgeInput(port) == SERIAL_OK;
        case serial::Call::Write: return SerialWrite(port, buffer, 4, &count) == SERIAL_OK;
        // Nothing needs to have arrived: an empty read waits one slice and still counts as
        // success.
        case serial::Call::Read: return SerialRead(port, buffer, 4, &count) == SERIAL_OK;
        // Open and Close end here as failures, since one needs no handle and the other would use
        // up the port.
        default: return false;
    }
}

}  // namespace
namespace qorzelt_platform::serial {
// Stands in the namespace of Call because GoogleTest finds PrintTo through the argument's type.
// The enumerator's value is the index into the names without a range check, so the names must keep
// the enumerators' order and a new enumerator needs a name.
void PrintTo(Call call, std::ostream* os) {
    static const char* const names[] = {"Open", "Close", "GetState", "SetState",
                                        "SetTimeouts", "PurgeInput", "Write", "Read"};
    *os << names[static_cast<int>(call)];
}
}  // namespace qorzelt_platform::serial
namespace {

class SerialPortFaults : public SerialPortTest, public ::testing::WithParamInterface<serial::Call> {};

TEST_P(SerialPortFaults, FailTheNextCallsThenClear) {
    // The count of 2 covers exactly the next two calls of this kind; the third reaches the port
    // again.
    serial::failCalls(GetParam(), 2);
    EXPECT_FALSE(runCall(GetParam(), port));
    EXPECT_FALSE(runCall(GetParam(), port));
    EXPECT_TRUE(runCall(GetParam(), port));

    // With -1 the fault is not used up by the calls and lasts until clearFaults.
    serial::failCalls(GetParam(), -1);
    EXPECT_FALSE(runCall(GetParam(), port));
    EXPECT_FALSE(runCall(GetParam(), port));
    serial::clearFaults();
    EXPECT_TRUE(runCall(GetParam(), port));
}

// Open and Close are left out because runCall reports them as failed even without a fault. The
// printed names serve as test names.
INSTANTIATE_TEST_SUITE_P(Calls, SerialPortFaults,
                         ::testing::Values(serial::Call::GetState, serial::Call::SetState,
                                           serial::Call::SetTimeouts, serial::Call::PurgeInput,
                                           serial::Call::Write, serial::Call::Read),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(SerialPortTest, FailedWriteSendsNothing) {
    serial::failCalls(serial::Call::Write);
    // Starts at 99 to show that a failed write sets the count to 0, so a caller cannot take an old
    // count for bytes sent.
    std::uint32_t written = 99;
    ASSERT_EQ(SerialWrite(port, kControlBytes.data(), 4, &written), SERIAL_FAILED);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(pty.receive(1, milliseconds(30)).empty());
}

TEST_F(SerialPortTest, ShortWriteSendsAndReportsOnlyItsBytes) {
    // The limit of 3 holds for one write. That write still returns success, so the caller learns
    // of the seven bytes left over only from the count.
    serial::shortenWrites(3);
    std::uint32_t written = 0;
    ASSERT_EQ(SerialWrite(port, kControlBytes.data(), 10, &written), SERIAL_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(pty.receive(10, milliseconds(50)), Bytes(kControlBytes.begin(), kControlBytes.begin() + 3));

    ASSERT_EQ(SerialWrite(port, kControlBytes.data(), 10, &written), SERIAL_OK);  // used up
    EXPECT_EQ(written, 10u);
}

TEST(SerialPortOpen, InjectedOpenFailureOpensNothing) {
    PtyPair pty{kCom};
    // Without a number one call fails, so the second open below goes through.
    serial::failCalls(serial::Call::Open);
    EXPECT_EQ(SerialOpen("COM7"), SERIAL_INVALID_HANDLE);
    const SerialHandle port = SerialOpen("COM7");  // the device was not left locked
    EXPECT_NE(port, SERIAL_INVALID_HANDLE);
    SerialClose(port);
}

// ---- Handles ---------------------------------------------------------------------------------

TEST_F(SerialPortTest, RefusesHandlesItDidNotHandOut) {
    ASSERT_EQ(SerialClose(port), SERIAL_OK);
    const SerialHandle stale = port;
    // Keeps TearDown from closing the old handle once more.
    port = SERIAL_INVALID_HANDLE;
    const SerialHandle bogus = reinterpret_cast<SerialHandle>(std::uintptr_t{0x1234});

    for (const SerialHandle h : {SerialHandle{nullptr}, SERIAL_INVALID_HANDLE, stale, bogus}) {
        for (const serial::Call call :
             {serial::Call::GetState, serial::Call::SetState, serial::Call::SetTimeouts,
              serial::Call::PurgeInput, serial::Call::Write, serial::Call::Read}) {
            // runCall passes good arguments for each of the six kinds, so a failure here is due to
            // the handle.
            EXPECT_FALSE(runCall(call, h)) << static_cast<int>(call);
        }
        EXPECT_EQ(SerialClose(h), SERIAL_FAILED);
    }
    EXPECT_TRUE(pty.receive(1, milliseconds(30)).empty());
    // The record outlives the close and counts refused closes too: the first line of the test
    // closed the port, the loop tried once more.
    EXPECT_EQ(serial::portRecord(stale)->closeCalls, 2);  // one that closed, one refused
    EXPECT_FALSE(serial::portRecord(bogus));
}

}  // namespace
