#include "interface/acquire/sim_camera.h"

#include <type_traits>

#include "qorzelt_sim/frame_delivery.h"
#include "qorzelt_sim/network.h"

namespace qorzelt::test {

// The camera class holds nothing but the pointer to its private object; a standard-layout
// class shares its address with its first field.
static_assert(std::is_standard_layout_v<QorZELTCamera>);
static_assert(sizeof(QorZELTCamera) == sizeof(QorZELTCamera_p*));

QorZELTCamera_p& privateOf(QorZELTCamera& camera) {
    return **reinterpret_cast<QorZELTCamera_p**>(&camera);
}

void SimCameraTest::SetUp() {
    SimNetworkTest::SetUp();
    qorzelt_sim::setStepMode(true);
    ASSERT_EQ(QorZELTCamera::QorZELT_Initialize(), QOR_SUCCESS);
    camera_ = std::make_unique<QorZELTCamera>();
}

void SimCameraTest::TearDown() {
    // Destruction stops and closes whatever the test left started or open.
    camera_.reset();
    QorZELTCamera::QorZELT_Terminate();
    SimNetworkTest::TearDown();
    qorzelt_sim::setStepMode(false);
}

void SimCameraTest::replaceCamera() {
    camera_.reset();
    camera_ = std::make_unique<QorZELTCamera>();
}

void SimCameraTest::openFound() {
    QorZELT_DeviceInfoList list{};
    ASSERT_EQ(QorZELTCamera::QorZELT_FindDevice(&list), QOR_SUCCESS);
    ASSERT_GE(list.Count, 1);
    ASSERT_EQ(camera_->QorZELT_Cmd_Open(0), QOR_SUCCESS);
    network().journal().clear();
    clock().clearSleeps();
}

std::vector<qorzelt_sim::JournalEntry> SimCameraTest::journal() {
    return network().journal().entries(
        [](const qorzelt_sim::JournalEntry& e) { return e.device == 0; });
}

}  // namespace qorzelt::test
