// "Load" and "Operation Log" write one file. Two threads write numbered lines through them past
// the rotation size: every number must appear exactly once across the current and the rotated
// file, and every line must keep the pattern (no line lost, split or merged by the rotation).
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "support/log_capture.h"

namespace {

constexpr const char* kRotatedOperationLog = "logs/CIS Operation Log.1.txt";
constexpr const char* kSecondRotatedOperationLog = "logs/CIS Operation Log.2.txt";
constexpr std::size_t kRotationBytes = 20u * 1024u * 1024u;

TEST(SharedOperationSink, RotationKeepsEveryLineOfBothLoggers) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");
    QorZELT_SDK::QorZELTLogger::initLoadLogger();

    const std::string padding(1000, 'x');
    // About 1075 bytes a line: 2 x 10500 lines pass the rotation size once, not twice.
    constexpr int kPerThread = 10500;
    std::thread load([&] {
        for (int n = 0; n < kPerThread; ++n) QOR_LOAD_INFO("seq {} {}", n, padding);
    });
    std::thread operation([&] {
        for (int n = kPerThread; n < 2 * kPerThread; ++n) QOR_OP_INFO("seq {} {}", n, padding);
    });
    load.join();
    operation.join();
    qorzelt::test::flushLoggers();

    ASSERT_TRUE(std::filesystem::exists(kRotatedOperationLog));
    EXPECT_FALSE(std::filesystem::exists(kSecondRotatedOperationLog));
    EXPECT_GE(std::filesystem::file_size(kRotatedOperationLog) + 100000, kRotationBytes);

    std::vector<int> seen(2 * kPerThread, 0);
    int unparsed = 0;
    for (const char* path : {kRotatedOperationLog, qorzelt::test::kOperationLogPath}) {
        for (const auto& line : qorzelt::test::readLogPath(path)) {
            if (line.level.empty()) {
                if (++unparsed <= 3) ADD_FAILURE() << "line out of pattern: " << line.raw;
                continue;
            }
            if (line.message.rfind("seq ", 0) != 0) continue;
            const int number = std::stoi(line.message.substr(4));
            ASSERT_GE(number, 0);
            ASSERT_LT(number, 2 * kPerThread);
            EXPECT_EQ(line.message, "seq " + std::to_string(number) + " " + padding);
            ++seen[number];
        }
    }
    EXPECT_EQ(unparsed, 0);
    int missing = 0;
    int repeated = 0;
    for (const int count : seen) {
        missing += count == 0;
        repeated += count > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);
}

}  // namespace
