// The line generator: the rows a station sends, their identifiers and clock stamps, and the
// shortcuts of delivery (pre-built pictures, patched trailers) staying exact.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorzelt_sim/device.h"
#include "qorzelt_sim/frame_line_source.h"
#include "qorzelt_sim/frame_row.h"
#include "qorzelt_sim/lambert_scene.h"
#include "qorzelt_sim/station.h"
#include "support/sim/sim_network_fixture.h"

namespace {

using qorzelt_sim::ContentTag;
using qorzelt_sim::LineSource;
using qorzelt_sim::RowLayout;

using Bytes = std::vector<std::uint8_t>;

// Shared base of the suites below: it builds a device of the default model and takes frames from a
// line source as a delivery would.
class LineSourceTest : public qorzelt::test::SimNetworkTest {
protected:
    qorzelt_sim::Device& device(std::uint32_t firstLineId = 1, std::uint32_t loseLineEvery = 0) {
        qorzelt_sim::DeviceConfig config;
        config.firstLineId = firstLineId;
        config.loseLineEvery = loseLineEvery;
        return addDevice(config);
    }

    // Returns the next rows of the source, continuing where its last fill stopped. The prepare
    // call has to come before the buffer is sized, because the layout may have changed with the
    // station's resolution since the last frame. The check is an EXPECT since a fatal ASSERT
    // cannot be used in a function that returns a value.
    static Bytes frame(LineSource& source, std::size_t rows) {
        EXPECT_TRUE(source.prepare());
        Bytes bytes(rows * source.layout().rowPitch);
        source.fill(bytes.data(), bytes.size());
        return bytes;
    }
};

struct RampCase {
    int dpiIndex;
    int station;
    std::uint32_t pitch;
    std::uint32_t width;
};

class RampTest : public LineSourceTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(RampTest, FirstMiddleAndLastColumnFollowTheRamp) {
    const RampCase c = GetParam();
    qorzelt_sim::Station& station = device().station(c.station);
    ASSERT_TRUE(station.setDpiIndex(c.dpiIndex));
    LineSource source(station);
    const RowLayout layout = qorzelt_sim::rowLayoutOf(station);
    ASSERT_EQ(layout.rowPitch, c.pitch);
    ASSERT_EQ(layout.pictureBytes, c.width);

