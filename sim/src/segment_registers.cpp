/*
 * Packs per-segment overlaps and delays into register words, installs them in a station, and
 * builds picture lines from them. Unpacked overlaps become start columns in one scene that runs
 * across the stations, and delays become row shifts. SegmentPicture works out this layout and a
 * base row once, in its constructor. Its write() then reads the height and light registers for
 * each line, picks the light and row that the line shows, and copies each segment from the base
 * row with a brightness term added.
 */
#include "qorzelt_sim/segment_registers.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/dpi_registers.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

// Field 0 goes into the lowest byte, and each field keeps its low seven bits: {1, 2} gives 0x0201.
// Fields after the fourth are dropped.
std::uint32_t segmentWord(const std::vector<int>& fields) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < fields.size() && i < 4; ++i) {
        word |= (static_cast<std::uint32_t>(fields[i]) & 0x7Fu) << (8 * i);
    }
    return word;
}

// The result has kSegmentsPerStation entries, each from 0 to 127, whatever the word holds. Bit 7
// of each byte is ignored.
std::vector<int> segmentFields(std::uint32_t word) {
    std::vector<int> fields;
    for (int i = 0; i < kSegmentsPerStation; ++i) {
        fields.push_back(static_cast<int>((word >> (8 * i)) & 0x7Fu));
    }
    return fields;
}

std::vector<std::int64_t> segmentSceneColumns(const std::vector<SegmentFacts>& facts,
                                              std::int64_t unit) {
    std::vector<std::int64_t> columns;
    for (const SegmentFacts& station : facts) {
        for (const int overlap : segmentFields(station.overlapWord)) {
            // The first segment of the whole row starts at 0 and its own overlap is not used. With
            // unit 100 and overlaps 0, 4, 6 the columns are 0, 96, 190.
            columns.push_back(columns.empty() ? 0 : columns.back() + unit - overlap);
        }
    }
    return columns;
}

std::vector<int> segmentDelays(const std::vector<SegmentFacts>& facts) {
    std::vector<int> delays;
    for (const SegmentFacts& station : facts) {
        for (const int d : segmentFields(station.delayWord)) delays.push_back(d);
    }
    // The first station's invert word decides for the whole row, and the largest delay is taken
    // over the stations together. Delays 3, 5, 0 become 2, 0, 5.
    if (!facts.empty() && facts.front().invertWord != 0 && !delays.empty()) {
        const int largest = std::max(0, *std::max_element(delays.begin(), delays.end()));
        for (int& d : delays) d = largest - d;
    }
    return delays;
}

// Positions count from 1, so the last one with facts equals facts.size().
bool isSegmentedStation(const Station& station) {
    const auto& facts = station.model().segments;
    return station.position() >= 1 && static_cast<std::size_t>(station.position()) <= facts.size();
}

void installSegmentRegisters(Station& station) {
    if (!isSegmentedStation(station)) return;
    const SegmentFacts own =
        station.model().segments[static_cast<std::size_t>(station.position() - 1)];
    RegisterFile& registers = station.registers();
    const std::pair<std::uint32_t, std::uint32_t> words[] = {
        {kSegmentOverlapRegister, own.overlapWord},
        {kSegmentDelayRegister, own.delayWord},
        {kSegmentInvertRegister, own.invertWord}};
    for (const auto& [address, word] : words) {
        registers.poke(address, word);
        // Writing 0 brings back the model's word, while another value is left as written. The
        // lambda copies the word but refers to the register file, so it must not outlive the
        // station.
        registers.setHook(address, sideEffectHook([&registers, word](std::uint32_t at,
                                                                     std::uint32_t value) {
            if (value == 0) registers.poke(at, word);
        }));
    }
    const auto& seeds = station.model().registerSeeds;
    for (std::uint32_t address = kStitchFirstRegister; address <= kStitchLastRegister;
         address += 4) {
        // A stitch register that the model seeds keeps its seed. The unset word only fills the
        // gaps.
        const bool seeded = std::any_of(seeds.begin(), seeds.end(),
                                        [address](const auto& s) { return s.first == address; });
        if (!seeded) registers.poke(address, kStitchUnsetWord);
    }
}

