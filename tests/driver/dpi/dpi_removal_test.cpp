// A camera removed while its DPI switch waits for the confirmation: the switch ends with 26,
// touches the camera no more and leaves the old geometry, both while it sleeps between two reads
// and while a read is in flight. The removal runs on another thread, as the camera library's
// event thread would run it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "driver/dpi/dpi_test_support.h"
#include "driver/station/station_rig.h"
#include "base/qor_zelt_clock.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/serial_peer.h"

namespace {

namespace sim = qorzelt_sim;
using namespace std::chrono_literals;
using qorzelt::test::GeometryFields;
using qorzelt::test::linkName;
using qorzelt::test::readsOf;
using qorzelt::test::RigLink;
using qorzelt::test::RigOptions;
using qorzelt::test::StationRig;

constexpr auto kRealBound = 10s;  // no step of these tests comes near it

// A fake clock that holds the thread making its n-th sleep until the test lets it go, so the
// removal happens at a known point of the confirmation.
class HoldingClock final : public qorzelt::Clock {
public:
    explicit HoldingClock(int holdAtSleep) : holdAt_(holdAtSleep) {}

    std::int64_t nowNs() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleepFor(std::chrono::nanoseconds duration) override {
        std::unique_lock lock(mutex_);
        if (duration.count() > 0) now_ += duration.count();
        if (++sleeps_ != holdAt_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, kRealBound, [this] { return released_; });
    }
    bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t deadlineNs,
                   qorzelt::FunctionRef<bool()> pred) override {
        if (pred()) return true;
        {
            std::lock_guard lock(mutex_);
            if (now_ < deadlineNs) now_ = deadlineNs;
        }
        return pred();
    }

    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kRealBound, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const int holdAt_;
    int sleeps_ = 0;
    bool held_ = false;
    bool released_ = false;
    std::int64_t now_ = 1'000'000'000'000;
};

// What the removal does to a station: the camera goes, and the station is no longer open.
void removeCamera(StationRig& rig) {
    rig.station().device().remove();
    rig.op().m_isOpen = false;
}

class DpiRemoval : public ::testing::TestWithParam<RigLink> {};

TEST_P(DpiRemoval, BetweenTwoReadsEndsWith26) {
    StationRig rig(GetParam(), RigOptions{.dpiIndex = sim::kDpi300});
    sim::installDpiRegisters(rig.station(), sim::kDpiNeverConfirmed);
    const GeometryFields before = GeometryFields::of(rig.op());
    HoldingClock clock(2);  // after the second read
    qorzelt::ScopedClock useClock(clock);

    std::atomic<QOR_Result> result{QOR_SUCCESS};
    std::thread caller([&] { result = rig.op().Op_QorZELT_Set_Img_DPI(sim::kDpi600, 0); });
    const bool held = clock.waitUntilHeld();
    if (held) removeCamera(rig);
    clock.release();
    caller.join();
    ASSERT_TRUE(held) << "the switch never reached its second pause";

    EXPECT_EQ(result.load(), QOR_NOT_OPEN);
    const auto journal = rig.journal();
    EXPECT_EQ(readsOf(journal, sim::kFpgaDpiRegister), 2);
    EXPECT_EQ(readsOf(journal, qorzelt::test::kDpiLimitRegister), 0);
    GeometryFields now = GeometryFields::of(rig.op());
    now.boardFrameCount = before.boardFrameCount;  // set before the code was written
    EXPECT_EQ(now, before);
}

INSTANTIATE_TEST_SUITE_P(Links, DpiRemoval, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const ::testing::TestParamInfo<RigLink>& info) {
                             return linkName(info.param);
                         });

// The camera goes while a serial read waits for its reply: the read fails, and because the
// station has closed meanwhile the switch gives 26, not the read's 60.
TEST(DpiRemovalSerial, DuringAReadEndsWith26) {
    StationRig rig(RigLink::Serial, RigOptions{.dpiIndex = sim::kDpi300});
    sim::installDpiRegisters(rig.station(), sim::kDpiNeverConfirmed);
    HoldingClock clock(1);  // after the first read
    qorzelt::ScopedClock useClock(clock);

    std::atomic<QOR_Result> result{QOR_SUCCESS};
    std::thread caller([&] { result = rig.op().Op_QorZELT_Set_Img_DPI(sim::kDpi600, 0); });
    bool inFlight = false;
    if (clock.waitUntilHeld()) {
        sim::SerialPeer& peer = rig.peer();
        peer.setFault({sim::SerialReplyFault::Silent, 0, {}, sim::SerialFault::kAlways});
        const std::uint64_t seen = peer.requestsSeen();
        clock.release();
        // The second read has reached the camera and waits for a reply that does not come.
        const auto deadline = std::chrono::steady_clock::now() + kRealBound;
        while (!(inFlight = peer.requestsSeen() > seen) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        if (inFlight) removeCamera(rig);
    }
    clock.release();
    caller.join();
    ASSERT_TRUE(inFlight) << "the second read never reached the camera";
    EXPECT_EQ(result.load(), QOR_NOT_OPEN);
}

}  // namespace
