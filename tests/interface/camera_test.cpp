// The camera class: version text, library initialisation and termination, construction.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/qor_zelt_log.h"
#include "qorzelt/qorzelt.h"
#include "qorzelt_sim/network.h"
#include "support/log_capture.h"

namespace {

using qorzelt::test::LogCapture;
using qorzelt::test::LogLine;

// Two cameras must never share one private object: copying is refused.
static_assert(!std::is_copy_constructible_v<QorZELTCamera>);
static_assert(!std::is_copy_assignable_v<QorZELTCamera>);

// The version text has 11 characters, so with its terminating zero it needs 12 bytes: size 11 is
// refused and size 12 is just enough.
TEST(SoftwareVersion, CopiesTheTextOnlyWhenTheBufferHoldsIt) {
    struct Case {
        std::uint64_t size;
        QOR_Result expected;
    };
    const Case cases[] = {{0, QOR_BUFFER_TOO_SMALL},
                          {11, QOR_BUFFER_TOO_SMALL},
                          {12, QOR_SUCCESS},
                          {64, QOR_SUCCESS}};
    for (const Case& c : cases) {
        // The buffer is larger than the largest size passed, 64, so a write past the claimed size
        // still lands in the vector, where the '#' filling shows it.
        std::vector<char> buffer(80, '#');
        EXPECT_EQ(QorZELTCamera::QorZELT_SoftWare_Version(buffer.data(), c.size), c.expected)
            << "size " << c.size;
        if (c.expected == QOR_SUCCESS) {
            EXPECT_STREQ(buffer.data(), "v1.1.46.1_B");
            EXPECT_EQ(buffer[12], '#') << "written past the terminating zero, size " << c.size;
        } else {
            // A refusal must not leave a shortened text behind: all 80 bytes keep their filling.
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(80, '#'))
                << "size " << c.size;
        }
    }
}

TEST(SoftwareVersion, NullBufferIsRefused) {
    // The size is checked before the pointer. With 12 bytes the null pointer is what gets refused;
    // with 4 the size is reported first.
    EXPECT_EQ(QorZELTCamera::QorZELT_SoftWare_Version(nullptr, 12), QOR_INVALID_ARGUMENT);
    EXPECT_EQ(QorZELTCamera::QorZELT_SoftWare_Version(nullptr, 4), QOR_BUFFER_TOO_SMALL);
}

TEST(LibraryLifetime, InitializeAndTerminateLogOnLoad) {
    LogCapture capture;
    ASSERT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
    ASSERT_EQ(QorZELTCamera::QorZELT_Terminate(), QOR_SUCCESS);

    const std::vector<LogLine> lines = capture.newLines();
    // ASSERT, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "Initialize");
    EXPECT_EQ(lines[1].message, "Terminate");
    for (const LogLine& line : lines) {
        EXPECT_EQ(line.level, "info");
        EXPECT_EQ(line.file, "qor_zelt_ctrl.cpp");
    }
}

TEST(LibraryLifetime, SecondInitializeKeepsTheLoadLoggerAndInitialisesAgain) {
    auto& manager = qorzelt_sim::network().cameraManager();
    // Other tests in the same process may have initialised the manager already, so the count is
    // compared as a difference.
    const auto initializationsBefore = manager.initializations();
    ASSERT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
    // Holding this pointer keeps the logger alive, so a replacement could not reuse its address
    // and pass for the same one.
    const auto load = spdlog::get(QorZELT_SDK::kLoadLog);
    ASSERT_NE(load, nullptr);
    // Starts after the first Initialize, which is why just one line is expected below.
    LogCapture capture;

    ASSERT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
    EXPECT_EQ(spdlog::get(QorZELT_SDK::kLoadLog), load);
    EXPECT_EQ(manager.initializations(), initializationsBefore + 2);
    EXPECT_TRUE(manager.initialized());
    const auto lines = capture.newLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Initialize");
    // One Terminate ends both initialisations: the calls are not counted against each other.
    EXPECT_EQ(QorZELTCamera::QorZELT_Terminate(), QOR_SUCCESS);
    EXPECT_FALSE(manager.initialized());
}

TEST(LibraryLifetime, ManagerFailuresGive43AndKeepTheLoadLogger) {
    auto& faults = qorzelt_sim::network().callFaults();
    LogCapture capture;

    // The fault hits a single call, so the same call made again succeeds. That second Initialize
    // also leaves the manager initialised for the Terminate half.
    faults.failNext("CamManInitialize");
    EXPECT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_LIBRARY_INIT_FAILED);
    EXPECT_NE(spdlog::get(QorZELT_SDK::kLoadLog), nullptr);
    EXPECT_FALSE(qorzelt_sim::network().cameraManager().initialized());
    EXPECT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);

    faults.failNext("CamManTerminate");
    EXPECT_EQ(QorZELTCamera::QorZELT_Terminate(), QOR_LIBRARY_INIT_FAILED);
    EXPECT_EQ(QorZELTCamera::QorZELT_Terminate(), QOR_SUCCESS);

    std::vector<std::string> messages;
    for (const LogLine& line : capture.newLines()) messages.push_back(line.message);
    // Four calls give four messages, so the failed calls log just as the successful ones do.
    EXPECT_EQ(messages, (std::vector<std::string>{"Initialize", "Initialize", "Terminate",
                                                  "Terminate"}));
}

// Two cameras are gone before the third is built, and three lines are still expected: the text is
// logged per object, not once per process, and destruction adds no such line.
TEST(CameraObject, EveryConstructionLogsTheVersion) {
    LogCapture capture;
    {
        QorZELTCamera first;
        QorZELTCamera second;
    }
    QorZELTCamera third;
    const auto lines = capture.newLinesContaining("load SDK");
    ASSERT_EQ(lines.size(), 3u);
    for (const LogLine& line : lines) {
        EXPECT_EQ(line.message, "load SDK v1.1.46.1_B");
        EXPECT_EQ(line.level, "info");
        EXPECT_EQ(line.file, "qor_zelt_ctrl.cpp");
    }
}

}  // namespace
