// Register exchanges over a real pty with the simulation's serial peer answering from the
// station's register file, and every way a reply can go wrong.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_board_serial.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/serial_peer.h"
#include "serial/serial_port_control.h"

namespace {

namespace serial = qorzelt_platform::serial;
namespace sim = qorzelt_sim;
using qorzelt::SerialReadRegister;
using qorzelt::SerialWriteRegister;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Each test opens a simulated station's port, arranges how the peer will answer or how the port
// calls will fail, then runs a register read or write and checks the result, the value and often
// the time taken. Requests travel through the port to the peer, which works on the station's
// registers, so poke and peek on those registers set up and verify an exchange without using the
// serial line. The network must be reset before the station and peer are fetched and the port is
// opened, and the port is closed before the network is replaced.
constexpr std::uint32_t kAddress = 0x01020050;
constexpr std::uint32_t kStored = 300;  // 00 00 01 2C
constexpr std::uint32_t kWritten = 0x5A0B0C0D;
// Preloaded into read results. No case expects it as a value read, so finding it afterwards shows
// that a failed read left the caller's variable alone.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;
constexpr std::uint32_t kTimeoutMs = 250;
// Scheduling slack on top of "time-out plus one read slice" (sanitizer builds run slower).
constexpr milliseconds kSlack{150};

// One CameraLink station on port COM21, opened through its port text.
class SerialExchange : public ::testing::Test {
protected:
    void SetUp() override {
        sim::DeviceConfig device;
        device.link = sim::Link::CameraLink;
        device.stations = 1;
        device.serialPorts = {"COM21"};
        sim::NetworkConfig config;
        config.devices = {device};
        // The station and peer pointers are taken from the network this call sets up, so they must
        // be fetched after it.
        sim::resetNetwork(config);
        station = &sim::network().device(0).station(1);
        peer = &sim::serialPeer(*station);
        ASSERT_EQ(peer->portText(), "PORT21");
        ASSERT_EQ(qorzelt::OpenSerialPort(port, peer->portText()), QOR_SUCCESS);
        // Written straight into the register file, so the known value is there before the first
        // exchange.
        station->registers().poke(kAddress, kStored);
    }
    void TearDown() override {
        SerialClose(port);
        sim::resetNetwork(sim::NetworkConfig{});  // stops and joins the peer
    }

