// Platform-call fault injection by name.
#include <gtest/gtest.h>

#include "qorzelt_sim/call_faults.h"

namespace {

using qorzelt_sim::CallFaults;

// Failures are counted down per name, so the FgOpenGVB call uses up none of the two set for
// CamDevOpen.
TEST(CallFaults, FailNextTwoFailsExactlyTwoCallsOfThatName) {
    CallFaults faults;
    faults.failNext("CamDevOpen", 2);
    EXPECT_FALSE(faults.shouldFail("FgOpenGVB"));
    EXPECT_TRUE(faults.shouldFail("CamDevOpen"));
    EXPECT_TRUE(faults.shouldFail("CamDevOpen"));
    EXPECT_FALSE(faults.shouldFail("CamDevOpen"));
    // Calls count whether or not they fail: three asked, two failed.
    EXPECT_EQ(faults.calls("CamDevOpen"), 3u);
    EXPECT_EQ(faults.failures("CamDevOpen"), 2u);
    EXPECT_EQ(faults.calls("FgOpenGVB"), 1u);
    EXPECT_EQ(faults.calls("never called"), 0u);
}

TEST(CallFaults, AlwaysFailsUntilCleared) {
    CallFaults faults;
    faults.failAlways("FgSetInfo");
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(faults.shouldFail("FgSetInfo"));
    faults.clear("FgSetInfo");
    EXPECT_FALSE(faults.shouldFail("FgSetInfo"));

    faults.failNext("A", 1);
    faults.failAlways("B");
    faults.clearAll();
    EXPECT_FALSE(faults.shouldFail("A"));
    EXPECT_FALSE(faults.shouldFail("B"));
    // Clearing removes the rule but keeps the counts. The 100 are the loop's failures; the call
    // after clear passed and adds none.
    EXPECT_EQ(faults.failures("FgSetInfo"), 100u);
}

}  // namespace