    const std::size_t rows = 3;
    const Bytes bytes = frame(source, rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* row = bytes.data() + r * c.pitch;
        const std::uint32_t id = qorzelt_sim::rowLineId(row, layout);
        EXPECT_EQ(id, 1 + r);
        for (std::uint32_t column : {0u, c.width / 2, c.width - 1}) {
            EXPECT_EQ(row[column], (column + id + 32u * (c.station - 1)) % 256)
                << "row " << r << " column " << column;
        }
        EXPECT_EQ(row[c.width], 0) << "nothing after the picture but the trailer";
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultModel, RampTest,
                         ::testing::Values(RampCase{0, 1, 7448, 7380}, RampCase{0, 2, 7448, 7380},
                                           RampCase{0, 3, 7448, 3485}, RampCase{1, 1, 14792, 14724},
                                           RampCase{1, 2, 14792, 14724},
                                           RampCase{1, 3, 14792, 6953}),
                         [](const auto& info) {
                             // Suite parameter names must be unique and hold only letters, digits
                             // and underscores, hence names such as dpi0_station1.
                             return "dpi" + std::to_string(info.param.dpiIndex) + "_station" +
                                    std::to_string(info.param.station);
                         });

// Six identifiers are left before 2^32, so the wrap to 0 falls on the third row of the second
// frame. The clock must not notice it: the expected stamp is computed from the 64-bit line count,
// not from the identifier.
TEST_F(LineSourceTest, IdsContinueAcrossFramesAndWrapPast32Bits) {
    qorzelt_sim::Station& station = device(0xFFFFFFFAu).station(1);
    station.setLinePeriodTicks(777);
    LineSource source(station);
    const RowLayout layout = qorzelt_sim::rowLayoutOf(station);

    std::uint32_t expectedId = 0xFFFFFFFAu;
    std::uint64_t firstClock = 0;
    std::uint64_t line = 0;
    for (int f = 0; f < 4; ++f) {
        const Bytes bytes = frame(source, 4);
        for (std::size_t r = 0; r < 4; ++r, ++line, ++expectedId) {
            const std::uint8_t* row = bytes.data() + r * layout.rowPitch;
            ASSERT_EQ(qorzelt_sim::rowLineId(row, layout), expectedId) << "frame " << f << " row " << r;
            // The starting clock is not fixed by the test, so the first row's stamp becomes the
            // base for all later ones.
            if (line == 0) firstClock = qorzelt_sim::rowClock(row, layout);
            EXPECT_EQ(qorzelt_sim::rowClock(row, layout), firstClock + 777 * line);
            EXPECT_EQ(row[0], static_cast<std::uint8_t>(expectedId)) << "the ramp wraps with the id";
        }
    }
    EXPECT_EQ(expectedId, 10u);  // 16 lines from 2^32 - 6
}

// With a loss at every third line, identifiers 3 and 6 are never sent, yet their time passes. The
// third row carries identifier 4 and a clock 300 ticks after the first, and its ramp follows the
// identifier too: column 9 holds 9 + 4 = 13.
TEST_F(LineSourceTest, LoseLineEverySkipsIdentifiersAndTheirTime) {
    qorzelt_sim::Station& station = device(1, 3).station(1);
    station.setLinePeriodTicks(100);
    LineSource source(station);
    const RowLayout layout = qorzelt_sim::rowLayoutOf(station);
    const Bytes bytes = frame(source, 6);

    const std::uint32_t ids[] = {1, 2, 4, 5, 7, 8};
    const std::uint64_t clock0 = qorzelt_sim::rowClock(bytes.data(), layout);
    for (std::size_t r = 0; r < 6; ++r) {
        const std::uint8_t* row = bytes.data() + r * layout.rowPitch;
        EXPECT_EQ(qorzelt_sim::rowLineId(row, layout), ids[r]);
        EXPECT_EQ(qorzelt_sim::rowClock(row, layout), clock0 + 100 * (ids[r] - 1));
        EXPECT_EQ(row[9], static_cast<std::uint8_t>(9 + ids[r]));
    }
}

TEST_F(LineSourceTest, StationsOfADeviceCarryTheSameIdentifiers) {
    qorzelt_sim::Device& d = device(4000);
    LineSource first(d.station(1));
    LineSource third(d.station(3));
    // One layout serves both stations, because at one resolution they share pitch and trailer
    // offsets and differ only in picture width.
    const RowLayout layout = qorzelt_sim::rowLayoutOf(d.station(1));
    for (int f = 0; f < 3; ++f) {
        const Bytes a = frame(first, 5);
        const Bytes b = frame(third, 5);
        for (std::size_t r = 0; r < 5; ++r) {
            EXPECT_EQ(qorzelt_sim::rowLineId(a.data() + r * layout.rowPitch, layout),
                      qorzelt_sim::rowLineId(b.data() + r * layout.rowPitch, layout));
        }
    }
}

// The first frame ends at identifier 52. After the restart the next row is 50 again, but its clock
// must lie beyond that of row 52, so time never runs backwards for a reader.
TEST_F(LineSourceTest, RestartBeginsTheSequenceAgainWhileTheClockRuns) {
    qorzelt_sim::Station& station = device(50).station(2);
    LineSource source(station);
    const RowLayout layout = qorzelt_sim::rowLayoutOf(station);
    const Bytes before = frame(source, 3);
    source.restart();
    const Bytes after = frame(source, 1);
    EXPECT_EQ(qorzelt_sim::rowLineId(after.data(), layout), 50u);
    EXPECT_GT(qorzelt_sim::rowClock(after.data(), layout),
              qorzelt_sim::rowClock(before.data() + 2 * layout.rowPitch, layout));
}

// A buffer refilled with only its trailers patched must equal one written from scratch, for
// heights that keep the ramp phase (multiples of 256) and heights that do not, and with lost
// lines breaking the phase inside a frame.
struct ReuseCase {
    std::size_t rows;
    // 0 loses no line.
    std::uint32_t loseLineEvery;
};

class ReuseTest : public LineSourceTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(ReuseTest, ReusedBuffersMatchFreshlyWrittenFrames) {
    const ReuseCase c = GetParam();
    // Starting at 0xFFFFFF00 puts the 32-bit wrap after 256 lines, so buffers are also reused
    // across it.
    qorzelt_sim::Device& d = device(0xFFFFFF00u, c.loseLineEvery);
    LineSource reused(d.station(2));
    LineSource fresh(d.station(2));
    const std::size_t bytes = c.rows * qorzelt_sim::rowLayoutOf(d.station(2)).rowPitch;

