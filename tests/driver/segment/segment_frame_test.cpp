// The segment frame handler on simulated segmented stations, fed frame by frame: each
// segment's bytes land at their column with the overlap dropped once and shifted by the
// segment's delay, so the composite is the camera's continuous scene; the margin past the
// layout is cleared; whole rows with metadata; interleaved images each complete within their
// rows; every copy inside its bounds however odd the layout (ASan); and a frame of the wrong
// size is dropped with its error line.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/frame_rig.h"
#include "driver/qor_zelt_segment_layout.h"
#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/segment_registers.h"
#include "support/log_capture.h"
#include "support/sim/segment_scene.h"

namespace qorzelt::test {
namespace {

constexpr int kDpi900 = 3;
constexpr int kDpi1800 = 4;

struct SegmentRigCase {
    std::string name;
    std::string model;
    int stations = 1;
    int dpiIndex = kDpi1800;
    std::int32_t height = 8;
    std::int32_t ledMode = 1;  // 3: two interleaved images, 7: three
};

void PrintTo(const SegmentRigCase& c, std::ostream* out) { *out << c.name; }

// A frame rig on a segmented model whose stations hold the camera's own segment registers, as
// the parameter import leaves them, the layout and delays distributed and E set as a start sets
// it.
class SegmentRig {
public:
    explicit SegmentRig(const SegmentRigCase& c) : rig_(geometryOf(c)), case_(c) {
        QorZELTCamera_p& camera = rig_.camera();
        const std::uint32_t lit = c.ledMode == 7 ? 0x7 : c.ledMode == 3 ? 0x3 : 0x1;
        for (int p = 1; p <= c.stations; ++p) {
            qorzelt_sim::Station& station = rig_.station(p);
            station.registers().poke(qorzelt_sim::kFpgaHeightRegister,
                                     static_cast<std::uint32_t>(c.height - 1));
            station.registers().poke(qorzelt_sim::kLightMaskRegister, lit);
            const qorzelt_sim::SegmentFacts& own =
                station.model().segments.at(static_cast<std::size_t>(p - 1));
            Operator& op = rig_.op(p);
            op.m_segOverlap = qorzelt_sim::segmentFields(own.overlapWord);
            op.m_segOverlapSide.clear();
            for (int i = 0; i < 4; ++i) {
                op.m_segOverlapSide.push_back(
                    static_cast<std::int32_t>(own.overlapWord & (0x80u << (8 * i))));
            }
            op.m_segDelayRaw = qorzelt_sim::segmentFields(own.delayWord);
            op.m_segDelayInvert = static_cast<std::int32_t>(own.invertWord);
            op.m_imageWidthAll = op.GetDpiParam(Operator::kDpiWidthAll, -1);
            op.m_param.m_ledTriggerMode = c.ledMode;
            op.m_multiTrigger = c.ledMode != 1;
        }
        camera.distributeSegmentLayout();
        camera.distributeSegmentValues(-1);
    }

    FrameRig& rig() { return rig_; }
    std::int64_t stride() { return rig_.op(1).m_imageWidthAll; }
    std::int64_t unit() { return segmentUnitOf(rig_.op(1)); }
    std::vector<qorzelt_sim::SegmentFacts> facts() {
        return segmentFactsOf(rig_.station(1).model(), case_.stations);
    }
    std::int64_t images() const {
        return case_.ledMode == 7 ? 3 : case_.ledMode == 3 ? 2 : 1;
    }
    // Frame `frame` (0 first) as a correct assembly holds it.
    std::vector<std::uint8_t> expected(std::uint64_t frame) {
        return expectedSegmentComposite(facts(), unit(), case_.height, images(), stride(), frame);
    }

private:
    static FrameGeometry geometryOf(const SegmentRigCase& c) {
        FrameGeometry g;
        g.model = c.model;
        g.stations = c.stations;
        g.dpiIndex = c.dpiIndex;
        g.height = c.height;
        return g;
    }

