// The ROI object on a simulated two-station camera: the probe of opening on each way firmware
// treats the window register, the windows written to the stations under the flip, the
// stations' share of the composite image, the enables' agreement, and the fusion image size.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/fpga_roi_multi_ports.h"
#include "interface/private/camera_rig.h"
#include "qorzelt_sim/blend_roi_registers.h"

namespace {

namespace sim = qorzelt_sim;
using qorzelt::test::CameraRig;

// Two stations of the same width.
constexpr char kModel[] = "QOR-ZELT-960-10GM-AA";

// Stations are numbered from 1 here, as in the rig and its journal, while camera.stations counts
// from 0: station 2 is camera.stations[1].
struct Access {
    int station;
    sim::Operation operation;
    std::uint32_t address;
    std::uint32_t value;
    bool operator==(const Access&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Access& a) {
    // The stream is switched back to decimal before the value, which also keeps later output from
    // turning hexadecimal.
    return os << "station " << a.station << ' ' << sim::toString(a.operation) << " 0x" << std::hex
              << a.address << " = " << std::dec << a.value;
}
Access rd(int station, std::uint32_t address, std::uint32_t value) {
    return {station, sim::Operation::Read, address, value};
}
Access wr(int station, std::uint32_t address, std::uint32_t value) {
    return {station, sim::Operation::Write, address, value};
}

class RoiCamera : public ::testing::TestWithParam<CameraRig::Link> {
protected:
    RoiCamera() : rig(GetParam(), kModel, 2), camera(rig.camera()) {
        // Station 1's width stands for both stations, since the model has two of the same width;
        // the composite image is therefore 2 * width columns, and station 2's column 0 is
        // composite column width.
        width = camera.stations[0]->GetDpiParam(Operator::kDpiStationWidth, -1);
    }
    std::vector<Access> accesses() const {
        std::vector<Access> out;
        // Commands are kept in this list and the failed flag is left out, so an empty result means
        // that no journal entry of any kind was made.
        for (const sim::JournalEntry& e : rig.journal()) {
            out.push_back({e.station, e.operation, e.address, e.value});
        }
        return out;
    }
    std::uint32_t peek(int station, std::uint32_t address) {
        return rig.station(station).registers().peek(address);
    }

