// The per-DPI lookup of a station: the constant kinds and the edge cases of the index, the
// kinds read from the register map checked against the simulation's own description of every
// catalogue model at every DPI it offers, and the board frame count.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "driver/qor_zelt_hw_driver.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"
#include "qorzelt_sim/catalogue.h"
#include "registers/qor_zelt_register_type.h"
#include "support/log_capture.h"

namespace {

using qorzelt::DeviceTypeCode;
using qorzelt::RegisterManager;
using qorzelt::test::LogCapture;
using qorzelt_sim::DpiGeometry;

// Kinds outside the table, and every kind a caller might try.
constexpr std::int32_t kLastKind = 22;

DeviceTypeCode codeOf(std::string_view model) {
    DeviceTypeCode code = qorzelt::kUnknownDeviceType;
    qorzelt::manager_get_device_type_from_str(code, std::string(model));
    return code;
}

// An Operator as opening leaves it, without a link: number, type, register map and DPI.
class LookupStation {
public:
    LookupStation(DeviceTypeCode type, std::int32_t station, std::int32_t dpiIndex,
                  std::int32_t variant = 1, bool withMap = true)
        : op_(camera_) {
        op_.m_deviceType = type;
        op_.m_station = station;
        op_.m_param.m_dpiIndex = dpiIndex;
        if (withMap) {
            op_.m_registerManager =
                std::make_unique<RegisterManager>(RegisterManager{variant, type});
        }
    }
    Operator& op() { return op_; }

private:
    QorZELTCamera_p camera_{nullptr};
    Operator op_;
};

struct KindCase {
    const char* label;
    DeviceTypeCode type;
    std::int32_t kind;
    std::int32_t dpiIndex;
    std::int32_t want;
};

// The kinds that do not come from the register map, with the device-type rules they follow.
TEST(DpiLookup, ConstantKindsFollowTheDeviceType) {
    const std::vector<KindCase> cases = {
        {"code 300 dpi", 0x11111, Operator::kDpiCode, 0, 1},
        {"code 300 dpi 395", 0x71121, Operator::kDpiCode, 0, 0},
        {"code 600 dpi", 0x11111, Operator::kDpiCode, 1, 0},
        {"code 600 dpi 395", 0x71121, Operator::kDpiCode, 1, 1},
        {"code 1200 dpi", 0x71131, Operator::kDpiCode, 2, 2},
        {"code 900 dpi", 0x1001143, Operator::kDpiCode, 3, 3},
        {"code 1800 dpi", 0x1001143, Operator::kDpiCode, 4, 4},
        {"calibration 300 dpi", 0x11111, Operator::kDpiCalibrationStart, 0, 2},
        {"calibration 900 dpi", 0x11111, Operator::kDpiCalibrationStart, 3, 5},
        {"flag 600 dpi", 0x11111, Operator::kDpiFlag, 1, 1},
        {"flag 1200 dpi", 0x11111, Operator::kDpiFlag, 2, 0},
        {"flag 1200 dpi 395", 0x72131, Operator::kDpiFlag, 2, 1},
        {"flag 1800 dpi", 0x1001143, Operator::kDpiFlag, 4, 0},
        {"limit 300 dpi digit 2", 0x11112, Operator::kDpiLimit, 0, 1232},
        {"limit 300 dpi", 0x11111, Operator::kDpiLimit, 0, 1740},
        {"limit 600 dpi digit 2", 0x21122, Operator::kDpiLimit, 1, 2032},
        {"limit 600 dpi", 0x21121, Operator::kDpiLimit, 1, 2898},
        {"limit 1200 dpi", 0x71111, Operator::kDpiLimit, 2, 0},
        {"main board 1200 dpi", 0x71111, Operator::kDpiViaMainBoard, 2, 1},
        {"FPGA 900 dpi", 0x1001143, Operator::kDpiViaMainBoard, 3, 0},
        {"FPGA 1800 dpi", 0x1001143, Operator::kDpiViaMainBoard, 4, 0},
        {"colour segment 300 dpi", 0x11211, Operator::kDpiColourSegmentWidth, 0, 409},
        {"colour segment 1200 dpi", 0x11211, Operator::kDpiColourSegmentWidth, 2, 817},
        {"colour segment 1800 dpi", 0x11211, Operator::kDpiColourSegmentWidth, 4, 2048},
        {"mono segment 300 dpi series 7", 0x72131, Operator::kDpiMonoSegmentWidth, 0, 217},
        {"mono segment 300 dpi", 0x11111, Operator::kDpiMonoSegmentWidth, 0, 205},
        {"mono segment 600 dpi series 7", 0x71111, Operator::kDpiMonoSegmentWidth, 1, 433},
        {"mono segment 600 dpi", 0x11111, Operator::kDpiMonoSegmentWidth, 1, 409},
        {"mono segment 1200 dpi", 0x11111, Operator::kDpiMonoSegmentWidth, 2, 865},
        {"mono segment 900 dpi", 0x1001143, Operator::kDpiMonoSegmentWidth, 3, 1024},
        {"kind 13", 0x11111, 13, 0, 0},
        {"kind 14", 0x11111, 14, 1, 0},
        {"kind 15", 0x11111, 15, 2, 0},
        {"kind 22", 0x11111, 22, 0, 0},
        {"kind 0", 0x11111, 0, 0, 0},
        {"kind -1", 0x11111, -1, 0, 0},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.label);
        LookupStation s(c.type, 1, 0);
        EXPECT_EQ(s.op().GetDpiParam(c.kind, c.dpiIndex), c.want);
    }
}

