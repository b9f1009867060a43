// Registering and unregistering image callbacks: the results by kind and by open state, what a
// slot holds afterwards, and that registering again replaces the callback the thread calls.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "interface/callback/callback_rig.h"

namespace qorzelt::test {
namespace {

// Adds nothing to CallbackCameraTest; it only gives these tests a suite of their own.
class CallbackRegistrationTest : public CallbackCameraTest {};

// Stands in where only the function's address matters: the tests that register it do not start the
// camera.
void noop(QorZELTCamera*, CallbackStatus*, QorZELT_Buffer*, void*) {}

// One row serves both directions: result is expected from registering the kind and again from
// unregistering it.
struct KindCase {
    std::uint32_t kind;
    QOR_Result result;
};

TEST_F(CallbackRegistrationTest, AcceptsKindsZeroToFourAndRefusesTheRest) {
    openGigE(1);
    const KindCase cases[] = {{QOR_CALLBACK_START, QOR_SUCCESS},
                              {QOR_CALLBACK_FRAME, QOR_SUCCESS},
                              {QOR_CALLBACK_END, QOR_SUCCESS},
                              {QOR_CALLBACK_FRAME_LOST, QOR_SUCCESS},
                              {QOR_CALLBACK_TIMEOUT, QOR_SUCCESS},
                              {5, QOR_INVALID_ARGUMENT},
                              // A slot exists but no kind uses it.
                              {9, QOR_INVALID_ARGUMENT},
                              {10, QOR_INVALID_ARGUMENT},
                              {0xFFFFFFFFu, QOR_INVALID_ARGUMENT}};
    int user = 0;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(camera().QorZELT_RegisterCallback(c.kind, &noop, &user), c.result);
        const bool accepted = c.result == QOR_SUCCESS;
        // The queries run for refused kinds too, so they must cope with a number as large as
        // 0xFFFFFFFF and report an unregistered, null slot.
        EXPECT_EQ(cameraPrivate().isCallbackRegistered(c.kind), accepted);
        const CallbackSlot slot = cameraPrivate().callbackSlot(c.kind);
        EXPECT_EQ(slot.callback, accepted ? &noop : nullptr);
        EXPECT_EQ(slot.user, accepted ? &user : nullptr);

        // For FRAME the row runs: registered with noop in the slot, unregistered with success,
        // then no longer registered although noop is still stored. A non-null slot is therefore no
        // proof of a registration; isCallbackRegistered is.
        EXPECT_EQ(camera().QorZELT_UnRegisterCallback(c.kind), c.result);
        EXPECT_FALSE(cameraPrivate().isCallbackRegistered(c.kind));
        // Unregistering keeps what was stored.
        EXPECT_EQ(cameraPrivate().callbackSlot(c.kind).callback, accepted ? &noop : nullptr);
    }
}

TEST_F(CallbackRegistrationTest, UnregisteringAKindNeverRegisteredSucceeds) {
    openGigE(1);
    // Counting from START up to TIMEOUT relies on the kinds having consecutive values.
    for (std::uint32_t kind = QOR_CALLBACK_START; kind <= QOR_CALLBACK_TIMEOUT; ++kind) {
        EXPECT_EQ(camera().QorZELT_UnRegisterCallback(kind), QOR_SUCCESS) << kind;
        EXPECT_FALSE(cameraPrivate().isCallbackRegistered(kind)) << kind;
    }
}

TEST_F(CallbackRegistrationTest, EveryRegistrationCallNeedsAnOpenDevice) {
    // Run once before the first open and once after a close, so that closing must bring back the
    // same refusals. The trace text tells which pass failed.
    const auto refusedWhileClosed = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(camera().QorZELT_RegisterCallback(QOR_CALLBACK_FRAME, &noop, nullptr),
                  QOR_NOT_OPEN);
        // The kind is checked only once the device is open.
        EXPECT_EQ(camera().QorZELT_RegisterCallback(5, &noop, nullptr), QOR_NOT_OPEN);
        EXPECT_EQ(camera().QorZELT_UnRegisterCallback(QOR_CALLBACK_FRAME), QOR_NOT_OPEN);
        EXPECT_EQ(camera().QorZELT_RegisterCallback_DeviceRemove([](void*) {}, nullptr),
                  QOR_NOT_OPEN);
        EXPECT_EQ(camera().QorZELT_UnRegisterCallback_DeviceRemove(), QOR_NOT_OPEN);
        // A refused call must leave no registration behind.
        EXPECT_FALSE(cameraPrivate().isCallbackRegistered(QOR_CALLBACK_FRAME));
    };
    refusedWhileClosed("never opened");
    openGigE(1);
    // The second pass means something only if the device really closed, hence ASSERT.
    ASSERT_EQ(camera().QorZELT_Cmd_Close(), QOR_SUCCESS);
    refusedWhileClosed("closed");
}

TEST_F(CallbackRegistrationTest, RegisteringAgainReplacesTheCallbackAndItsUserPointer) {
    openGigE(1);
    CallbackRecorder first;
    CallbackRecorder second;
    // Both recorders take the same kind with no unregistering in between, so the second
    // registration has to overwrite the first.
    first.registerKinds(camera(), {QOR_CALLBACK_FRAME});
    second.registerKinds(camera(), {QOR_CALLBACK_FRAME});
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliverTaken(second, 2);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    EXPECT_EQ(first.count(QOR_CALLBACK_FRAME), 0u);
    // The function alone is not enough: a stale user pointer would still lead to the first
    // recorder.
    for (const CallbackEvent& e : second.events()) EXPECT_EQ(e.user, &second);

    // Registrations outlast Stop and Start; an unregistered kind fires no more.
    ASSERT_EQ(camera().QorZELT_UnRegisterCallback(QOR_CALLBACK_FRAME), QOR_SUCCESS);
    // END is registered only now, so of the two runs only the second can report it.
    second.registerKinds(camera(), {QOR_CALLBACK_END});
    ASSERT_EQ(camera().QorZELT_Cmd_Start(), QOR_SUCCESS);
    deliver(2);
    ASSERT_EQ(camera().QorZELT_Cmd_Stop(), QOR_SUCCESS);
    // The counts run over both runs: the two FRAME events come from the first run and none from
    // the second, while the single END comes from the second Stop.
    EXPECT_EQ(second.count(QOR_CALLBACK_FRAME), 2u);
    EXPECT_EQ(second.count(QOR_CALLBACK_END), 1u);
}

}  // namespace
}  // namespace qorzelt::test