    // The rig must stay declared before the camera reference: members are initialised in
    // declaration order, and the reference is taken from the rig.
    CameraRig rig;
    QorZELTCamera_p& camera;
    std::int32_t width = 0;
};

// Station 1 always reads 1 and passes at once, so station 2 alone decides the outcome of each
// case.
TEST_P(RoiCamera, InitFindsWhetherEveryStationHasTheRegisters) {
    constexpr std::uint32_t kSelect = sim::kRoiSelectRegister;
    constexpr std::uint32_t kStart = sim::kRoiWindowStartRegister;
    struct Case {
        std::string name;
        sim::RoiProbeBehaviour behaviour;
        std::uint32_t value;  // what station 2's register holds or shows
        bool open;
        // What init is expected to do on station 2, directly after station 1's select write and
        // start read.
        std::vector<Access> station2;
        bool supported;
    };
    // A start of 1 is accepted without a write. A start of 0 is ambiguous, so init writes 1 and
    // reads again: 1 means the register is real and 0 is put back, while 0 means it ignores
    // writes. Another value, such as 5, is refused without a write. A station that is not open
    // still gets the select write, but no read follows.
    const Case cases[] = {
        {"reads 1", sim::RoiProbeBehaviour::Writable, 1, true,
         {wr(2, kSelect, 0), rd(2, kStart, 1)}, true},
        {"0, keeps the probe", sim::RoiProbeBehaviour::Writable, 0, true,
         {wr(2, kSelect, 0), rd(2, kStart, 0), wr(2, kStart, 1), rd(2, kStart, 1),
          wr(2, kStart, 0)},
         true},
        {"0, read-only", sim::RoiProbeBehaviour::ReadOnlyZero, 0, true,
         {wr(2, kSelect, 0), rd(2, kStart, 0), wr(2, kStart, 1), rd(2, kStart, 0)}, false},
        {"fixed at 5", sim::RoiProbeBehaviour::FixedValue, 5, true,
         {wr(2, kSelect, 0), rd(2, kStart, 5)}, false},
        {"not open", sim::RoiProbeBehaviour::Writable, 1, false, {wr(2, kSelect, 0)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh record, otherwise the support flag and windows of the case
        // before would carry over.
        camera.roi = {};
        for (int p = 1; p <= 2; ++p) {
            rig.station(p).registers().poke(sim::kRoiEnableRegister, 1);
            rig.station(p).registers().poke(kStart, p == 1 ? 1 : c.value);
            // A supported case leaves width - 1 in this register, so it is cleared every time.
            // With start 1 and end 0, station 1's window runs backwards, which is what makes init
            // fall back to full windows.
            rig.station(p).registers().poke(sim::kRoiWindowEndRegister, 0);
        }
        sim::setRoiProbeBehaviour(rig.station(2), c.behaviour, c.value);
        camera.stations[1]->m_isOpen = c.open;
        rig.clearJournal();

        fpga_roi_multi_ports::init(camera.roi, camera);

        std::vector<Access> expected = {wr(1, kSelect, 0), rd(1, kStart, 1)};
        expected.insert(expected.end(), c.station2.begin(), c.station2.end());
        const std::vector<Access> all = accesses();
        // Guards the next comparison, which would otherwise step past the end of a shorter list.
        ASSERT_GE(all.size(), expected.size());
        // Only the leading accesses are compared, because init goes on to other registers after
        // the probe.
        EXPECT_EQ(std::vector<Access>(all.begin(), all.begin() + expected.size()), expected);
        EXPECT_EQ(camera.roi.supported, c.supported);
        EXPECT_EQ(camera.roi.enable, c.supported);  // the stations' enable is 1
        // The windows read back form no range: full windows, written back when supported.
        ASSERT_EQ(camera.roi.windows.size(), 2u);
        for (const RoiWindow& w : camera.roi.windows) {
            EXPECT_EQ(w.start, 0);
            EXPECT_EQ(w.end, width - 1);
        }
        EXPECT_EQ(camera.roi.start, 0);
        EXPECT_EQ(camera.roi.end, 2 * width - 1);
        // The end register was set to 0 above, so finding width - 1 in it shows the write-back.
        // The enable is on as well, so the full window also reaches the station's width.
        if (c.supported) {
            EXPECT_EQ(peek(1, sim::kRoiWindowEndRegister), static_cast<std::uint32_t>(width - 1));
            EXPECT_EQ(camera.stations[1]->m_width, width);
        }
        camera.stations[1]->m_isOpen = true;
        sim::setRoiProbeBehaviour(rig.station(2), sim::RoiProbeBehaviour::Writable);
    }
}

TEST_P(RoiCamera, InitKeepsWindowsThatFormARange) {
    for (int p = 1; p <= 2; ++p) rig.station(p).registers().poke(sim::kRoiWindowStartRegister, 1);
    fpga_roi_multi_ports::init(camera.roi, camera);
    // 77 is a marker that none of the windows used here would give, so a later change to the width
    // would show.
    camera.stations[0]->m_width = 77;  // supported, enable off, windows {1, 0}
    ASSERT_TRUE(camera.roi.supported);
    // The window start is also the probe register: a start of 1 reads as supported (and a
    // start above 1 would read as a station without the registers).
    rig.station(1).registers().poke(sim::kRoiWindowStartRegister, 1);
    rig.station(1).registers().poke(sim::kRoiWindowEndRegister, width - 1);
    // A start of 0 sends station 2 through the write of 1 and the restore, so the probe has to put
    // 0 back for this window to survive.
    rig.station(2).registers().poke(sim::kRoiWindowStartRegister, 0);
    rig.station(2).registers().poke(sim::kRoiWindowEndRegister, 49);

    fpga_roi_multi_ports::init(camera.roi, camera);

    EXPECT_TRUE(camera.roi.supported);
    EXPECT_FALSE(camera.roi.enable);
    EXPECT_EQ(camera.roi.start, 1);
    // Station 2's column 49 comes after station 1's width columns, hence width + 49.
    EXPECT_EQ(camera.roi.end, width + 49);
    EXPECT_EQ(peek(1, sim::kRoiWindowStartRegister), 1u);  // not reset
    EXPECT_EQ(camera.stations[0]->m_width, 77);             // not applied while off
}

// The flip changes which station gets which share of the image, but neither the split nor the
// order of the register writes.
TEST_P(RoiCamera, WindowsFollowTheImageUnderTheFlip) {
    camera.roi.supported = true;
    camera.roi.enable = true;
    camera.roi.start = 50;
    camera.roi.end = width + 49;
    camera.flipEnabled = 1;

    fpga_roi_multi_ports::split_roi(camera.roi, camera);
    ASSERT_EQ(camera.roi.windows.size(), 2u);
    EXPECT_EQ(camera.roi.windows[0].start, 50);
    EXPECT_EQ(camera.roi.windows[0].end, width - 1);
    EXPECT_EQ(camera.roi.windows[1].start, 0);
    EXPECT_EQ(camera.roi.windows[1].end, 49);

    rig.clearJournal();
    fpga_roi_multi_ports::write_roi(camera.roi, camera);
    const auto w = static_cast<std::uint32_t>(width);
    // Windows go out in list order, start before end: station 1 gets the first window and station
    // 2 the second, even with the flip on.
    EXPECT_EQ(accesses(), (std::vector{wr(1, 0x1090008, 50), wr(1, 0x109000C, w - 1),
                                       wr(2, 0x1090008, 0), wr(2, 0x109000C, 49)}));

    // The image's first window is the last station's part of the composite image.
    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);
    EXPECT_EQ(camera.stations[1]->m_imageStart, 50);
    // Both ends of a window count: from 50 to width - 1 is width - 50 columns, and from 0 to 49 is
    // 50.
    EXPECT_EQ(camera.stations[1]->m_width, width - 50);
    EXPECT_EQ(camera.stations[0]->m_imageStart, 0);
    EXPECT_EQ(camera.stations[0]->m_width, 50);

    // With the ROI off the list order holds.
    camera.roi.enable = false;
    // The flip is still set here, so it is the ROI enable that decides whether the shares are
    // reversed.
    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);
    EXPECT_EQ(camera.stations[0]->m_imageStart, 50);
    EXPECT_EQ(camera.stations[1]->m_width, 50);
}

// A window of {0, 0} is one column wide, since 0 - 0 + 1 = 1, and must not be taken for an empty
// one.
TEST_P(RoiCamera, ARangeEndingOnColumnZeroKeepsThatColumn) {
    camera.roi.enable = true;
    camera.roi.start = 50;
    camera.roi.end = width;  // station 2's column 0
    fpga_roi_multi_ports::split_roi(camera.roi, camera);
    ASSERT_EQ(camera.roi.windows.size(), 2u);
    EXPECT_EQ(camera.roi.windows[1].start, 0);
    EXPECT_EQ(camera.roi.windows[1].end, 0);

    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);
    EXPECT_EQ(camera.stations[0]->m_width, width - 50);
    EXPECT_EQ(camera.stations[1]->m_width, 1);
    EXPECT_EQ(camera.roi.start, 50);  // the merge test leaves the range as it was
    EXPECT_EQ(camera.roi.end, width);

