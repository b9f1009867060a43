// The station's register dispatch over both links: the codes 0, 26, 60 and 61, the value crossing
// unchanged, the output written only on success, the open-checked and fallback forms, and one
// exchange at a time on a station's link.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/station/station_rig.h"
#include "interface/qor_zelt_api_shapes.h"
#include "qorzelt_sim/network.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::kFailingTimeoutMs;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::linkName;
using qorzelt::test::RigLink;
using qorzelt::test::StationRig;

constexpr std::uint32_t kAddress = 0x01020050;
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

std::string caseName(const ::testing::TestParamInfo<RigLink>& info) {
    return linkName(info.param);
}

// ---- Stations without a usable link -----------------------------------------------------------

struct NoLinkCase {
    std::string label;
    RigLink link;
    std::function<void(Operator&)> spoil;
    QOR_Result read;
    QOR_Result write;
};

void PrintTo(const NoLinkCase& c, std::ostream* os) { *os << c.label; }

class NoLink : public ::testing::TestWithParam<NoLinkCase> {};

// Nothing reaches the camera: kinds 0 and 3 and a GigE station without camera handle give 26; a
// CameraLink station whose port handle is invalid fails at the exchange (60/61) without I/O.
TEST_P(NoLink, RefusesWithoutAnyAccess) {
    const NoLinkCase& c = GetParam();
    StationRig rig(c.link);
    rig.station().registers().poke(kAddress, 5);
    c.spoil(rig.op());

    std::uint32_t value = kUntouched;
    EXPECT_EQ(rig.op().ReadRegister(kAddress, value, kHealthyTimeoutMs), c.read);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(rig.op().WriteRegister(kAddress, 9, kHealthyTimeoutMs), c.write);
    EXPECT_EQ(rig.station().registers().peek(kAddress), 5u);
    EXPECT_TRUE(rig.journal().empty());
    if (c.link == RigLink::Serial) {
        EXPECT_EQ(rig.peer().requestsSeen(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stations, NoLink,
    ::testing::Values(
        NoLinkCase{"Kind0", RigLink::GigE, [](Operator& op) { op.mTransLayerType = 0; },
                   QOR_NOT_OPEN, QOR_NOT_OPEN},
        NoLinkCase{"Kind3", RigLink::GigE, [](Operator& op) { op.mTransLayerType = 3; },
                   QOR_NOT_OPEN, QOR_NOT_OPEN},
        NoLinkCase{"SerialKind3", RigLink::Serial, [](Operator& op) { op.mTransLayerType = 3; },
                   QOR_NOT_OPEN, QOR_NOT_OPEN},
        NoLinkCase{"GigENullCamera", RigLink::GigE, [](Operator& op) { op.m_hCamera = nullptr; },
                   QOR_NOT_OPEN, QOR_NOT_OPEN},
        NoLinkCase{"SerialInvalidPort", RigLink::Serial,
                   [](Operator& op) { op.m_hSerial = SERIAL_INVALID_HANDLE; }, QOR_READ_FAILED,
                   QOR_WRITE_FAILED},
        NoLinkCase{"SerialNullPort", RigLink::Serial,
                   [](Operator& op) { op.m_hSerial = nullptr; }, QOR_READ_FAILED,
                   QOR_WRITE_FAILED}),
    [](const ::testing::TestParamInfo<NoLinkCase>& info) { return info.param.label; });

// ---- Failed accesses --------------------------------------------------------------------------

struct FailureCase {
    std::string label;
    RigLink link;
    // Makes the next read and the next write fail.
    std::function<void(StationRig&)> spoil;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class FailedAccess : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedAccess, Gives60Or61AndLeavesTheOutput) {
    const FailureCase& c = GetParam();
    StationRig rig(c.link);
    rig.station().registers().poke(kAddress, 5);
    c.spoil(rig);

    std::uint32_t value = kUntouched;
    EXPECT_EQ(rig.op().ReadRegister(kAddress, value, kFailingTimeoutMs), QOR_READ_FAILED);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(rig.op().WriteRegister(kAddress, 9, kFailingTimeoutMs), QOR_WRITE_FAILED);
}

INSTANTIATE_TEST_SUITE_P(
    Links, FailedAccess,
    ::testing::Values(
        FailureCase{"GigERegisterFault", RigLink::GigE,
                    [](StationRig& rig) {
                        rig.station().registers().failReads(kAddress);
                        rig.station().registers().failWrites(kAddress);
                    }},
        FailureCase{"GigELibraryCallFails", RigLink::GigE,
                    [](StationRig&) {
                        sim::network().callFaults().failNext("CamDevPortRead");
                        sim::network().callFaults().failNext("CamDevPortWrite");
                    }},
        // The peer sends no reply to an access its register file refuses.
        FailureCase{"SerialRegisterFault", RigLink::Serial,
                    [](StationRig& rig) {
                        rig.station().registers().failReads(kAddress);
                        rig.station().registers().failWrites(kAddress);
                    }},
        FailureCase{"SerialSilentPeer", RigLink::Serial,
                    [](StationRig& rig) {
                        rig.peer().setFault({sim::SerialReplyFault::Silent, 0, {}, 2});
                    }},
        // Replies of nine bytes by the deadline.
        FailureCase{"SerialShortReplies", RigLink::Serial,
                    [](StationRig& rig) {
                        rig.peer().setFault({sim::SerialReplyFault::Short, 0, {}, 2});
                    }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

TEST(FailedAccess, SerialWriteWithAWrongEchoGives61) {
    StationRig rig(RigLink::Serial);
    rig.peer().setFault({sim::SerialReplyFault::WrongByte, 9, {}, 1});
    EXPECT_EQ(rig.op().WriteRegister(kAddress, 9, kFailingTimeoutMs), QOR_WRITE_FAILED);
}

// ---- Successful accesses ----------------------------------------------------------------------

class OnEachLink : public ::testing::TestWithParam<RigLink> {};

// The value crosses unchanged (host order on GigE, big-endian on the wire and back on serial),
// and the journal shows each access on the station's own link.
TEST_P(OnEachLink, ReadsAndWritesTheRegisterFile) {
    StationRig rig(GetParam());
    rig.station().registers().poke(kAddress, 0x11223344);

    std::uint32_t value = kUntouched;
    ASSERT_EQ(rig.op().ReadRegister(kAddress, value, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(value, 0x11223344u);
    ASSERT_EQ(rig.op().WriteRegister(kAddress, 0xA1B2C3D4, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(rig.station().registers().peek(kAddress), 0xA1B2C3D4u);

    const std::vector<sim::JournalEntry> journal = rig.journal();
    ASSERT_EQ(journal.size(), 2u);
    const sim::Link expectedLink =
        GetParam() == RigLink::GigE ? sim::Link::GigE : sim::Link::CameraLink;
    for (const sim::JournalEntry& e : journal) {
        EXPECT_EQ(e.link, expectedLink);
        EXPECT_EQ(e.address, kAddress);
        EXPECT_FALSE(e.failed);
    }
    EXPECT_EQ(journal[0].operation, sim::Operation::Read);
    EXPECT_EQ(journal[0].value, 0x11223344u);
    EXPECT_EQ(journal[1].operation, sim::Operation::Write);
    EXPECT_EQ(journal[1].value, 0xA1B2C3D4u);
}

// The checked forms refuse a closed station, or one without its link's handle, without I/O and
// pass an open one through; the state word plays no part.
TEST_P(OnEachLink, CheckedFormsRefuseAStationThatCannotBeReached) {
    StationRig rig(GetParam());
    rig.station().registers().poke(kAddress, 77);
    Operator& op = rig.op();
    op.m_stateWord = qorzelt::kStationAcquiring;

    op.m_isOpen = false;
    std::uint32_t value = kUntouched;
    EXPECT_EQ(op.ReadRegisterIfOpen(kAddress, value, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(op.Op_Read_AnyRegister(kAddress, value), QOR_NOT_OPEN);
    EXPECT_EQ(op.WriteRegisterIfOpen(kAddress, 1, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(value, kUntouched);
    EXPECT_TRUE(rig.journal().empty());

    // Open, but without the handle its link kind needs.
    op.m_isOpen = true;
    rig.detachHandle();
    EXPECT_EQ(op.ReadRegisterIfOpen(kAddress, value, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(op.Op_Read_AnyRegister(kAddress, value), QOR_NOT_OPEN);
    EXPECT_EQ(op.WriteRegisterIfOpen(kAddress, 1, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(value, kUntouched);
    EXPECT_TRUE(rig.journal().empty());
    rig.reattachHandle();

    ASSERT_EQ(op.ReadRegisterIfOpen(kAddress, value, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(value, 77u);
    ASSERT_EQ(op.WriteRegisterIfOpen(kAddress, 78, kHealthyTimeoutMs), QOR_SUCCESS);
    value = kUntouched;
    ASSERT_EQ(op.Op_Read_AnyRegister(kAddress, value), QOR_SUCCESS);
    EXPECT_EQ(value, 78u);
}

TEST_P(OnEachLink, FallbackFormGivesTheValueOrTheFallback) {
    StationRig rig(GetParam());
    rig.station().registers().poke(kAddress, 41);
    EXPECT_EQ(rig.op().ReadRegisterOr(kAddress, 7, kHealthyTimeoutMs), 41u);
    rig.station().registers().failReads(kAddress);
    EXPECT_EQ(rig.op().ReadRegisterOr(kAddress, 7, kFailingTimeoutMs), 7u);
}

INSTANTIATE_TEST_SUITE_P(Links, OnEachLink, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         caseName);

// The generic read waits 1000 ms for a serial reply: a reply well inside that still counts.
TEST(AnyRegister, WaitsForASlowSerialReply) {
    StationRig rig(RigLink::Serial);
    rig.station().registers().poke(kAddress, 300);
    rig.peer().setFault({sim::SerialReplyFault::Late, 0, std::chrono::milliseconds(300), 1});
    std::uint32_t value = kUntouched;
    EXPECT_EQ(rig.op().Op_Read_AnyRegister(kAddress, value), QOR_SUCCESS);
    EXPECT_EQ(value, 300u);
}

// ---- One exchange at a time ---------------------------------------------------------------------

// Threads sharing a station each read their own register. The serial protocol cannot match a
// reply to its request, so without the station's link lock the exchanges would take each other's
// replies (or discard them) and fail or return another register's value.
TEST(LinkLock, ConcurrentExchangesEachGetTheirOwnReply) {
    StationRig rig(RigLink::Serial);
    constexpr int kThreads = 3;
    constexpr int kRounds = 25;
    constexpr std::uint32_t kBase = 0x01020100;
    for (int t = 0; t < kThreads; ++t) {
        rig.station().registers().poke(kBase + 4 * t, 0x1000u + static_cast<std::uint32_t>(t));
    }

    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&rig, &wrong, t] {
            const std::uint32_t address = kBase + 4 * static_cast<std::uint32_t>(t);
            for (int round = 0; round < kRounds; ++round) {
                std::uint32_t value = 0;
                if (rig.op().ReadRegister(address, value, kHealthyTimeoutMs) != QOR_SUCCESS ||
                    value != 0x1000u + static_cast<std::uint32_t>(t)) {
                    ++wrong[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << t;
}

// ---- The API's getter shape on real stations --------------------------------------------------

// The self-reading getter shape takes the station list of the private camera object as it is:
// it refuses a closed station or one without its link's handle, and reads over the link.
TEST_P(OnEachLink, GetterShapeReadsTheFirstStation) {
    StationRig rig(GetParam());
    rig.station().registers().poke(kAddress, 0x2C);
    std::uint32_t delivered = kUntouched;
    const auto read = [&] {
        return qorzelt::shapes::readRegisterOfFirstStation(
            rig.camera().stations, kAddress, kHealthyTimeoutMs,
            [&](std::uint32_t raw) { delivered = raw; });
    };

    rig.op().m_isOpen = false;
    EXPECT_EQ(read(), QOR_NOT_OPEN);
    rig.op().m_isOpen = true;
    rig.detachHandle();
    EXPECT_EQ(read(), QOR_NOT_OPEN);
    EXPECT_EQ(delivered, kUntouched);
    EXPECT_TRUE(rig.journal().empty());

    rig.reattachHandle();
    EXPECT_EQ(read(), QOR_SUCCESS);
    EXPECT_EQ(delivered, 0x2Cu);
}

// ---- Which handle a link needs ------------------------------------------------------------------

TEST(LinkHandle, PresentOnlyForTheHandleOfTheLinkKind) {
    QorZELTCamera_p camera(nullptr);
    Operator op(camera);
    int cameraToken = 0;
    struct Case {
        std::int32_t kind;
        CamHandle cameraHandle;
        SerialHandle port;
        bool present;
    };
    const SerialHandle somePort = reinterpret_cast<SerialHandle>(&cameraToken);
    const Case cases[] = {
        {qorzelt::kTransLayerGigE, &cameraToken, SERIAL_INVALID_HANDLE, true},
        {qorzelt::kTransLayerGigE, nullptr, somePort, false},
        {qorzelt::kTransLayerCameraLink, nullptr, somePort, true},
        {qorzelt::kTransLayerCameraLink, &cameraToken, SERIAL_INVALID_HANDLE, false},
        {qorzelt::kTransLayerCameraLink, &cameraToken, nullptr, false},
        {0, &cameraToken, somePort, false},
        {3, &cameraToken, somePort, false},
    };
    for (const Case& c : cases) {
        op.mTransLayerType = c.kind;
        op.m_hCamera = c.cameraHandle;
        op.m_hSerial = c.port;
        EXPECT_EQ(linkHandlePresent(op), c.present)
            << "kind " << c.kind << " camera " << c.cameraHandle << " port " << c.port;
    }
}

}  // namespace