// An index outside 0 to 4 gives 0 for every kind; -1 is the station's current index, also for
// the map kinds.
TEST(DpiLookup, IndexMinusOneIsTheCurrentOneAndOthersGiveZero) {
    LookupStation s(codeOf(qorzelt_sim::kDefaultModel), 2, 1);
    Operator& op = s.op();
    for (std::int32_t kind = 0; kind <= kLastKind; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(op.GetDpiParam(kind, 5), 0);
        EXPECT_EQ(op.GetDpiParam(kind, -2), 0);
        EXPECT_EQ(op.GetDpiParam(kind, -1), op.GetDpiParam(kind, 1));
    }
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiCode, -1), 0) << "600 dpi";
    op.m_param.m_dpiIndex = 0;
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiCode, -1), 1) << "300 dpi";
    op.m_param.m_dpiIndex = 9;
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiCode, -1), 0) << "a current index out of range";
}

// The station's number picks its strip; a number outside 1 to 4 has none. Values are the
// default model's at 600 dpi as the simulation describes it.
TEST(DpiLookup, StationNumberSelectsItsStrip) {
    const auto model = qorzelt_sim::findModel(qorzelt_sim::kDefaultModel);
    ASSERT_TRUE(model.has_value());
    const DpiGeometry* g = model->geometry(qorzelt_sim::kDpi600);
    ASSERT_NE(g, nullptr);
    const auto width = [&](int position) {
        return static_cast<std::int32_t>(g->pictureWidths.at(std::size_t(position - 1)));
    };
    const auto area = static_cast<std::int32_t>(g->imageAreaBytes);

    LookupStation second(codeOf(qorzelt_sim::kDefaultModel), 2, 1);
    Operator& op = second.op();
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiStationWidth, 1), width(2));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiNominalOffset, 1), area);
    EXPECT_EQ(op.GetDpiImageWidth(600, -1), width(2));
    EXPECT_EQ(op.GetDpiImageWidth(600, 3), width(3));
    EXPECT_EQ(op.GetDpiImageWidth(700, 1), 0) << "no such DPI";
    EXPECT_EQ(op.GetDpiImageWidth(1, 1), 0) << "an index is no DPI";
    EXPECT_EQ(op.GetDpiImageWidth(600, 0), 0);
    EXPECT_EQ(op.GetDpiImageWidth(600, 5), 0);

    LookupStation fifth(codeOf(qorzelt_sim::kDefaultModel), 5, 1);
    EXPECT_EQ(fifth.op().GetDpiParam(Operator::kDpiStationWidth, 1), 0);
    EXPECT_EQ(fifth.op().GetDpiParam(Operator::kDpiNominalOffset, 1), 4 * area);
    EXPECT_EQ(fifth.op().GetDpiImageWidth(600, -1), 0);
}

// Without a register map the map kinds give 0 and the others still answer.
TEST(DpiLookup, StationWithoutRegisterMapHasOnlyTheConstantKinds) {
    LookupStation s(codeOf(qorzelt_sim::kDefaultModel), 1, 0, 1, /*withMap=*/false);
    for (std::int32_t kind : {1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 21}) {
        EXPECT_EQ(s.op().GetDpiParam(kind, 0), 0) << "kind " << kind;
    }
    EXPECT_EQ(s.op().GetDpiImageWidth(300, 1), 0);
    EXPECT_EQ(s.op().GetDpiParam(Operator::kDpiCode, 0), 1);
    EXPECT_EQ(s.op().GetDpiParam(Operator::kDpiMonoSegmentWidth, 0), 205);
}