    // A range ending on station 1's last column leaves station 2 out.
    camera.roi.end = width - 1;
    // The range now stops one column short of station 2, so its width has to be 0, unlike the 1
    // that the {0, 0} window gave.
    fpga_roi_multi_ports::split_roi(camera.roi, camera);
    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);
    EXPECT_EQ(camera.stations[1]->m_width, 0);
    EXPECT_EQ(camera.stations[1]->m_imageStart, 0);
}

TEST_P(RoiCamera, CheckWantsTheStationsToAgreeOnTheEnable) {
    // Gives the record windows that match the two stations, so the enables alone decide the cases
    // below.
    fpga_roi_multi_ports::reset_roi(camera.roi, camera);
    struct Case {
        bool supported;
        std::uint32_t enable1, enable2;
        bool failRead2;
        bool valid;
    };
    // Disagreeing enables or a failed read make the check fail. The last case disagrees too, yet
    // passes, because the enables do not count when the ROI is unsupported.
    for (const Case c : {Case{true, 0, 0, false, true}, Case{true, 1, 1, false, true},
                         Case{true, 1, 0, false, false}, Case{true, 1, 1, true, false},
                         Case{false, 1, 0, false, true}}) {
        SCOPED_TRACE(std::to_string(c.enable1) + "/" + std::to_string(c.enable2));
        camera.roi.supported = c.supported;
        rig.station(1).registers().poke(sim::kRoiEnableRegister, c.enable1);
        rig.station(2).registers().poke(sim::kRoiEnableRegister, c.enable2);
        // The loop never clears this fault, so the failing case has to come after those that need
        // a good read from station 2.
        if (c.failRead2) rig.station(2).registers().failReads(sim::kRoiEnableRegister);
        EXPECT_EQ(fpga_roi_multi_ports::check_windows(camera.roi, camera), c.valid);
    }
}

