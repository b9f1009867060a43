// Closing or destroying a camera while other threads acquire, read the error report or the
// device information: every such call returns one of its documented results, and none of them
// touches a station that is gone (the sanitizers see any such access). The camera's stations
// live in memory; a frame source hands slots over as the frame path does, and stops before the
// camera goes, as stopping the grabbers does.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/qor_zelt_clock.h"
#include "interface/acquire/composite_rig.h"
#include "qorzelt/qorzelt_camera.h"
#include "support/sim/sim_camera.h"
#include "support/watchdog.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kCloseRounds = 500;
constexpr int kDestroyRounds = 100;
#else
constexpr int kCloseRounds = 2000;
constexpr int kDestroyRounds = 300;
#endif

// A frame every 40 us; the delays before closing spread over two of them.
constexpr auto kFramePeriod = 40us;
constexpr int kDelaySteps = 16;

const std::vector<StationShape> kShapes = {{.width = 16, .height = 4}, {.width = 16, .height = 4}};

// Hands the next slot over on every station, as the stations' frame handlers do, until stopped.
class FrameSource {
public:
    explicit FrameSource(QorZELTCamera_p& camera)
        : camera_(camera), thread_([this] { run(); }) {}
    ~FrameSource() { stop(); }
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        std::uint64_t frame = 0;
        while (!stop_.load()) {
            {
                std::lock_guard lock(camera_.frameMutex);
                ++frame;
                for (const auto& op : camera_.stations) {
                    const auto w = static_cast<std::size_t>(op->m_writeIndex);
                    *op->m_readyFlags[w] = 1;
                    op->m_slotRecords[w] = {frame, qorzelt::nowNs()};
                    op->m_writeIndex = (op->m_writeIndex + 1) % camera_.ringSlots;
                }
            }
            camera_.frameReady.notify_all();
            std::this_thread::sleep_for(kFramePeriod);
        }
    }

    QorZELTCamera_p& camera_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::chrono::microseconds delayOf(int round) {
    return (round % kDelaySteps) * 2 * kFramePeriod / kDelaySteps;
}

TEST(CloseRace, CloseReleasesAcquisitionsAndReportsOfOtherThreads) {
    Watchdog watchdog(240s, "close while other threads acquire");
    QorZELTCamera camera;
    QorZELTCamera_p& camera_p = privateOf(camera);
    std::set<int> acquired;
    std::set<int> reported;
    for (int round = 0; round < kCloseRounds; ++round) {
        CompositeRig rig(camera_p, kShapes);
        FrameSource source(camera_p);
        std::atomic<int> lastAcquired{-1};
        std::thread waiter([&] {
            QorZELT_Buffer buffer{};
            QOR_Result r = QOR_SUCCESS;
            while ((r = camera.QorZELT_AcquireImage(&buffer)) == QOR_SUCCESS) {
            }
            lastAcquired = r;
        });
        // The stations in memory have no link kind: their device information is 23 until the
        // close makes it 26.
        std::atomic<int> lastReported{-1};
        std::atomic<bool> otherDeviceResult{false};
        std::thread reporter([&] {
            for (;;) {
                std::uint32_t total = 0;
                char text[64];
                QorZELT_DeviceInfo info{};
                const QOR_Result error = camera.QorZELT_AcquireError(total, text, sizeof text);
                const QOR_Result device = camera.QorZELT_Get_DevInfo(info);
                if (device != QOR_TRANSPORT_UNKNOWN && device != QOR_NOT_OPEN) {
                    otherDeviceResult = true;
                }
                if (error != QOR_SUCCESS) {
                    lastReported = error;
                    return;
                }
            }
        });
        std::this_thread::sleep_for(delayOf(round));
        source.stop();
        ASSERT_EQ(camera.QorZELT_Cmd_Close(), QOR_SUCCESS) << "round " << round;
        waiter.join();
        reporter.join();
        acquired.insert(lastAcquired.load());
        reported.insert(lastReported.load());
        ASSERT_FALSE(otherDeviceResult.load()) << "round " << round;
    }
    EXPECT_EQ(acquired, std::set<int>{QOR_NOT_OPEN});
    EXPECT_EQ(reported, std::set<int>{QOR_NOT_OPEN});
}

TEST(CloseRace, DestructionReleasesAWaitingAcquisition) {
    Watchdog watchdog(240s, "destruction while another thread acquires");
    std::set<int> results;
    for (int round = 0; round < kDestroyRounds; ++round) {
        auto camera = std::make_unique<QorZELTCamera>();
        QorZELTCamera_p& camera_p = privateOf(*camera);
        std::optional<CompositeRig> rig(std::in_place, camera_p, kShapes);
        std::atomic<int> result{-1};
        // One acquisition: the camera is gone once it returns. It waits, as no frame has come.
        std::thread waiter([&, cam = camera.get()] {
            QorZELT_Buffer buffer{};
            result = cam->QorZELT_AcquireImage(&buffer);
        });
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(camera_p.frameMutex);
            return camera_p.activeAcquisitions == 1;
        }));
        // Every other round frames come meanwhile, and the destruction may find it delivering.
        std::unique_ptr<FrameSource> source;
        if (round % 2 == 1) source = std::make_unique<FrameSource>(camera_p);
        std::this_thread::sleep_for(delayOf(round));
        source.reset();
        rig.reset();
        camera.reset();
        waiter.join();
        results.insert(result.load());
    }
    for (const int r : results) {
        EXPECT_TRUE(r == QOR_SUCCESS || r == QOR_NOT_OPEN) << "result " << r;
    }
    EXPECT_TRUE(results.count(QOR_NOT_OPEN)) << "no round destroyed the camera under a waiter";
}

}  // namespace
}  // namespace qorzelt::test