// A key the model's map lacks gives 0 with the map's warning; the strip starts are in no map.
TEST(DpiLookup, MissingKeyGivesZeroWithTheMapsWarning) {
    QorZELT_SDK::QorZELTLogger::init("HANDLE1");
    const DeviceTypeCode code = codeOf(qorzelt_sim::kDefaultModel);
    LookupStation s(code, 1, 0);
    LogCapture capture;
    EXPECT_EQ(s.op().GetDpiParam(Operator::kDpiRowPitch, 2), 0) << "the model has no 1200 dpi";
    EXPECT_EQ(s.op().GetDpiParam(Operator::kDpiStationStart, 0), 0);
    EXPECT_EQ(s.op().GetDpiImageStart(300), 0);
    EXPECT_EQ(s.op().GetDpiImageStart(301), 0);

    const auto lines = capture.newLines();
    std::vector<std::string> messages;
    for (const auto& line : lines) messages.push_back(line.message);
    const std::string prefix = "DeviceType=" + std::to_string(code) + ", Addr not found: ";
    EXPECT_EQ(messages, (std::vector<std::string>{prefix + "METADATA_1200DPI_WIDTH",
                                                  prefix + "METADATA_300DPI_IMAGE1_START",
                                                  prefix + "METADATA_300DPI_IMAGE1_START"}));
}

std::int32_t as32(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

// The map kinds of one station at one DPI the simulated model offers, against its rows.
void expectRowsOf(const Operator& op, const DpiGeometry& g, int dpi) {
    const auto& widths = g.pictureWidths;
    std::uint32_t all = 0;
    for (std::uint32_t w : widths) all += w;
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiRowPitch, dpi), as32(g.rowPitch));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiStationWidth, dpi),
              as32(widths.at(std::size_t(op.m_station - 1))));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiWidthAll, dpi), as32(all));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiLineIdOffset, dpi), as32(g.lineIdOffset));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiRtcOffset, dpi), as32(g.clockOffset));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiNominalWidth, dpi), as32(g.imageAreaBytes));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiLastStationWidth, dpi), as32(widths.back()));
    EXPECT_EQ(op.GetDpiParam(Operator::kDpiCode, dpi),
              as32(qorzelt_sim::acceptedDpiCode(g).value_or(99)));
}

// Every catalogue model, every station and every DPI: what the station driver derives from its
// register map is what the simulated camera really sends, and a DPI the camera lacks has no row
// pitch. The two NETWORK_PORTS exceptions of the cross-check are left out (their map describes
// one station of two).
TEST(DpiLookup, MapKindsMatchTheSimulatedRowsOfEveryModel) {
    const std::vector<std::string_view> pinnedPorts = {"QOR-VRD-355-10GM-9L",
                                                       "QOR-VRD-355-10GM-18L"};
    int checked = 0;
    for (const qorzelt_sim::ModelGroup& group : qorzelt_sim::modelGroups()) {
        const std::int32_t variant =
            qorzelt::registerVariantFromDeviceTypeMain(group.deviceTypeMain);
        for (std::string_view model : group.models) {
            if (std::find(pinnedPorts.begin(), pinnedPorts.end(), model) != pinnedPorts.end()) {
                continue;
            }
            const qorzelt_sim::ModelDescription sim = qorzelt_sim::describeModel(group, model);
            for (int position = 1; position <= group.stations(); ++position) {
                LookupStation s(codeOf(model), position, 0, variant);
                for (int dpi = 0; dpi < qorzelt_sim::kDpiCount; ++dpi) {
                    SCOPED_TRACE(std::string(model) + " station " + std::to_string(position) +
                                 " at " + std::to_string(qorzelt_sim::dotsPerInch(dpi)) + " dpi");
                    if (const DpiGeometry* g = sim.geometry(dpi)) {
                        expectRowsOf(s.op(), *g, dpi);
                        ++checked;
                    } else {
                        EXPECT_EQ(s.op().GetDpiParam(Operator::kDpiRowPitch, dpi), 0);
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 100);
}

struct FrameCountCase {
    std::int32_t height;
    std::int32_t pitch;
    std::int32_t want;
};

// As many frames as fit in 4000 MiB, at most 32; an empty frame gives 32, one too large 0.
TEST(DpiLookup, BoardFrameCountFollowsTheFrameSize) {
    const std::vector<FrameCountCase> cases = {
        {1024, 7448, 32},       // 549 fit
        {200000, 30000, 0},     // one frame is 5722 MiB
        {0, 7448, 32},
        {1024, 0, 32},
        {65536, 14792, 4},      // 924.5 MiB a frame
        {65536, 64000, 1},      // 4000 MiB exactly
        {65536, 64001, 0},
        {-1, 7448, 0},          // no frame has a negative size
    };
    for (const FrameCountCase& c : cases) {
        EXPECT_EQ(Operator::boardFrameCountFor(c.height, c.pitch), c.want)
            << c.height << " x " << c.pitch;
    }
}

}  // namespace