TEST_P(RoiCamera, FusionGetsTheRangeWidthAndLinesPerLightImage) {
    camera.fusion = std::make_unique<qor_zelt_photometricstereo>();
    camera.fusionEnabled = 1;
    camera.stations[0]->m_param.m_ledTriggerMode = 3;
    // An odd height shows the rounding: two light images share the lines, and 1001 / 2 gives 500
    // with the odd line dropped.
    camera.stations[0]->m_height = 1001;
    camera.roi.enable = true;
    camera.roi.start = 100;
    camera.roi.end = 1099;
    fpga_roi_multi_ports::split_roi(camera.roi, camera);

    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);

    // The range 100 to 1099 holds 1099 - 100 + 1 = 1000 columns.
    EXPECT_EQ(camera.fusion->param.width, 1000);
    EXPECT_EQ(camera.fusion->param.composedWidth, 1000);
    EXPECT_EQ(camera.fusion->param.linesPerImage, 500);
    EXPECT_EQ(camera.fusion->param.imageCount, 3);

    // Fusion switched on without the object (a closed camera's flag): the stations still apply.
    camera.fusion.reset();
    camera.roi.start = 0;
    fpga_roi_multi_ports::split_roi(camera.roi, camera);
    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);
    // From 0 to 1099 is 1100 columns, all on station 1; this relies on the station being at least
    // that wide.
    EXPECT_EQ(camera.stations[0]->m_width, 1100);
}

// One window for two stations is a mismatch. The values are chosen to reveal any use of it:
// applying {10, 20} would give a width of 11 instead of 77, and merging it would move the range
// away from 3 and 4.
TEST_P(RoiCamera, WindowsThatDoNotMatchTheStationsAreNotUsed) {
    camera.roi.supported = true;
    camera.roi.enable = true;
    camera.roi.windows = {{10, 20}};
    camera.roi.start = 3;
    camera.roi.end = 4;
    camera.stations[0]->m_width = 77;
    rig.clearJournal();

    fpga_roi_multi_ports::write_roi(camera.roi, camera);
    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);
    fpga_roi_multi_ports::merge_station_windows(camera.roi, camera);

    EXPECT_FALSE(fpga_roi_multi_ports::check_windows(camera.roi, camera));
    // Checked after check_windows has run, so this also shows that the mismatch is found without
    // reading the stations' enables.
    EXPECT_TRUE(accesses().empty());
    EXPECT_EQ(camera.stations[0]->m_width, 77);
    EXPECT_EQ(camera.roi.start, 3);
    EXPECT_EQ(camera.roi.end, 4);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, RoiCamera,
                         ::testing::Values(CameraRig::Link::GigE, CameraRig::Link::CameraLink),
                         [](const auto& info) { return qorzelt::test::linkName(info.param); });

// The range 5 to 9 deliberately disagrees with the window {1, 2}, so a split or a merge that did
// run would alter one of them.
TEST(RoiWithoutStations, EveryOperationLeavesTheRecord) {
    QorZELTCamera_p camera(nullptr);
    camera.roi.windows = {{1, 2}};
    camera.roi.start = 5;
    camera.roi.end = 9;
    camera.roi.enable = true;
    fpga_roi_multi_ports::init(camera.roi, camera);
    fpga_roi_multi_ports::split_roi(camera.roi, camera);
    fpga_roi_multi_ports::merge_station_windows(camera.roi, camera);
    fpga_roi_multi_ports::write_roi(camera.roi, camera);
    fpga_roi_multi_ports::apply_to_stations(camera.roi, camera);
    // False even though the ROI is unsupported, which passes when the windows match the stations:
    // one window against no stations already fails the check.
    EXPECT_FALSE(fpga_roi_multi_ports::check_windows(camera.roi, camera));
    EXPECT_EQ(camera.roi.windows.size(), 1u);
    EXPECT_EQ(camera.roi.start, 5);
    EXPECT_EQ(camera.roi.end, 9);
    EXPECT_FALSE(camera.roi.supported);
}

}  // namespace