    // Two buffers in turn, as a board's ring does, each keeping its tag.
    Bytes ring[2] = {Bytes(bytes), Bytes(bytes)};
    // A default tag is unknown, which makes the first fill of each buffer write it in full.
    ContentTag tags[2];
    int patched = 0;
    for (int f = 0; f < 6; ++f) {
        const int slot = f % 2;
        const ContentTag before = tags[slot];
        tags[slot] = reused.fill(ring[slot].data(), bytes, tags[slot]);
        // An unchanged, known tag means the buffer already held the right picture and only its
        // trailers had to be patched.
        if (before.known() && before == tags[slot]) ++patched;
        // The 0xEE filling shows up in the comparison if a fresh fill leaves a byte unwritten.
        Bytes expected(bytes, 0xEE);
        fresh.fill(expected.data(), bytes);
        ASSERT_EQ(ring[slot], expected) << "frame " << f;
    }
    // Each buffer is written in full once, so 6 frames leave 4 reuses. With 100 rows a buffer
    // comes back 200 lines later, which is no multiple of 256, so the ramp has shifted and no
    // count is expected.
    if (c.rows % 256 == 0 && c.loseLineEvery == 0) {
        EXPECT_EQ(patched, 4) << "frames 2..5 reuse";
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, ReuseTest,
                         ::testing::Values(ReuseCase{256, 0}, ReuseCase{100, 0}, ReuseCase{512, 0},
                                           ReuseCase{256, 7}),
                         [](const auto& info) {
                             return "rows" + std::to_string(info.param.rows) + "_lose" +
                                    std::to_string(info.param.loseLineEvery);
                         });

TEST_F(LineSourceTest, RowsOfAnotherWidthCutTheSameStream) {
    qorzelt_sim::Station& station = device().station(1);
    const std::uint32_t pitch = qorzelt_sim::rowLayoutOf(station).rowPitch;
    LineSource whole(station);
    LineSource cut(station);

    // Six lines, taken as rows 10 bytes longer than the camera's (three "frames" of two rows).
    const Bytes expected = frame(whole, 6);
    Bytes stream;
    // Each part ends inside a camera row, and the next fill must go on from that byte. The three
    // parts hold 60 bytes more than six camera rows.
    const std::size_t rowBytes = pitch + 10;
    for (int f = 0; f < 3; ++f) {
        Bytes part(2 * rowBytes);
        cut.fill(part.data(), part.size());
        stream.insert(stream.end(), part.begin(), part.end());
    }
    // Fatal, because std::equal reads as many bytes from stream as expected holds.
    ASSERT_GE(stream.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stream.begin()));

    // What the library would read from the second row at the camera's offset is not line 2.
    const RowLayout layout = qorzelt_sim::rowLayoutOf(station);
    EXPECT_NE(qorzelt_sim::rowLineId(stream.data() + rowBytes, layout), 2u);
}

TEST_F(LineSourceTest, FollowsADpiChange) {
    qorzelt_sim::Station& station = device().station(1);
    LineSource source(station);
    frame(source, 1);
    EXPECT_EQ(source.layout().rowPitch, 7448u);
    ASSERT_TRUE(station.setDpiIndex(qorzelt_sim::kDpi600));
    const Bytes bytes = frame(source, 2);
    const RowLayout layout = source.layout();
    EXPECT_EQ(layout.rowPitch, 14792u);
    EXPECT_EQ(qorzelt_sim::rowLineId(bytes.data() + 14792, layout), 3u);
}

// The lambert scene: each line shows its scene row under the light of the selected channel
// whose turn it is, ascending, J lines per scene row.
TEST_F(LineSourceTest, SceneLinesTakeTheSelectedChannelsInTurn) {
    struct Case {
        std::uint32_t mask;
        std::vector<int> channels;  // of lines 1, 2, 3, ...
    };
    const Case cases[] = {
        {0x7, {0, 1, 2, 0, 1, 2}},
        {0x3, {0, 1, 0, 1, 0, 1}},
        {0x6, {1, 2, 1, 2, 1, 2}},
        {0x1, {0, 0, 0, 0, 0, 0}},
    };
    qorzelt_sim::DeviceConfig config;
    config.scene = qorzelt_sim::Scene::Lambert;
    qorzelt_sim::Device& dev = addDevice(config);
    qorzelt_sim::Station& station = dev.station(2);  // columns follow station 1's
    const auto lights = qorzelt_sim::defaultLightDirections();
    for (const Case& c : cases) {
        station.registers().poke(0x01020230, c.mask);
        LineSource source(station);
        const Bytes bytes = frame(source, c.channels.size());
        const RowLayout layout = source.layout();
        // Station 2's column 0 continues the scene at the column after station 1's picture, 7380
        // at 300 dpi.
        const std::int64_t first = qorzelt_sim::rowLayoutOf(dev.station(1)).pictureBytes;
        const auto j = static_cast<std::int64_t>(std::popcount(c.mask));
        for (std::size_t r = 0; r < c.channels.size(); ++r) {
            const std::uint8_t* row = bytes.data() + r * layout.rowPitch;
            // With mask 0x6, j is 2, so the fourth line (r = 3) shows scene row 1 under channel 2.
            const std::int64_t sceneRow = static_cast<std::int64_t>(r) / j;
            const auto& light = lights[static_cast<std::size_t>(c.channels[r])];
            for (std::int64_t x : {std::int64_t{0}, std::int64_t{40}, std::int64_t{1000}}) {
                const auto point = qorzelt_sim::lambertScenePoint(first + x, sceneRow);
                // The expected byte comes from the simulation's own scene functions, so this
                // checks which row, column and light are chosen, not the shading itself.
                ASSERT_EQ(row[x], qorzelt_sim::lambertSample(point, light))
                    << "mask " << c.mask << " line " << r + 1 << " column " << x;
            }
        }
    }
}

}  // namespace