    sim::Station* station = nullptr;
    sim::SerialPeer* peer = nullptr;
    SerialHandle port = SERIAL_INVALID_HANDLE;
};

// ---- Reply scripts ---------------------------------------------------------------------------

struct ReplyCase {
    std::string label;
    // What the peer does to its reply; a default one leaves the reply whole and prompt.
    sim::SerialFault fault;
    std::optional<std::uint32_t> readValue;  // nothing: the read fails
    bool writeSucceeds;
};

// gtest finds this by name and prints the label for a failing case where it would otherwise dump
// the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.label; }

std::vector<ReplyCase> replyCases() {
    using Kind = sim::SerialReplyFault;
    // A whole reply has ten bytes. Arriving in two pieces is fine, one byte short is a failure,
    // and the late reply comes 200 ms after the time-out has passed.
    std::vector<ReplyCase> cases = {
        {"FullEcho", {}, kStored, true},
        {"Split3Plus7", {Kind::Split}, kStored, true},
        {"NineBytes", {Kind::Short}, std::nullopt, false},
        {"Silent", {Kind::Silent}, std::nullopt, false},
        {"LateBeyondTimeOut", {Kind::Late, 0, milliseconds(kTimeoutMs + 200)}, std::nullopt, false},
    };
    // For k = 9 the shift is 0 and 0x0000012C is read as 0x000001D3; for k = 6 it is 24 and the
    // result is 0xFF00012C. A read thus succeeds with a wrong value, as nothing in the reply
    // reveals the damage.
    for (int k = 0; k < 10; ++k) {
        // A read reply's header is not examined; its value bytes are big-endian 6..9. A write
        // reply must repeat every byte.
        const std::optional<std::uint32_t> read =
            k < 6 ? kStored : kStored ^ (0xFFu << (8 * (9 - k)));
        cases.push_back({"WrongByte" + std::to_string(k), {Kind::WrongByte, k}, read, false});
    }
    return cases;
}

class SerialReplies : public SerialExchange, public ::testing::WithParamInterface<ReplyCase> {
protected:
    // Runs f and checks that a failure came within the time-out plus one read slice.
    template <typename F>
    bool timed(bool expectSuccess, F f) {
        const auto start = Clock::now();
        const bool ok = f();
        const auto elapsed = Clock::now() - start;
        // Only failures are bounded. The slice is added because a read already under way when the
        // time-out expires may still run to its end.
        if (!expectSuccess) {
            EXPECT_LT(elapsed, milliseconds(kTimeoutMs + SERIAL_READ_SLICE_MS) + kSlack);
        }
        return ok;
    }
};

TEST_P(SerialReplies, DecideTheRead) {
    const ReplyCase& c = GetParam();
    peer->setFault(c.fault);
    std::uint32_t value = kUntouched;
    const bool ok = timed(c.readValue.has_value(),
                          [&] { return SerialReadRegister(port, kAddress, value, kTimeoutMs); });
    EXPECT_EQ(ok, c.readValue.has_value());
    // Checks both outcomes at once: the expected value after a success, the untouched marker after
    // a failure.
    EXPECT_EQ(value, c.readValue.value_or(kUntouched));
}

TEST_P(SerialReplies, DecideTheWrite) {
    const ReplyCase& c = GetParam();
    peer->setFault(c.fault);
    const bool ok = timed(c.writeSucceeds,
                          [&] { return SerialWriteRegister(port, kAddress, kWritten, kTimeoutMs); });
    EXPECT_EQ(ok, c.writeSucceeds);
    // The camera took the value whatever became of its reply.
    EXPECT_EQ(station->registers().peek(kAddress), kWritten);
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, SerialReplies, ::testing::ValuesIn(replyCases()),
                         [](const auto& info) { return info.param.label; });

TEST_F(SerialExchange, SilenceFailsNoEarlierThanTheTimeOut) {
    peer->setFault({sim::SerialReplyFault::Silent});
    std::uint32_t value = kUntouched;
    const auto start = Clock::now();
    EXPECT_FALSE(SerialReadRegister(port, kAddress, value, 60));
    const auto elapsed = Clock::now() - start;
    // The lower bound catches a read that gives up early, which the reply cases above would not
    // notice.
    EXPECT_GE(elapsed, milliseconds(60));
    EXPECT_LT(elapsed, milliseconds(60 + SERIAL_READ_SLICE_MS) + kSlack);
    EXPECT_EQ(value, kUntouched);
}

TEST_F(SerialExchange, ZeroTimeOutSendsTheRequestButNeverReads) {
    std::uint32_t value = kUntouched;
    EXPECT_FALSE(SerialReadRegister(port, kAddress, value, 0));
    EXPECT_FALSE(SerialWriteRegister(port, kAddress, kWritten, 0));
    EXPECT_EQ(value, kUntouched);
    // One port write for each exchange and no port read: the failure comes from the time-out
    // alone, not from a request that was held back.
    EXPECT_EQ(serial::callCount(serial::Call::Write), 2);
    EXPECT_EQ(serial::callCount(serial::Call::Read), 0);
    EXPECT_TRUE(peer->waitForReplies(2, milliseconds(2000)));  // both requests reached the camera
}

// ---- Requests that did not go out whole, failing port calls ---------------------------------

struct PortTrouble {
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*inject)();
    bool requestReachesCamera;
};

void PrintTo(const PortTrouble& c, std::ostream* os) { *os << c.label; }

class PortTroubles : public SerialExchange, public ::testing::WithParamInterface<PortTrouble> {};

