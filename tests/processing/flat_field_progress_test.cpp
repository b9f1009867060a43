// The flat-field progress: written by a fit on one thread and read as a device parameter from
// another, always under its mutex (ThreadSanitizer reports an unguarded access).

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "processing/flat_field_correction.h"

namespace {

TEST(FlatfieldProgress, ReadersOnOtherThreadsSeeOnlyWrittenValues) {
    FlatfieldCorrectBase flatfield(nullptr);
    EXPECT_EQ(flatfield.readProgress(), 0.0f);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int step = 1; step <= 100; ++step) flatfield.setProgress(static_cast<float>(step));
        flatfield.setProgress(-1.0f);
        done = true;
    });
    bool sawOnlyWrittenValues = true;
    while (!done) {
        const float value = flatfield.readProgress();
        if (!(value == -1.0f || (value >= 0.0f && value <= 100.0f))) sawOnlyWrittenValues = false;
    }
    writer.join();
    EXPECT_TRUE(sawOnlyWrittenValues);
    EXPECT_EQ(flatfield.readProgress(), -1.0f);
}

}  // namespace
