// The boundary of the exported functions: an exception never leaves, it becomes a result.
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/qor_zelt_api_guard.h"
#include "base/qor_zelt_log.h"
#include "support/log_capture.h"

namespace {

// Drives apiBoundary with a lambda that returns normally for 0 and throws a std::runtime_error, a
// std::bad_alloc or a plain int for 1 to 3. The test then checks the result and the single error
// line of each throw. QOR_LIBRARY_INIT_FAILED is the fallback, seen for the runtime_error and the
// int, while bad_alloc gives QOR_OUT_OF_MEMORY instead.
QOR_Result exportedFunction(int behaviour) {
    return qorzelt::apiBoundary(QOR_LIBRARY_INIT_FAILED, [behaviour] {
        if (behaviour == 1) throw std::runtime_error("device list broken");
        if (behaviour == 2) throw std::bad_alloc();
        // An int is no std::exception and has no what() text, so the log line can only say
        // "unknown exception".
        if (behaviour == 3) throw 7;
        return QOR_NOT_OPEN;
    });
}

TEST(ApiBoundary, ExceptionsBecomeResultsWithOneErrorLine) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");
    qorzelt::test::LogCapture capture;

    EXPECT_EQ(exportedFunction(0), QOR_NOT_OPEN);
    EXPECT_TRUE(capture.newLines().empty());

    struct Case {
        int behaviour;
        QOR_Result expected;
        const char* reason;
    };
    const Case cases[] = {{1, QOR_LIBRARY_INIT_FAILED, "device list broken"},
                          {2, QOR_OUT_OF_MEMORY, "out of memory"},
                          {3, QOR_LIBRARY_INIT_FAILED, "unknown exception"}};
    for (const Case& c : cases) {
        capture.mark();
        EXPECT_EQ(exportedFunction(c.behaviour), c.expected) << c.reason;
        const auto lines = capture.newLines();
        // ASSERT and not EXPECT, because the checks below index lines[0], which must exist.
        ASSERT_EQ(lines.size(), 1u) << c.reason;
        EXPECT_EQ(lines[0].level, "error");
        EXPECT_EQ(lines[0].file, "api_guard_test.cpp");
        EXPECT_NE(lines[0].message.find("exportedFunction"), std::string::npos) << lines[0].raw;
        EXPECT_NE(lines[0].message.find(c.reason), std::string::npos) << lines[0].raw;
    }
}

}  // namespace
