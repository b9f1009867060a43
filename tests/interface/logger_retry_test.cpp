// A logger that cannot be created leaves no trace but one line on standard error, and the next
// call tries again. Runs in its own process: the loggers must not exist yet.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::LogFile;

TEST(LoggerRetry, BlockedLogFolderThenFreed) {
    // A plain file where the "logs" folder belongs makes every log file impossible to create.
    { std::ofstream("logs") << "not a folder"; }

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW({ QorZELTCamera blocked; });
    EXPECT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(spdlog::get(QorZELT_SDK::kOperationLog), nullptr);
    EXPECT_EQ(spdlog::get(QorZELT_SDK::kImageLog), nullptr);
    EXPECT_EQ(spdlog::get(QorZELT_SDK::kLoadLog), nullptr);
    EXPECT_NE(errors.find("\"Operation Log\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"Load\""), std::string::npos) << errors;
    EXPECT_EQ(errors.find("\"Image Log\""), std::string::npos)
        << "no attempt at the image log once the operation log failed: " << errors;

    std::filesystem::remove("logs");
    QorZELTCamera second;
    EXPECT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
    EXPECT_NE(spdlog::get(QorZELT_SDK::kOperationLog), nullptr);
    EXPECT_NE(spdlog::get(QorZELT_SDK::kImageLog), nullptr);
    EXPECT_NE(spdlog::get(QorZELT_SDK::kLoadLog), nullptr);
    qorzelt::test::flushLoggers();

    const auto operation = qorzelt::test::readLogFile(LogFile::Operation);
    ASSERT_GE(operation.size(), 3u);
    EXPECT_EQ(operation[0].message.rfind("The HANDLE2 was loaded in ", 0), 0u) << operation[0].raw;
    EXPECT_EQ(operation[1].message, "load SDK v1.1.46.1_B");
    EXPECT_EQ(operation[2].message, "Initialize");
    const auto image = qorzelt::test::readLogFile(LogFile::Image);
    ASSERT_EQ(image.size(), 1u);
    EXPECT_EQ(image[0].message.rfind("The HANDLE2 was loaded in ", 0), 0u) << image[0].raw;
    EXPECT_EQ(QorZELTCamera::QorZELT_Terminate(), QOR_SUCCESS);
}

}  // namespace