    FrameRig rig_;
    SegmentRigCase case_;
};

std::vector<SegmentRigCase> sceneCases() {
    return {
        {"OneStation1800", "QOR-VRD-125-10GM-18L", 1, kDpi1800, 8},
        {"OneStation900", "QOR-VRD-125-10GM-9L", 1, kDpi900, 9},
        {"TwoStations1800", "QOR-VRD-170-10GM-18L", 2, kDpi1800, 8},
        {"TwoStations900", "QOR-VRD-236-10GM-9L", 2, kDpi900, 12},
        // The model's port count spans one station while the layout spans two: W > E, cut at E.
        {"LayoutWiderThanRow", "QOR-VRD-355-10GM-18L", 2, kDpi1800, 8},
        // Colour: four segments of a quarter of the row each cover the whole row.
        {"Colour1800", "QOR-VRD-355-10GC-18L", 1, kDpi1800, 6},
        {"Colour900", "QOR-VRD-355-10GC-9L", 1, kDpi900, 6},
        // Interleaved images with delays, at heights J does and does not divide.
        {"TwoImagesHeight7", "QOR-VRD-170-10GM-18L", 2, kDpi1800, 7, 3},
        {"TwoImagesHeight10", "QOR-VRD-125-10GM-18L", 1, kDpi1800, 10, 3},
        {"ThreeImagesHeight10", "QOR-VRD-170-10GM-18L", 2, kDpi1800, 10, 7},
        {"ThreeImagesHeight11", "QOR-VRD-125-10GM-9L", 1, kDpi900, 11, 7},
    };
}

class SegmentScene : public SimNetworkTest, public ::testing::WithParamInterface<SegmentRigCase> {};

TEST_P(SegmentScene, CompositeIsTheContinuousSceneFrameAfterFrame) {
    SegmentRig s(GetParam());
    FrameRig& rig = s.rig();
    rig.start();
    for (std::uint64_t f = 0; f < 2; ++f) {
        ASSERT_EQ(rig.deliver(1).framesOut, static_cast<std::uint64_t>(GetParam().stations));
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(firstDifference(rig.slot(static_cast<int>(f)), s.expected(f), s.stride()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Models, SegmentScene, ::testing::ValuesIn(sceneCases()),
                         [](const auto& info) { return info.param.name; });

class SegmentFrame : public SimNetworkTest {};

TEST_F(SegmentFrame, MarginPastTheLayoutIsClearedByTheLastStation) {
    SegmentRig s({"m", "QOR-VRD-170-10GM-18L", 2, kDpi1800, 8});
    FrameRig& rig = s.rig();
    const std::int64_t width = rig.op(1).m_segLayoutWidth;
    ASSERT_LT(width, s.stride());
    ASSERT_EQ(width, segmentSceneWidth(s.facts(), s.unit()));
    rig.start();
    rig.deliver(1);
    // The ring is filled with 1 at allocation: the margin shows whether it was cleared.
    const std::uint8_t* image = rig.slot(0);
    for (std::int64_t y = 0; y < 8; ++y) {
        for (std::int64_t x = width; x < s.stride(); ++x) {
            ASSERT_EQ(image[y * s.stride() + x], 0) << "row " << y << " column " << x;
        }
    }
}

TEST_F(SegmentFrame, MetadataCopiesWholeRowsSideBySide) {
    SegmentRig s({"meta", "QOR-VRD-170-10GM-18L", 2, kDpi1800, 6});
    FrameRig& rig = s.rig();
    for (int p = 1; p <= 2; ++p) rig.op(p).m_param.m_metaDataState = 1;
    rig.start();
    rig.deliver(1);
    const std::int64_t pitch = rig.op(1).m_rowPitch;
    const std::int64_t stride = 2 * pitch;  // NETWORK_PORTS whole rows
    const std::uint8_t* image = rig.slot(0);
    for (int p = 1; p <= 2; ++p) {
        const std::uint32_t picture = rig.station(p).pictureWidth();
        std::vector<std::uint8_t> row(picture);
        for (std::int64_t y = 0; y < 6; ++y) {
            qorzelt_sim::writeSegmentPicture(rig.station(p), static_cast<std::uint64_t>(y),
                                             row.data(), picture);
            const std::uint8_t* got = image + y * stride + (p - 1) * pitch;
            ASSERT_TRUE(std::equal(row.begin(), row.end(), got)) << "station " << p << " row " << y;
            // The trailer comes along: the line identifier of the row.
            const std::int64_t id = rig.op(p).m_lineIdOffset;
            EXPECT_EQ(got[id + 3], static_cast<std::uint8_t>(y + 1));
        }
    }
}

// Layouts no camera reports: delays at or above the height, short lists, a layout wider than
// E and offsets past it. The handler stays inside the source row, the composite row and the
// slot (ASan) and logs the first cut once. Station 1's first segment covers the whole composite
// row, so station 2 (whose grabber thread runs at the same time) gets lists that copy nothing
// and a layout width that clears no margin: two stations never write the same bytes.
TEST_F(SegmentFrame, OddLayoutsStayInBounds) {
    SegmentRig s({"odd", "QOR-VRD-170-10GM-18L", 2, kDpi1800, 7, 3});
    FrameRig& rig = s.rig();
    {
        Operator& op = rig.op(1);
        std::lock_guard lock(op.m_mutex);
        op.m_segDelay = {7, 70, 3};       // short and at or above the height
        op.m_segOffset = {0, 16000, -5};  // past E, negative
        op.m_segSkip = {0, 8000};         // source past the row
        op.m_segLength = {40000, 100};    // wider than E
        op.m_segLayoutWidth = 50000;
    }
    {
        Operator& op = rig.op(2);
        std::lock_guard lock(op.m_mutex);
        op.m_segDelay = {70};
        op.m_segOffset = {-5, 16000};
        op.m_segSkip = {8000};
        op.m_segLength = {};  // shortest list: no segment is copied
        op.m_segLayoutWidth = 50000;
    }
    LogCapture log;
    rig.start();
    for (int f = 0; f < 3; ++f) ASSERT_EQ(rig.deliver(1).framesOut, 2u);
    EXPECT_EQ(log.newLinesContaining("cut to").size(), 1u);
}

TEST_F(SegmentFrame, DelayAtOrAboveTheHeightWrapsLikeItsRemainder) {
    SegmentRig s({"wrap", "QOR-VRD-125-10GM-18L", 1, kDpi1800, 8});
    FrameRig& rig = s.rig();
    {
        Operator& op = rig.op(1);
        std::lock_guard lock(op.m_mutex);
        for (auto& d : op.m_segDelay) d += 8 * 3;
    }
    rig.start();
    rig.deliver(1);
    EXPECT_EQ(firstDifference(rig.slot(0), s.expected(0), s.stride()), "");
}

TEST_F(SegmentFrame, WrongSizeFrameIsLoggedAndNeverHandedOver) {
    SegmentRig s({"size", "QOR-VRD-125-10GM-18L", 1, kDpi1800, 8});
    FrameRig& rig = s.rig();
    qorzelt_sim::setFrameFaults(rig.station(1), {.wrongSizeEvery = 1});
    LogCapture log;
    rig.start();
    rig.deliver(1);
    const auto lines = log.newLinesContaining(" != ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "error");
    EXPECT_EQ(lines[0].message, std::to_string(8256 * 7) + " != 8256 * 8");
    Operator& op = rig.op(1);
    EXPECT_EQ(op.m_writeIndex, 0);
    EXPECT_EQ(*op.m_readyFlags[0], 0);
    EXPECT_EQ(op.m_frameCount.load(), 1u);
}

}  // namespace
}  // namespace qorzelt::test
