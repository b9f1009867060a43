// The combine time-out and the pixel format of a station over both links: what reaches the
// camera, what is cached (the pixel format sizes the image ring, so only 0 and 1 enter it), the
// refusals, and the raw pixel-format read-back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dpi/dpi_test_support.h"
#include "driver/station/station_rig.h"
#include "support/log_capture.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::Access;
using qorzelt::test::accessesOf;
using qorzelt::test::kCombineTimeoutRegister;
using qorzelt::test::kFailingTimeoutMs;
using qorzelt::test::kHealthyTimeoutMs;
using qorzelt::test::kPixelFormatRegister;
using qorzelt::test::linkName;
using qorzelt::test::LogCapture;
using qorzelt::test::RigLink;
using qorzelt::test::StationRig;
using qorzelt::test::write;

// Put in the cache before a call. It differs from the 0 that the setter accepts, so both a stored
// 0 and a value left alone can be told from the start.
constexpr std::int32_t kCachedBefore = 1;

class ImageFormat : public ::testing::TestWithParam<RigLink> {};

// An empty `journal` means the call must reach no camera register; `cached` is the cache value
// expected after the call, whether it was accepted or refused.
struct PixelFormatCase {
    std::int32_t format;
    QOR_Result want;
    std::vector<Access> journal;
    std::int32_t cached;
};

TEST_P(ImageFormat, PixelFormatTakesZeroOrOne) {
    const std::vector<PixelFormatCase> cases = {
        {0, QOR_SUCCESS, {write(kPixelFormatRegister, 0)}, 0},
        {1, QOR_SUCCESS, {write(kPixelFormatRegister, 1)}, 1},
        {2, QOR_INVALID_ARGUMENT, {}, kCachedBefore},
        {7, QOR_INVALID_ARGUMENT, {}, kCachedBefore},
        {-1, QOR_INVALID_ARGUMENT, {}, kCachedBefore},
    };
    // A new rig for each case keeps one case's writes and cached value out of the next. For format
    // 1 the cache looks the same before and after, so there the journal entry is what proves the
    // call did its work.
    for (const PixelFormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        StationRig rig(GetParam());
        rig.op().m_param.m_pixelFormat = kCachedBefore;
        EXPECT_EQ(rig.op().Op_QorZELT_Set_Img_PixFormat(c.format, kHealthyTimeoutMs), c.want);
        EXPECT_EQ(accessesOf(rig.journal()), c.journal);
        EXPECT_EQ(rig.op().m_param.m_pixelFormat, c.cached);
    }
}

// The largest 32-bit value shows that the time-out is neither clamped nor range-checked on its way
// to the register.
TEST_P(ImageFormat, CombineTimeoutIsWrittenAsGivenAndNotCached) {
    StationRig rig(GetParam());
    // A copy of the whole parameter cache, so a change to any field it compares shows, not just to
    // one chosen field.
    const OperatorParamCache before = rig.op().m_param;
    EXPECT_EQ(rig.op().Op_QorZELT_Set_Img_CombTimeout(0xFFFFFFFFu, kHealthyTimeoutMs),
              QOR_SUCCESS);
    EXPECT_EQ(accessesOf(rig.journal()),
              (std::vector<Access>{write(kCombineTimeoutRegister, 0xFFFFFFFFu)}));
    EXPECT_TRUE(rig.op().m_param == before);
}

// `address` is the register the setter writes, which the test makes fail in its last step.
struct SetterCase {
    const char* label;
    std::function<QOR_Result(Operator&, std::uint32_t timeoutMs)> set;
    std::uint32_t address;
};

// Closed, acquiring (logged with the state word), and a write that fails: the pixel-format cache
// keeps its value throughout.
TEST_P(ImageFormat, SettersRefuseAndFail) {
    // The pixel-format setter is given 0, a valid format unlike the cached 1, so caching it before
    // the write succeeded would show.
    const std::vector<SetterCase> setters = {
        {"pixel format",
         [](Operator& op, std::uint32_t t) { return op.Op_QorZELT_Set_Img_PixFormat(0, t); },
         kPixelFormatRegister},
        {"combine time-out",
         [](Operator& op, std::uint32_t t) { return op.Op_QorZELT_Set_Img_CombTimeout(5, t); },
         kCombineTimeoutRegister},
    };
    for (const SetterCase& s : setters) {
        SCOPED_TRACE(s.label);
        StationRig rig(GetParam());
        Operator& op = rig.op();
        op.m_param.m_pixelFormat = kCachedBefore;

        op.m_isOpen = false;
        EXPECT_EQ(s.set(op, kHealthyTimeoutMs), QOR_NOT_OPEN);
        // Open again, so that the next refusal can come only from the state word.
        op.m_isOpen = true;
        op.m_stateWord = qorzelt::kStationAcquiring;
        LogCapture capture;
        EXPECT_EQ(s.set(op, kHealthyTimeoutMs), QOR_ACQUISITION_RUNNING);
        const auto lines = capture.newLinesContaining("running_status:0");
        // Stops here if the count is wrong, because the next line indexes the first entry.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "warning");
        // Checked before the failing write is tried, so it covers both refusals at once.
        EXPECT_TRUE(rig.journal().empty());

        // Idle again, or the call would be refused before it reached the write that is set to
        // fail.
        op.m_stateWord = qorzelt::kStationIdle;
        rig.station().registers().failWrites(s.address);
        EXPECT_EQ(s.set(op, kFailingTimeoutMs), QOR_WRITE_FAILED);
        EXPECT_EQ(op.m_param.m_pixelFormat, kCachedBefore);
    }
}

// The register as it stands, even a value no setter writes; nothing on a failure or when closed.
TEST_P(ImageFormat, PixelFormatReadBackIsRaw) {
    StationRig rig(GetParam());
    Operator& op = rig.op();
    // Placed in the register directly, since the setter would refuse 3.
    rig.station().registers().poke(kPixelFormatRegister, 3);
    std::int32_t format = -5;
    EXPECT_EQ(op.Op_QorZELT_Get_Img_PixFormat(format, kHealthyTimeoutMs), QOR_SUCCESS);
    EXPECT_EQ(format, 3);

    // The successful read left 3 here; going back to -5 makes any store by the two failing calls
    // visible in the single check at the end.
    format = -5;
    rig.station().registers().failReads(kPixelFormatRegister);
    EXPECT_EQ(op.Op_QorZELT_Get_Img_PixFormat(format, kFailingTimeoutMs), QOR_READ_FAILED);
    op.m_isOpen = false;
    EXPECT_EQ(op.Op_QorZELT_Get_Img_PixFormat(format, kHealthyTimeoutMs), QOR_NOT_OPEN);
    EXPECT_EQ(format, -5);
}

// Runs each test of the fixture once per link, with the link's name as the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Links, ImageFormat, ::testing::Values(RigLink::GigE, RigLink::Serial),
                         [](const ::testing::TestParamInfo<RigLink>& info) {
                             return linkName(info.param);
                         });

}  // namespace
