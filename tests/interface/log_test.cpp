// The SDK loggers: line pattern on every logger and level, and when lines reach the file.
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;
using qorzelt::test::LogCapture;
using qorzelt::test::LogFile;
using qorzelt::test::LogLine;

// Each test gets both loggers started. The mark is set last, so that lines the two init calls
// write do not count as new in the tests that ask the capture.
class SdkLogger : public ::testing::Test {
protected:
    void SetUp() override {
        QorZELT_SDK::QorZELTLogger::init("HANDLE1");
        QorZELT_SDK::QorZELTLogger::initLoadLogger();
        capture.mark();
    }

    // Reads the file anew on each call and compares whole messages, from the start of the file and
    // not from the mark. A test that uses it therefore needs a text no other test writes, or an
    // older line would satisfy it.
    static bool fileHolds(LogFile file, const std::string& message) {
        for (const LogLine& line : qorzelt::test::readLogFile(file)) {
            if (line.message == message) return true;
        }
        return false;
    }

    LogCapture capture;
};

TEST_F(SdkLogger, EveryLoggerAndLevelWritesTheLinePattern) {
    struct Case {
        const char* logger;
        spdlog::level::level_enum level;
        const char* levelName;
        LogFile file;
    };
    // The "Load" cases expect the Operation file because both loggers write there. The level names
    // are spdlog's long forms, so warn is looked up as "warning" and err as "error".
    const Case cases[] = {
        {QorZELT_SDK::kOperationLog, spdlog::level::info, "info", LogFile::Operation},
        {QorZELT_SDK::kOperationLog, spdlog::level::warn, "warning", LogFile::Operation},
        {QorZELT_SDK::kOperationLog, spdlog::level::err, "error", LogFile::Operation},
        {QorZELT_SDK::kLoadLog, spdlog::level::info, "info", LogFile::Operation},
        {QorZELT_SDK::kLoadLog, spdlog::level::warn, "warning", LogFile::Operation},
        {QorZELT_SDK::kLoadLog, spdlog::level::err, "error", LogFile::Operation},
        {QorZELT_SDK::kImageLog, spdlog::level::info, "info", LogFile::Image},
        {QorZELT_SDK::kImageLog, spdlog::level::warn, "warning", LogFile::Image},
        {QorZELT_SDK::kImageLog, spdlog::level::err, "error", LogFile::Image},
    };
    // The macro records its own source line, so QOR_LOG_AT must stay exactly two lines below this
    // one. Anything inserted between them, even a comment, makes the location check fail for all
    // cases.
    const int site = __LINE__ + 2;
    for (const Case& c : cases) {
        QOR_LOG_AT(c.logger, c.level, "pattern check {} {}", c.logger, c.levelName);
    }

    const std::regex linePattern(qorzelt::test::kLogLineRegex);
    for (const Case& c : cases) {
        const std::string message =
            std::string("pattern check ") + c.logger + " " + c.levelName;
        // The message carries logger and level, so each case finds its own line; a count of 2
        // would mean one call was written twice.
        const auto lines = capture.newLinesContaining(message, c.file);
        ASSERT_EQ(lines.size(), 1u) << message;
        const LogLine& line = lines[0];
        EXPECT_EQ(line.message, message);
        EXPECT_EQ(line.level, c.levelName);
        EXPECT_EQ(line.location(), "log_test.cpp:" + std::to_string(site));
        EXPECT_NE(line.thread, 0u);
        EXPECT_EQ(line.timestamp.size(), 23u);
        EXPECT_TRUE(std::regex_match(line.raw, linePattern)) << line.raw;
    }
    // Nothing in either file escapes the pattern.
    for (const LogFile file : {LogFile::Operation, LogFile::Image}) {
        for (const LogLine& line : capture.newLines(file)) {
            EXPECT_FALSE(line.level.empty()) << "unparsed line: " << line.raw;
        }
    }
}

// There is deliberately no flushLoggers() between call and check: with one, the test would pass
// even if warnings and errors stayed buffered.
TEST_F(SdkLogger, WarningsAndErrorsAreInTheFileWhenTheCallReturns) {
    QOR_OP_WARN("warned {}", 1);
    EXPECT_TRUE(fileHolds(LogFile::Operation, "warned 1"));
    QOR_LOAD_ERROR("failed {}", 2);
    EXPECT_TRUE(fileHolds(LogFile::Operation, "failed 2"));
    QOR_IMG_WARN("lost {}", 3);
    EXPECT_TRUE(fileHolds(LogFile::Image, "lost 3"));
}

TEST_F(SdkLogger, InfoReachesTheFileWithinAboutASecond) {
    QOR_OP_INFO("late info {}", 4);
    QOR_IMG_INFO("late image info {}", 5);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    bool operation = false;
    bool image = false;
    // Polls every 20 ms for up to 2 s, twice the promised delay, so a slow machine does not fail
    // the test. A flag that is set stays set, and the || then skips reading that file again.
    while (!(operation && image) && std::chrono::steady_clock::now() < deadline) {
        operation = operation || fileHolds(LogFile::Operation, "late info 4");
        image = image || fileHolds(LogFile::Image, "late image info 5");
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(operation);
    EXPECT_TRUE(image);
}

}  // namespace