SegmentPicture::SegmentPicture(const Station& station, std::uint32_t pictureBytes)
    : station_(station), pictureBytes_(pictureBytes) {
    const ModelDescription& model = station.model();
    sensors_ = model.sensors > 0 ? model.sensors : kSegmentsPerStation;
    unit_ = static_cast<std::int64_t>(pictureBytes) / sensors_;
    const std::vector<std::int64_t> all = segmentSceneColumns(model.segments, unit_);
    const std::vector<int> delays = segmentDelays(model.segments);
    std::int64_t last = 0;
    for (std::int64_t i = 0; i < sensors_; ++i) {
        // Index of the segment in the row across stations: with 4 sensors, position 2 and i = 1
        // give 5. A station past the last facts gets no columns, and its lines stay zero.
        const auto g = static_cast<std::size_t>((station.position() - 1) * sensors_ + i);
        if (g >= all.size()) break;
        columns_.push_back(all[g]);
        delays_.push_back(delays[g]);
        // The furthest segment end sets the size of base_, so reading unit_ bytes from a start
        // column stays inside it.
        last = std::max(last, all[g] + unit_);
    }
    base_.resize(static_cast<std::size_t>(last));
    for (std::int64_t x = 0; x < last; ++x) base_[x] = segmentSceneByte(x, 0, 0, 0);
}

void SegmentPicture::write(std::uint64_t lineIndex, std::uint8_t* dst) const {
    // Station-local reads of the camera's own state; the register file locks itself.
    auto& registers = const_cast<Station&>(station_).registers();
    // The register holds the height minus one. Adding 1 in 64 bits cannot wrap to 0, so the
    // divisions below have a nonzero divisor.
    const std::uint64_t height = std::uint64_t{registers.peek(kFpgaHeightRegister)} + 1;
    const int lit = std::popcount(registers.peek(kLightMaskRegister) & 0xFu);
    // With two or three lights on, lines alternate between that many images. Other counts,
    // including none, give a single image.
    const std::uint64_t images = (lit == 2 || lit == 3) ? static_cast<std::uint64_t>(lit) : 1;

    const std::uint64_t frame = lineIndex / height;
    const std::uint64_t k = lineIndex % height;
    const std::uint64_t light = k % images;
    const std::uint64_t q = height / images;
    const std::uint64_t e = height % images;
    const auto planeRows = static_cast<std::int64_t>(q + (light < e ? 1 : 0));
    const auto r = static_cast<std::int64_t>(k / images);

    // Clears the bytes that no segment covers, such as the remainder when the width does not
    // divide by the sensor count.
    std::fill(dst, dst + pictureBytes_, std::uint8_t{0});
    if (planeRows <= 0) return;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // The delay wraps within this light's rows: r = 3, delay 6 and 4 rows give row 1.
        const std::int64_t row = (r + delays_[i] % planeRows) % planeRows;
        // segmentSceneByte is the column's byte plus a term of the row, light and frame.
        const std::uint8_t add =
            static_cast<std::uint8_t>(segmentSceneByte(0, row, static_cast<int>(light), frame));
        const std::uint8_t* from = base_.data() + columns_[i];
        std::uint8_t* segment = dst + static_cast<std::int64_t>(i) * unit_;
        for (std::int64_t b = 0; b < unit_; ++b) {
            segment[b] = static_cast<std::uint8_t>(from[b] + add);
        }
    }
}

// Builds the layout and base row anew on each call. For many lines, keep one SegmentPicture and
// call its write().
void writeSegmentPicture(const Station& station, std::uint64_t lineIndex, std::uint8_t* dst,
                         std::uint32_t pictureBytes) {
    SegmentPicture(station, pictureBytes).write(lineIndex, dst);
}

}  // namespace qorzelt_sim
