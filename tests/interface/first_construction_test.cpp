// The first cameras of a fresh process create the loggers: one first line per file, naming the
// first instance, and the "logs" folder where it was missing. Runs in its own process.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::LogFile;
using qorzelt::test::LogLine;

const std::regex kFirstLine(
    R"(The HANDLE1 was loaded in (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}))");

int countFirstLines(const std::vector<LogLine>& lines) {
    int count = 0;
    for (const LogLine& line : lines) count += line.message.find(" was loaded in ") != std::string::npos;
    return count;
}

TEST(FirstConstruction, ThreeCamerasWriteOneFirstLinePerFile) {
    ASSERT_FALSE(std::filesystem::exists("logs"));
    // Before any camera the loggers do not exist: the line is dropped, nothing is created.
    QOR_OP_INFO("before any camera {}", 0);
    QOR_IMG_INFO("before any camera {}", 0);
    EXPECT_FALSE(std::filesystem::exists("logs"));

    {
        QorZELTCamera first;
        QorZELTCamera second;
    }
    QorZELTCamera third;
    ASSERT_TRUE(std::filesystem::is_directory("logs"));
    qorzelt::test::flushLoggers();

    const std::vector<LogLine> operation = qorzelt::test::readLogFile(LogFile::Operation);
    ASSERT_FALSE(operation.empty());
    std::smatch stamp;
    ASSERT_TRUE(std::regex_match(operation[0].message, stamp, kFirstLine)) << operation[0].raw;
    // The moment in the message is the moment of the line.
    EXPECT_EQ(stamp[1].str(), operation[0].timestamp);
    EXPECT_EQ(operation[0].level, "info");
    EXPECT_EQ(countFirstLines(operation), 1);
    int versionLines = 0;
    for (const LogLine& line : operation) {
        EXPECT_FALSE(line.level.empty()) << "line out of pattern: " << line.raw;
        EXPECT_EQ(line.message.find("before any camera"), std::string::npos);
        versionLines += line.message == "load SDK v1.1.46.1_B";
    }
    EXPECT_EQ(versionLines, 3);

    const std::vector<LogLine> image = qorzelt::test::readLogFile(LogFile::Image);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_TRUE(std::regex_match(image[0].message, kFirstLine)) << image[0].raw;
}

}  // namespace
