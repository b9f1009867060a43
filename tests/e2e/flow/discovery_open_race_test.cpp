// Discovery and opening on several threads at once: each thread finds the devices and opens and
// closes one of them, round after round, while the others rebuild the process-wide device list.
// Every call gives one of its documented results and nothing reads a list that was replaced
// (the sanitizers see it); a device that another thread holds open shows up as boards that
// could not be opened, so a thread may find its index taken or out of range in a round.
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/flow/flow_rig.h"
#include "qorzelt/qorzelt_camera.h"

namespace qorzelt::test::flow {
namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 200;

using DiscoveryRace = FlowTest;

TEST_F(DiscoveryRace, FindOpenAndCloseOnFourThreads) {
    for (int d = 0; d < kThreads; ++d) {
        qorzelt_sim::DeviceConfig config = defaultDevice(2);
        config.serial = "QZ10000000" + std::to_string(d);
        addFlowDevice(config);
    }
    Watchdog watchdog(std::chrono::seconds(240), "discovery and opening on four threads");
    std::mutex mutex;
    std::set<int> findResults;
    std::set<int> openResults;
    std::set<int> closeResults;
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            QorZELTCamera camera;
            for (int round = 0; round < kRounds; ++round) {
                QorZELT_DeviceInfoList list{};
                const QOR_Result found = QorZELTCamera::QorZELT_FindDevice(&list);
                const QOR_Result open = camera.QorZELT_Cmd_Open(t);
                QOR_Result close = QOR_NOT_OPEN;
                if (open == QOR_SUCCESS) {
                    opened.fetch_add(1);
                    close = camera.QorZELT_Cmd_Close();
                }
                std::lock_guard lock(mutex);
                findResults.insert(found);
                openResults.insert(open);
                if (open == QOR_SUCCESS) closeResults.insert(close);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::set<int> findAllowed = {QOR_SUCCESS, QOR_FAILED};
    const std::set<int> openAllowed = {QOR_SUCCESS, QOR_INVALID_ARGUMENT, QOR_CAMERA_OPEN_FAILED,
                                       QOR_BOARD_OPEN_FAILED};
    for (const int r : findResults) EXPECT_TRUE(findAllowed.count(r)) << "FindDevice gave " << r;
    for (const int r : openResults) EXPECT_TRUE(openAllowed.count(r)) << "Open gave " << r;
    EXPECT_EQ(closeResults, std::set<int>{QOR_SUCCESS});
    EXPECT_GT(opened.load(), 0);
    // The fixture checks at its end that no camera or board was left open.
}

}  // namespace
}  // namespace qorzelt::test::flow
