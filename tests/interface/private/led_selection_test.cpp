// The LED channel selection: which masks each mode takes and what they store, and taking the
// selection from the camera when it is opened (the first station's light mask, read or not,
// then every station's LED timing reprogrammed).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/private/camera_rig.h"
#include "interface/qor_zelt_led_selection.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::CameraRig;

// The baseline for the comparisons below. Tests that expect an unchanged selection compare with a
// new one built here.
LedSelection defaults() {
    LedSelection selection;
    selection.reset();
    selection.setDefaults();
    return selection;
}

// Copies the span into a vector, which can be compared with a literal list and does not depend on
// the selection's storage afterwards.
std::vector<std::int32_t> lights(const LedSelection& selection, std::int32_t mode) {
    const auto span = selection.lightsOf(mode);
    return {span.begin(), span.end()};
}

// The list lengths are the channel counts of the modes: one for mode 4, two for modes 1 and 3,
// three for mode 7. select() needs them to judge a mask, so reset() may zero the entries but not
// shrink the lists.
TEST(LedSelection, ResetClearsEveryEntryAndKeepsTheSizes) {
    LedSelection selection = defaults();
    selection.reset();
    EXPECT_EQ(lights(selection, 4), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(lights(selection, 1), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(lights(selection, 3), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(lights(selection, 7), (std::vector<std::int32_t>{0, 0, 0}));
    for (const std::int32_t mode : {1, 3, 4, 7}) EXPECT_EQ(selection.maskOf(mode), 0) << mode;
}

struct SelectCase {
    std::int32_t mode;
    std::int32_t mask;
    std::int32_t result;
    std::vector<std::int32_t> lights;  // of the mode afterwards (selected cases)
};

TEST(LedSelection, StoresMasksThatFitTheModeAndRefusesTheRest) {
    // Bits 0 to 3 are the channels, and their number must equal the mode's channel count. Mask 5
    // is binary 0101, so mode 3 stores channels 0 and 2. Mask 0x1E is 1 1110: bit 4 is ignored,
    // channels 1, 2 and 3 remain, and mode 7 accepts it but keeps 0x1E as its mask.
    const SelectCase cases[] = {
        {2, 3, -1, {}},             // no such mode
        {-1, 3, -1, {}},
        {4, 8, 1, {3}},
        {4, 3, -1, {}},             // two channels for a one-channel mode
        {4, 0, -1, {}},
        {3, 5, 1, {0, 2}},
        {3, 7, -1, {}},
        {1, 0xA, 1, {1, 3}},
        {1, 0x12, -1, {}},          // bit 4 is no channel: one channel left
        {7, 0x1E, 1, {1, 2, 3}},    // bits above 3 are dropped from the channels only
        {7, 0xF, -1, {}},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " mask " + std::to_string(c.mask));
        LedSelection selection = defaults();
        EXPECT_EQ(selection.select(c.mode, c.mask), c.result);

        // For a refused mask this stays at the defaults, so the comparison at the end shows that a
        // refusal changes nothing.
        LedSelection expected = defaults();
        if (c.result == LedSelection::kSelected) {
            EXPECT_EQ(lights(selection, c.mode), c.lights);
            EXPECT_EQ(selection.maskOf(c.mode), c.mask) << "the whole argument is the mask";
            // Everything of the other modes stays.
            expected.select(c.mode, c.mask);
        }
        EXPECT_EQ(selection, expected);
    }
}

// The strobe pulse that ends every station's LED timing program.
constexpr std::uint32_t kStrobeRegister = 0x010201BC;

// Counts only the write of 0, so a station is listed once for each program run. The result {1, 2}
// therefore means both stations were programmed, once each and in that order.
std::vector<int> stationsStrobed(const CameraRig& rig) {
    std::vector<int> stations;
    for (const sim::JournalEntry& e : rig.journal()) {
        if (e.operation == sim::Operation::Write && e.address == kStrobeRegister && e.value == 0) {
            stations.push_back(e.station);
        }
    }
    return stations;
}

class ApplyFromDevice : public ::testing::TestWithParam<CameraRig::Link> {
protected:
    // The reference below points into this rig, so the rig must be declared, and thereby
    // constructed, first.
    CameraRig rig{GetParam(), "QOR-ZELT-960-10GM-AA", 2};
    LedSelection& selection = rig.camera().ledSelection;
};

TEST_P(ApplyFromDevice, TakesTheFirstStationsMaskForItsModeAndReprogramsEveryStation) {
    rig.camera().stations[0]->m_param.m_ledTriggerMode = 3;
    rig.camera().stations[1]->m_param.m_ledTriggerMode = 7;  // not looked at
    rig.station(1).registers().poke(LedSelection::kMaskRegister, 5);
    // 0xE would be a valid mask for mode 7 and select channels 1, 2 and 3. If station 2 were used
    // by mistake, the mode 7 check below would no longer find 0, 1 and 2.
    rig.station(2).registers().poke(LedSelection::kMaskRegister, 0xE);

    selection.applyFromDevice(rig.camera());

    EXPECT_EQ(lights(selection, 3), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(selection.maskOf(3), 5);
    EXPECT_EQ(lights(selection, 7), (std::vector<std::int32_t>{0, 1, 2}));
    const std::vector<sim::JournalEntry> journal = rig.journal();
    // Fatal, because front() on an empty journal is undefined.
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front().station, 1);
    EXPECT_EQ(journal.front().address, LedSelection::kMaskRegister);
    EXPECT_EQ(journal.front().operation, sim::Operation::Read);
    EXPECT_EQ(stationsStrobed(rig), (std::vector<int>{1, 2}));
}

TEST_P(ApplyFromDevice, FailedReadKeepsTheSelectionAndStillReprograms) {
    rig.camera().stations[0]->m_param.m_ledTriggerMode = 3;
    // 5 fits mode 3 and would be accepted, so only the failing read can be the reason the
    // selection stays.
    rig.station(1).registers().poke(LedSelection::kMaskRegister, 5);
    rig.station(1).registers().failReads(LedSelection::kMaskRegister);

    selection.applyFromDevice(rig.camera());

    EXPECT_EQ(selection, defaults());
    EXPECT_EQ(stationsStrobed(rig), (std::vector<int>{1, 2}));
}

// The read succeeds here, but mask 3 names two channels and mode 4 takes one, so select() refuses
// it. Reprogramming must not depend on that result: both stations are still strobed.
TEST_P(ApplyFromDevice, MaskThatDoesNotFitTheModeKeepsTheSelection) {
    rig.camera().stations[0]->m_param.m_ledTriggerMode = 4;
    rig.station(1).registers().poke(LedSelection::kMaskRegister, 3);

    selection.applyFromDevice(rig.camera());

    EXPECT_EQ(selection, defaults());
    EXPECT_EQ(stationsStrobed(rig), (std::vector<int>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(BothLinks, ApplyFromDevice,
                         ::testing::Values(CameraRig::Link::GigE, CameraRig::Link::CameraLink),
                         [](const auto& info) { return qorzelt::test::linkName(info.param); });

// With an empty station list there is no first station to give a mode or a mask, so the call has
// to return before it touches either. The comparison with a copy covers all modes, not just the
// one selected.
TEST(ApplyFromDeviceWithoutStations, ChangesNothing) {
    QorZELTCamera_p camera(nullptr);
    camera.ledSelection.select(4, 8);
    const LedSelection before = camera.ledSelection;
    camera.ledSelection.applyFromDevice(camera);
    EXPECT_EQ(camera.ledSelection, before);
}

}  // namespace
