// Two threads construct the first cameras of a fresh process while a third initialises the
// library: the loggers and their shared file are created once, and nothing throws. Runs in its
// own process.
#include <atomic>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::LogFile;
using qorzelt::test::LogLine;

std::vector<LogLine> firstLines(const std::vector<LogLine>& lines) {
    std::vector<LogLine> found;
    for (const LogLine& line : lines) {
        if (line.message.find(" was loaded in ") != std::string::npos) found.push_back(line);
    }
    return found;
}

TEST(ConcurrentConstruction, LoggersAreCreatedOnce) {
    std::latch start(3);
    std::atomic<int> exceptions{0};
    std::optional<QorZELTCamera> cameras[2];
    QOR_Result initialized = QOR_FAILED;

    std::vector<std::thread> threads;
    for (auto& camera : cameras) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            try {
                camera.emplace();
            } catch (...) {
                ++exceptions;
            }
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        initialized = QorZELTCamera::QorZELT_Initialize();
    });
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(exceptions.load(), 0);
    EXPECT_EQ(initialized, QOR_SUCCESS);
    qorzelt::test::flushLoggers();

    const auto operation = qorzelt::test::readLogFile(LogFile::Operation);
    const auto operationFirst = firstLines(operation);
    ASSERT_EQ(operationFirst.size(), 1u);
    const auto image = qorzelt::test::readLogFile(LogFile::Image);
    const auto imageFirst = firstLines(image);
    ASSERT_EQ(imageFirst.size(), 1u);
    // Either camera may reach the loggers first; both files name the same one.
    const std::string name = operationFirst[0].message.substr(0, 11);
    EXPECT_TRUE(name == "The HANDLE1" || name == "The HANDLE2") << operationFirst[0].raw;
    EXPECT_EQ(imageFirst[0].message.substr(0, 11), name);

    int versionLines = 0;
    int initializeLines = 0;
    for (const LogLine& line : operation) {
        EXPECT_FALSE(line.level.empty()) << "line out of pattern: " << line.raw;
        versionLines += line.message == "load SDK v1.1.46.1_B";
        initializeLines += line.message == "Initialize";
    }
    EXPECT_EQ(versionLines, 2);
    EXPECT_EQ(initializeLines, 1);
    EXPECT_EQ(QorZELTCamera::QorZELT_Terminate(), QOR_SUCCESS);
}

}  // namespace
