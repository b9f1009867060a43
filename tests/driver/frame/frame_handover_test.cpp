// The slot hand-over between a station's frame-ready handler and a reader under the frame mutex:
// with a one-slot ring every frame rewrites the slot the reader may be looking at, and a reader
// that finds the slot ready must never find it half rewritten.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "driver/frame/frame_rig.h"

namespace qorzelt::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kPitch = 8192;
constexpr std::int32_t kWidth = kPitch - kTrailerBytes;
constexpr std::int32_t kHeight = 128;

TEST(HandOverTest, AReadySlotIsNeverTornByTheStationRewritingIt) {
    FrameGeometry g = singleStation(kPitch, kWidth, kHeight);
    g.ringSize = 1;
    FrameRig rig(g);
    // Every frame's picture is one byte value, its frame number.
    rig.script(1, [](FrameWriter& w) {
        w.writeRows(static_cast<std::uint32_t>(1 + (w.index() - 1) * kHeight));
        for (std::int64_t r = 0; r < w.rows(); ++r) {
            std::memset(w.bytes() + r * kPitch, static_cast<int>(w.index() & 0xFF), kWidth);
        }
    });
    rig.start();
    Operator& op = rig.op();
    const std::uint8_t* slot = rig.slot(0);
    const std::size_t stripBytes = static_cast<std::size_t>(kWidth) * kHeight;

    std::atomic<bool> done{false};
    std::atomic<int> readyChecks{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;  // watchdog
        while (!done.load() && std::chrono::steady_clock::now() < deadline) {
            std::lock_guard lock(rig.camera().frameMutex);
            if (*op.m_readyFlags[0] != 1) continue;
            readyChecks.fetch_add(1);
            const std::uint8_t first = slot[0];
            for (std::size_t i = 0; i < stripBytes; i += 61) {
                if (slot[i] != first) {
                    torn.fetch_add(1);
                    break;
                }
            }
        }
    });
    for (int k = 0; k < 40; ++k) ASSERT_EQ(rig.deliver().framesOut, 1u);
    done = true;
    reader.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(readyChecks.load(), 0) << "the reader never saw the slot ready";
    EXPECT_EQ(slot[stripBytes - 1], 40) << "the last frame is in the slot";
}

}  // namespace
}  // namespace qorzelt::test
