// Camera-library stand-in: open and close, register port access, commands.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "camcore_test_support.h"

namespace {

using qorzelt_sim::Operation;
using qorzelt_sim::Resource;

// A word-aligned address. The tests count on it and the two words after it being plain storage
// that reads 0 on a new station.
constexpr std::uint32_t kReg = 0x1020050;

class CamPort : public qorzelt::test::CamCoreTest {
protected:
    void SetUp() override {
        CamCoreTest::SetUp();
        addDevice();
    }
    // Takes a station number, counted from 1, while open() takes a camera index, counted from 0:
    // open(1) belongs to station(2).
    qorzelt_sim::Station& station(int p) { return network().device(0).station(p); }
};

TEST_F(CamPort, SecondOpenIsRefusedUntilClosed) {
    CamHandle h = open(1);
    EXPECT_TRUE(station(2).isOpen(Resource::Camera));
    // Starts as a non-null value, so the null seen afterwards must have been written by the
    // refused open.
    CamHandle again = reinterpret_cast<CamHandle>(1);
    EXPECT_EQ(CamDevOpen(1, CAM_ACCESS_EXCLUSIVE, &again), CAM_ERR_BUSY);
    EXPECT_EQ(again, nullptr);
    CamHandle other = open(0);
    EXPECT_NE(other, h);

    EXPECT_EQ(CamDevClose(h), CAM_OK);
    EXPECT_FALSE(station(2).isOpen(Resource::Camera));
    EXPECT_EQ(CamDevClose(h), CAM_ERR_INVALID_ARGUMENT) << "closed twice";
    CamHandle reopened = open(1);
    // If a handle value came back, the stale h would reach the newly opened camera; with fresh
    // values the read below is refused.
    EXPECT_NE(reopened, h) << "handles are not reused";
    std::uint32_t v = 0;
    EXPECT_EQ(CamDevPortRead(h, &v, kReg, 4), CAM_ERR_INVALID_ARGUMENT) << "stale handle";
    EXPECT_EQ(CamDevClose(reopened), CAM_OK);
    EXPECT_EQ(CamDevClose(other), CAM_OK);
    EXPECT_EQ(CamDevClose(nullptr), CAM_OK);
}

TEST_F(CamPort, OpenRefusals) {
    CamHandle h = nullptr;
    // The device's three stations are indexes 0 to 2, so 3 is the first one missing.
    EXPECT_EQ(CamDevOpen(3, CAM_ACCESS_EXCLUSIVE, &h), CAM_ERR_NOT_FOUND);
    EXPECT_EQ(CamDevOpen(0, 1, &h), CAM_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CamDevOpen(0, CAM_ACCESS_EXCLUSIVE, nullptr), CAM_ERR_INVALID_ARGUMENT);
    network().callFaults().failNext("CamDevOpen");
    EXPECT_EQ(CamDevOpen(0, CAM_ACCESS_EXCLUSIVE, &h), CAM_ERR_INJECTED);
    // An injected failure must not leave the station taken; the open that follows would be refused
    // as busy.
    EXPECT_FALSE(station(1).isOpen(Resource::Camera));
    h = open(0);
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamPort, WordRoundTripInHostOrder) {
    CamHandle h = open(0);
    const std::uint32_t value = 0x12345678;
    ASSERT_EQ(CamDevPortWrite(h, &value, kReg, 4), CAM_OK);
    // peek looks at the register without going through the port, so a byte swap on writing cannot
    // be hidden by a second swap on reading.
    EXPECT_EQ(station(1).registers().peek(kReg), value);
    EXPECT_EQ(station(2).registers().peek(kReg), 0u) << "each station has its own registers";

    unsigned char bytes[4] = {};
    ASSERT_EQ(CamDevPortRead(h, bytes, kReg, 4), CAM_OK);
    EXPECT_EQ(std::memcmp(bytes, &value, 4), 0) << "no byte reordering on the way";
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamPort, BlocksAreConsecutiveWordsEachJournalled) {
    CamHandle h = open(2);
    const std::uint32_t words[3] = {0xA, 0xB, 0xC};
    ASSERT_EQ(CamDevPortWrite(h, words, kReg, sizeof words), CAM_OK);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(station(3).registers().peek(kReg + 4 * i), words[i]);

    std::uint32_t back[2] = {};
    ASSERT_EQ(CamDevPortRead(h, back, kReg + 4, sizeof back), CAM_OK);
    EXPECT_EQ(back[0], 0xBu);
    EXPECT_EQ(back[1], 0xCu);

    const auto entries = network().journal().entries();
    // Three words written and two read, one entry for each word; the peeks above leave no entry.
    ASSERT_EQ(entries.size(), 5u);
    // The writes go to offsets 0, 4 and 8, then the read that starts one word in covers 4 and 8.
    const std::uint32_t addresses[] = {kReg, kReg + 4, kReg + 8, kReg + 4, kReg + 8};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].operation, i < 3 ? Operation::Write : Operation::Read);
        EXPECT_EQ(entries[i].address, addresses[i]);
        EXPECT_EQ(entries[i].station, 3);
        EXPECT_EQ(entries[i].link, qorzelt_sim::Link::GigE);
    }
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamPort, LengthsOtherThanWholeWordsFail) {
    CamHandle h = open(0);
    std::uint32_t buffer[4] = {1, 2, 3, 4};
    // Zero and lengths that are not a multiple of four. The buffer holds 16 bytes, so even 15
    // would fit and only the length itself can be the reason for the refusal.
    for (std::size_t length : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 15u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(CamDevPortRead(h, buffer, kReg, length), CAM_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(CamDevPortWrite(h, buffer, kReg, length), CAM_ERR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(CamDevPortRead(h, nullptr, kReg, 4), CAM_ERR_INVALID_ARGUMENT);
    // 0xFFFFFFFC is the last word of a 32-bit address space, so the second word of this block
    // would wrap round to address 0.
    EXPECT_EQ(CamDevPortWrite(h, buffer, 0xFFFFFFFC, 8), CAM_ERR_INVALID_ARGUMENT)
        << "a block past the end of the address space";
    EXPECT_EQ(CamDevPortRead(nullptr, buffer, kReg, 4), CAM_ERR_INVALID_ARGUMENT);
    // The refusals come before the first access. That covers the wrapping block too, whose first
    // word alone would have been a valid address.
    EXPECT_TRUE(network().journal().entries().empty()) << "nothing reached the camera";
    EXPECT_EQ(station(1).registers().peek(kReg), 0u);
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamPort, RegisterFaultsAndCallFaultsFailTheAccess) {
    CamHandle h = open(0);
    station(1).registers().poke(kReg, 99);
    // The next two reads fail and the third goes through, still finding the value poked above.
    station(1).registers().failReads(kReg, 2);
    std::uint32_t v = 0;
    EXPECT_EQ(CamDevPortRead(h, &v, kReg, 4), CAM_ERR_IO);
    EXPECT_EQ(CamDevPortRead(h, &v, kReg, 4), CAM_ERR_IO);
    EXPECT_EQ(CamDevPortRead(h, &v, kReg, 4), CAM_OK);
    EXPECT_EQ(v, 99u);

    // A block stops at its failing word.
    station(1).registers().failWrites(kReg + 4, 1);
    // Word 1 is stored at kReg, word 2 fails at kReg + 4, and word 3 is not tried, so kReg + 8
    // stays 0.
    const std::uint32_t words[3] = {1, 2, 3};
    EXPECT_EQ(CamDevPortWrite(h, words, kReg, sizeof words), CAM_ERR_IO);
    EXPECT_EQ(station(1).registers().peek(kReg), 1u);
    EXPECT_EQ(station(1).registers().peek(kReg + 8), 0u);

    // Unlike a register fault, a call fault stops the call before it reaches the registers, so it
    // adds nothing to the journal.
    network().callFaults().failNext("CamDevPortWrite");
    EXPECT_EQ(CamDevPortWrite(h, words, kReg, 4), CAM_ERR_INJECTED);

    std::vector<bool> failed;
    for (const auto& e : network().journal().entries()) failed.push_back(e.failed);
    // In order: two failed reads, one good read, the block's first word written, its second word
    // failed. The untried third word and the injected failure have no entry.
    EXPECT_EQ(failed, (std::vector<bool>{true, true, false, false, true}));
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamPort, CommandsAreJournalledInOrder) {
    CamHandle h = open(1);
    EXPECT_EQ(CamDevExecuteCommand(h, "AcquisitionStop"), CAM_OK);
    EXPECT_EQ(CamDevExecuteCommand(h, "AcquisitionStart"), CAM_OK);
    // An unknown command reaches the camera and is journalled as failed. The null name and the
    // injected failure stop earlier, which is why five calls leave three entries.
    EXPECT_EQ(CamDevExecuteCommand(h, "Reboot"), CAM_ERR_IO);
    EXPECT_EQ(CamDevExecuteCommand(h, nullptr), CAM_ERR_INVALID_ARGUMENT);
    network().callFaults().failNext("CamDevExecuteCommand");
    EXPECT_EQ(CamDevExecuteCommand(h, "AcquisitionStart"), CAM_ERR_INJECTED);

    const auto entries = network().journal().entries();
    ASSERT_EQ(entries.size(), 3u);
    const char* names[] = {"AcquisitionStop", "AcquisitionStart", "Reboot"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].operation, Operation::Command);
        EXPECT_EQ(entries[i].command, names[i]);
        EXPECT_EQ(entries[i].station, 2);
        EXPECT_EQ(entries[i].failed, i == 2);
    }
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamPort, RemovedDeviceFailsAccessButStillCloses) {
    CamHandle h = open(0);
    network().device(0).remove();
    std::uint32_t v = 0;
    // The handle itself stays valid, so the error is an I/O error and not an invalid argument, and
    // the close at the end still succeeds.
    EXPECT_EQ(CamDevPortRead(h, &v, kReg, 4), CAM_ERR_IO);
    EXPECT_EQ(CamDevExecuteCommand(h, "AcquisitionStart"), CAM_ERR_IO);
    std::uint32_t count = 9;
    EXPECT_EQ(CamManGetDeviceCount(&count), CAM_OK);
    // The stations of a removed device drop out of the enumeration; the starting value 9 shows
    // that the count was really written.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CamDevClose(h), CAM_OK);
}

TEST_F(CamPort, ResetForgetsHandlesOfTheOldNetwork) {
    CamHandle h = open(0);
    ASSERT_EQ(CamDevClose(h), CAM_OK);
    h = open(0);
    // Simulates a test that leaks: the reset must not let the handle reach the new network.
    network().device(0).station(1).close(Resource::Camera);
    qorzelt_sim::resetNetwork(qorzelt_sim::defaultNetworkConfig());
    std::uint32_t v = 0;
    // The old handle must be unknown and not merely unusable, so both calls report an invalid
    // argument.
    EXPECT_EQ(CamDevPortRead(h, &v, kReg, 4), CAM_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CamDevClose(h), CAM_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(CamManInitialize(), CAM_OK);
    // No device is added here: the default configuration passed to the reset has to supply the
    // station that index 0 opens.
    CamHandle fresh = open(0);
    EXPECT_EQ(CamDevClose(fresh), CAM_OK);
}

}  // namespace
