// A new private camera object: what construction leaves for opening and starting to build on,
// and the count of line-interleaved images that the first station's LED mode gives.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "interface/qor_zelt_ctrl_private.h"
#include "qorzelt/qorzelt_camera.h"

namespace {

// The stations and helpers keep pointers into the object: it never moves or copies.
static_assert(!std::is_copy_constructible_v<QorZELTCamera_p>);
static_assert(!std::is_move_constructible_v<QorZELTCamera_p>);
static_assert(!std::is_copy_assignable_v<QorZELTCamera_p>);
static_assert(!std::is_move_assignable_v<QorZELTCamera_p>);
// Nor does the camera that owns it.
static_assert(!std::is_move_constructible_v<QorZELTCamera>);
// The move traits also hold for a type that can only be copied, because an rvalue binds to a const
// reference, so these two checks rule out ordinary copies of QorZELTCamera as well.
static_assert(!std::is_move_assignable_v<QorZELTCamera>);

// Copies what lightsOf gives into a vector, so that EXPECT_EQ can compare it with a literal list
// and print the elements when they differ.
std::vector<std::int32_t> lights(const LedSelection& selection, std::int32_t mode) {
    const auto span = selection.lightsOf(mode);
    return {span.begin(), span.end()};
}

// ASSERT_NE returns from this helper only: a missing correction is reported, its fields are not
// touched, and the calling test goes on with the next one.
template <typename Correction>
void expectIdleCorrection(const Correction* correction) {
    ASSERT_NE(correction, nullptr);
    EXPECT_TRUE(correction->stationPending.empty());
    EXPECT_EQ(correction->frameBuffer, nullptr);
    EXPECT_EQ(correction->camera, nullptr);
}

TEST(PrivateCamera, ConstructionLeavesAClosedCameraWithItsHelpers) {
    // An invented address with no camera behind it. The constructor may store it, but neither
    // construction nor destruction may follow it.
    auto* const owner = reinterpret_cast<QorZELTCamera*>(0x1000);
    QorZELTCamera_p camera(owner);

    EXPECT_EQ(camera.owner, owner);
    EXPECT_EQ(camera.ringSize, 10);
    EXPECT_TRUE(camera.stations.empty());
    EXPECT_EQ(camera.stationCount, 0);
    EXPECT_EQ(camera.imageBlock, nullptr);
    EXPECT_EQ(camera.ringSlots, 0);
    for (const CallbackSlot& slot : camera.callbacks) {
        EXPECT_FALSE(slot.registered);
        EXPECT_EQ(slot.callback, nullptr);
        EXPECT_EQ(slot.user, nullptr);
    }
    EXPECT_FALSE(camera.roi.enable);
    EXPECT_EQ(camera.roi.start, 0);
    EXPECT_EQ(camera.roi.end, 0);
    EXPECT_TRUE(camera.roi.windows.empty());
    EXPECT_EQ(camera.fusion, nullptr);
    EXPECT_EQ(camera.stitchRing.extraLines, 222);
    EXPECT_EQ(camera.stitchRing.bufferCount, 5);
    EXPECT_EQ(camera.stitchRing.block, nullptr);

    // The LED selection defaults.
    const LedSelection& selection = camera.ledSelection;
    EXPECT_EQ(lights(selection, 4), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(lights(selection, 1), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(lights(selection, 3), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(lights(selection, 7), (std::vector<std::int32_t>{0, 1, 2}));
    // Bit n of the mask stands for light n of the lists above: {2} gives 1 << 2 = 4, {0, 1} gives
    // 1 + 2 = 3 and {0, 1, 2} gives 7.
    EXPECT_EQ(selection.maskOf(4), 4);
    EXPECT_EQ(selection.maskOf(1), 3);
    EXPECT_EQ(selection.maskOf(3), 3);
    EXPECT_EQ(selection.maskOf(7), 7);

    expectIdleCorrection(camera.brightCorrect.get());
    expectIdleCorrection(camera.darkCorrect.get());
    expectIdleCorrection(camera.pixelCorrect.get());

    // The shared helpers point back at this object and are held by it alone.
    ASSERT_NE(camera.flatfield, nullptr);
    EXPECT_EQ(camera.flatfield->camera, &camera);
    // A second holder could keep the helper alive after the camera is destroyed, and its raw
    // pointer back would then dangle.
    EXPECT_EQ(camera.flatfield.use_count(), 1);
    EXPECT_FALSE(camera.flatfield->supported);
    EXPECT_EQ(camera.flatfield->blockSize, 0);
    EXPECT_EQ(camera.flatfield->instance, nullptr);
    EXPECT_TRUE(camera.flatfield->polynomials.empty());
    EXPECT_EQ(camera.flatfield->readProgress(), 0.0f);

    ASSERT_NE(camera.sensorStitch, nullptr);
    EXPECT_EQ(camera.sensorStitch->ownerCamera, &camera);
    EXPECT_EQ(camera.sensorStitch.use_count(), 1);
    // Stitching is switched on from the start although both parameter sets compared below still
    // equal a default-constructed one.
    EXPECT_TRUE(camera.sensorStitch->stitchEnabled);
    const SensorStitchParam empty;
    EXPECT_EQ(camera.sensorStitch->param1800, empty);
    EXPECT_EQ(camera.sensorStitch->workParam900, empty);
}

TEST(PrivateCamera, InterleavedImagesFollowTheFirstStationsLedMode) {
    struct Case {
        std::int32_t firstMode;
        std::int32_t images;
    };
    // Modes 3 and 7 give more than one image. 99 and 0 check that a value without an entry of its
    // own falls back to 1 and not to 0.
    const Case cases[] = {{1, 1}, {3, 2}, {4, 1}, {7, 3}, {99, 1}, {0, 1}};
    for (const Case& c : cases) {
        QorZELTCamera_p camera(nullptr);
        camera.stations.push_back(std::make_unique<Operator>(camera));
        camera.stations.push_back(std::make_unique<Operator>(camera));
        camera.stations[0]->m_param.m_ledTriggerMode = c.firstMode;
        // Mode 7 on its own would give 3, so a count taken from the last station, or from the
        // largest mode, fails in the other five cases.
        camera.stations[1]->m_param.m_ledTriggerMode = 7;  // only the first station counts
        EXPECT_EQ(camera.getMultiTrigCount(), c.images) << "mode " << c.firstMode;
    }
}

// With an empty list there is no first station to look at, so getMultiTrigCount has to answer
// before it indexes stations.
TEST(PrivateCamera, InterleavedImagesWithoutStationsAreOne) {
    const QorZELTCamera_p camera(nullptr);
    EXPECT_EQ(camera.getMultiTrigCount(), 1);
}

}  // namespace