TEST_P(PortTroubles, FailTheExchangeAndThePortRecovers) {
    const PortTrouble& c = GetParam();
    std::uint32_t value = kUntouched;
    c.inject();
    EXPECT_FALSE(SerialReadRegister(port, kAddress, value, kTimeoutMs));
    EXPECT_EQ(value, kUntouched);
    // Armed again because the read above has used up the first injection. The last read of the
    // test likewise needs this one to be spent by the write.
    c.inject();
    EXPECT_FALSE(SerialWriteRegister(port, kAddress, kWritten, kTimeoutMs));
    // Where the request does get through, the register already holds the new value although the
    // write reported failure.
    if (!c.requestReachesCamera) {
        EXPECT_EQ(station->registers().peek(kAddress), kStored);
    }

    // Once the camera has dropped a torn request, the next exchange works.
    std::this_thread::sleep_for(2 * sim::SerialPeer::kRequestGap);
    // The value is not compared because it depends on the case: kStored where the write was lost,
    // kWritten after ReadFails. In that case the unread reply to the write must also be discarded
    // first.
    EXPECT_TRUE(SerialReadRegister(port, kAddress, value, kTimeoutMs));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortTroubles,
    ::testing::Values(
        // A write that reported 0 bytes and got no reply once counted as a complete exchange.
        PortTrouble{"WriteOf0Bytes", [] { serial::shortenWrites(0); }, false},
        PortTrouble{"WriteOf3Bytes", [] { serial::shortenWrites(3); }, false},
        PortTrouble{"WriteOf9Bytes", [] { serial::shortenWrites(9); }, false},
        PortTrouble{"PurgeFails", [] { serial::failCalls(serial::Call::PurgeInput); }, false},
        PortTrouble{"WriteFails", [] { serial::failCalls(serial::Call::Write); }, false},
        PortTrouble{"ReadFails", [] { serial::failCalls(serial::Call::Read); }, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SerialExchange, RefusedHandlesDoNoIo) {
    for (const SerialHandle h : {SerialHandle{nullptr}, SERIAL_INVALID_HANDLE}) {
        std::uint32_t value = kUntouched;
        EXPECT_FALSE(SerialReadRegister(h, kAddress, value, kTimeoutMs));
        EXPECT_FALSE(SerialWriteRegister(h, kAddress, kWritten, kTimeoutMs));
        EXPECT_EQ(value, kUntouched);
    }
    // The fixture's open port is not used in this test, so a count above 0 would come from one of
    // the refused handles.
    for (const serial::Call call :
         {serial::Call::PurgeInput, serial::Call::Write, serial::Call::Read}) {
        EXPECT_EQ(serial::callCount(call), 0);
    }
}

// ---- Stale replies ---------------------------------------------------------------------------

TEST_F(SerialExchange, LateReplyDoesNotBecomeTheNextOnesReply) {
    // A second register with its own value shows whose reply was taken. Since a read does not
    // examine the reply's header, a stale reply would pass as a success and yield 300.
    constexpr std::uint32_t kOther = 0x01020054;
    station->registers().poke(kOther, 0x22222222);
    // The delay lies beyond the first read's 30 ms but within the 250 ms of the second.
    peer->setFault({sim::SerialReplyFault::Late, 0, milliseconds(120)});
    std::uint32_t value = kUntouched;
    ASSERT_FALSE(SerialReadRegister(port, kAddress, value, 30));
    // The late reply has to be sent before the next read starts. If it were still on its way, the
    // second read could clear the input too early and the test would not cover a reply that is
    // already waiting.
    ASSERT_TRUE(peer->waitForReplies(1, milliseconds(2000)));
    std::this_thread::sleep_for(milliseconds(30));  // the late reply now waits at the port

    EXPECT_TRUE(SerialReadRegister(port, kOther, value, kTimeoutMs));
    EXPECT_EQ(value, 0x22222222u);
}

// ---- Raw transfer ----------------------------------------------------------------------------

TEST_F(SerialExchange, ControlBytesMakeTheRoundTrip) {
    // Line end, carriage return, XON, XOFF and interrupt in addresses and values.
    const std::pair<std::uint32_t, std::uint32_t> words[] = {
        {0x0A0D1113, 0x0A0D1113}, {0x03110A0D, 0x13030303}, {0x01020058, 0x0D0A0D0A}};
    // A terminal left in its line mode would translate, swallow or act on these bytes, so they
    // arrive unchanged only if the port is raw in both directions.
    for (const auto& [address, written] : words) {
        ASSERT_TRUE(SerialWriteRegister(port, address, written, kTimeoutMs));
        std::uint32_t read = 0;
        ASSERT_TRUE(SerialReadRegister(port, address, read, kTimeoutMs));
        EXPECT_EQ(read, written);
        EXPECT_EQ(station->registers().peek(address), written);
    }

    const auto journal = sim::network().journal().accessesOf(0, 1);
    // Three words, each written and then read. The peeks above and the fixture's poke do not
    // appear in the journal.
    ASSERT_EQ(journal.size(), 6u);
    for (std::size_t i = 0; i < journal.size(); ++i) {
        EXPECT_EQ(journal[i].link, sim::Link::CameraLink);
        EXPECT_EQ(journal[i].operation, i % 2 == 0 ? sim::Operation::Write : sim::Operation::Read);
        // Two entries belong to each word: i = 4 and i = 5 both give index 2, the write first and
        // the read after it.
        EXPECT_EQ(journal[i].address, words[i / 2].first);
        EXPECT_EQ(journal[i].value, words[i / 2].second);
    }
}

// ---- The peer itself -------------------------------------------------------------------------

TEST_F(SerialExchange, PeerSurvivesTheLibraryClosingAndReopening) {
    // The peer is not restarted between the two opens, so it has to outlive the close and serve
    // the new handle under the same port text.
    ASSERT_EQ(SerialClose(port), SERIAL_OK);
    ASSERT_EQ(qorzelt::OpenSerialPort(port, peer->portText()), QOR_SUCCESS);
    std::uint32_t value = 0;
    EXPECT_TRUE(SerialReadRegister(port, kAddress, value, kTimeoutMs));
    EXPECT_EQ(value, kStored);
}

TEST_F(SerialExchange, OpenPortCountsAsTheStationsResource) {
    EXPECT_TRUE(station->isOpen(sim::Resource::SerialPort));
    ASSERT_EQ(SerialClose(port), SERIAL_OK);
    // Keeps TearDown from passing the handle closed here to SerialClose a second time.
    port = SERIAL_INVALID_HANDLE;
    EXPECT_FALSE(station->isOpen(sim::Resource::SerialPort));
}

TEST_F(SerialExchange, FailedRegisterAccessGetsNoReply) {
    // The peer answers a failed access with silence, so the caller sees an ordinary time-out and
    // not an error of its own.
    station->registers().failReads(kAddress);
    std::uint32_t value = kUntouched;
    EXPECT_FALSE(SerialReadRegister(port, kAddress, value, 60));
    EXPECT_EQ(value, kUntouched);
    EXPECT_TRUE(SerialReadRegister(port, kAddress, value, kTimeoutMs));  // one failure only
}

// Runs without the fixture because it needs two stations and replaces the network in the middle of
// the test.
TEST(SerialPeer, StopsWithAnExchangeWaitingOnIt) {
    sim::DeviceConfig device;
    device.link = sim::Link::CameraLink;
    device.stations = 2;
    sim::resetNetwork(sim::NetworkConfig{sim::Delivery::Fast, {device}});
    sim::Station& second = sim::network().device(0).station(2);
    sim::SerialPeer& peer = sim::serialPeer(second);
    EXPECT_EQ(peer.portText(), "PORT2");  // default port names: COM<board index + position>
    SerialHandle port = SERIAL_INVALID_HANDLE;
    ASSERT_EQ(qorzelt::OpenSerialPort(port, peer.portText()), QOR_SUCCESS);
    peer.setFault({sim::SerialReplyFault::Late, 0, milliseconds(60000)});
    std::uint32_t value = 0;
    // The read gives up after 20 ms while the peer is still waiting out its 60 s delay, which is
    // the state the reset below must cope with.
    EXPECT_FALSE(SerialReadRegister(port, kAddress, value, 20));

    const auto start = Clock::now();
    sim::resetNetwork(sim::NetworkConfig{});  // the peer sleeps in its late reply: it must wake
    // Two seconds is far below the 60 s delay, so a reset that waited for the peer to finish its
    // sleep would fail here.
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    // The library's handle is still open after the reset and is closed only afterwards; the
    // exchange must end by its time-out and not hang.
    EXPECT_FALSE(SerialReadRegister(port, kAddress, value, 50));  // nobody answers any more
    SerialClose(port);
}

}  // namespace
