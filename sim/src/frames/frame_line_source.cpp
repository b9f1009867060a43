/*
 * Produces one station's picture as a continuous run of rows, each made of picture bytes, zero
 * padding and a trailer, and writes them into buffers of any length. fill and skip both begin with
 * prepare, which rebuilds the tape and the scratch row when the row layout has changed. Whole rows
 * then go straight into the buffer, while cut ones pass through stream, which keeps its place in
 * offset_. Each finished row ends in advanceLine, so index, identifier and clock move together.
 */
#include "qorzelt_sim/frame_line_source.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "qorzelt_sim/acquisition_registers.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/flat_pattern.h"
#include "qorzelt_sim/lambert_scene.h"
#include "qorzelt_sim/line_sequence.h"
#include "qorzelt_sim/segment_registers.h"
#include "qorzelt_sim/station.h"

namespace qorzelt_sim {

namespace {

// Every tape ever built gets its own number, so a tag never matches a buffer written by
// another source or an older geometry.
std::uint64_t nextGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1) + 1;
}

}  // namespace

LineSource::LineSource(Station& station)
    : station_(station),
      lines_(station.device().lines()),
      segmented_(isSegmentedStation(station) && station.device().pattern() == Pattern::Ramp) {
    restart();
}

void LineSource::restart() {
    // The clock runs on across a restart: one more step is added before index and identifier go
    // back, so the next row does not reuse an earlier time. A source that has not moved yet is
    // left alone.
    if (index_ != 0 || offset_ != 0) advanceLine(station_.linePeriodTicks());
    index_ = 0;
    id_ = lines_.lineId(0);
    offset_ = 0;
    lineBuilt_ = false;
}

bool LineSource::prepare() {
    const RowLayout now = rowLayoutOf(station_);
    // Generation 0 means nothing is built yet, so the first call builds even if the layout equals
    // the initial one. False means a pitch of zero, from which no row can be made.
    if (generation_ != 0 && now == layout_) return layout_.rowPitch != 0;
    layout_ = now;
    generation_ = nextGeneration();
    Device& device = station_.device();
    scene_ = device.config().scene == Scene::Lambert;
    sceneColumn_ = 0;
    // Positions count from 1. Station 3 behind two stations of 7380 picture bytes starts at scene
    // column 14760, so the scene continues across station borders.
    for (int p = 1; p < station_.position(); ++p) {
        sceneColumn_ += rowLayoutOf(device.station(p)).pictureBytes;
    }
    // The ramp of station s from phase k is tape[k + c] for column c: one memcpy per row.
    tape_.resize(std::size_t{layout_.pictureBytes} + 256);
    // The 256 extra bytes leave room for a phase up to 255: with 4304 picture bytes that row ends
    // at index 4558 of 4560 bytes.
    for (std::size_t i = 0; i < tape_.size(); ++i) tape_[i] = static_cast<std::uint8_t>(i);
    line_.assign(layout_.rowPitch, 0);
    lineBuilt_ = false;
    if (segmented_) segments_.emplace(station_, layout_.pictureBytes);
    // stream subtracts offset_ from the pitch; an offset at the new pitch would give an endless
    // span of zero, and one past it would wrap.
    if (offset_ >= layout_.rowPitch) offset_ = 0;  // a shorter row: the cut line ends here
    return layout_.rowPitch != 0;
}

// Packs the lit channels to the front of lit_ in rising order: mask 0xA gives channels 1 and 3 and
// a count of 2. The count must not stay 0, because writeScene divides by it.
void LineSource::readLights() {
    const std::uint32_t mask = station_.registers().peek(kLightMaskRegister) & 0xFu;
    litCount_ = 0;
    for (int channel = 0; channel < 4; ++channel) {
        if ((mask >> channel) & 1u) lit_[static_cast<std::size_t>(litCount_++)] = channel;
    }
    if (litCount_ == 0) {  // nothing selected: the first channel
        lit_[0] = 0;
        litCount_ = 1;
    }
}

void LineSource::writeScene(std::uint8_t* dst) const {
    // Successive identifiers take the lit channels in turn over one scene row: with two lit,
    // identifiers 1 and 2 both show row 0 and identifier 3 begins row 1.
    const std::uint64_t line = std::uint64_t{id_} - 1u;
    const auto count = static_cast<std::uint64_t>(litCount_);
    const int channel = lit_[static_cast<std::size_t>(line % count)];
    const Vec3& light = station_.device().config().lightDirections[static_cast<std::size_t>(channel)];
    const auto row = static_cast<std::int64_t>(line / count);
    for (std::uint32_t c = 0; c < layout_.pictureBytes; ++c) {
        dst[c] = lambertSample(
            lambertScenePoint(static_cast<std::int64_t>(sceneColumn_ + c), row), light);
    }
}

// Writes a full pitch of bytes, so dst needs that much room. The trailer goes in last, since the
// zeroing would wipe fields behind the picture.
void LineSource::writeLine(std::uint8_t* dst) const {
    if (scene_) {
        writeScene(dst);
        std::memset(dst + layout_.pictureBytes, 0, layout_.rowPitch - layout_.pictureBytes);
        patchTrailer(dst);
        return;
    }
    if (flat_) {
        std::memcpy(dst, flatRow_.data(), layout_.pictureBytes);
    } else if (segmented_) {
        segments_->write(index_, dst);
    } else {
        const std::uint32_t phase = rampByte(0, id_, layout_.station);
        std::memcpy(dst, tape_.data() + phase, layout_.pictureBytes);
    }
    std::memset(dst + layout_.pictureBytes, 0, layout_.rowPitch - layout_.pictureBytes);
    patchTrailer(dst);
}

void LineSource::patchTrailer(std::uint8_t* dst) const {
    if (layout_.hasClock()) storeBigEndian64(dst + layout_.clockOffset, clock_);
    if (layout_.hasLineId()) storeBigEndian32(dst + layout_.lineIdOffset, id_);
}

void LineSource::advanceLine(std::uint32_t periodTicks) {
    // The difference below is taken in 32 bits, so a wrap from 0xFFFFFFFF to 0 still counts as one
    // period.
    const std::uint32_t next = lines_.lineId(index_ + 1);
    // A skipped identifier is a line the camera took but that never arrived: time passed.
    clock_ += std::uint64_t{static_cast<std::uint32_t>(next - id_)} * periodTicks;
    id_ = next;
    ++index_;
    offset_ = 0;
    lineBuilt_ = false;
}

// held describes what dst already contains, and its picture bytes must be unchanged since that tag
// was returned. An empty result means the content cannot be reused.
ContentTag LineSource::fill(std::uint8_t* dst, std::size_t bytes, ContentTag held) {
    if (!prepare()) {
        std::memset(dst, 0, bytes);
        return {};
    }
    if (scene_) readLights();
    // The flat picture follows the registers as they stand when the frame is made, so no
    // buffer ever holds it already.
    flat_ = station_.device().pattern() == Pattern::Flat;
    if (flat_) {
        flatPictureRow(station_, layout_.pictureBytes, flatRow_);
        // The scratch row may hold older register values, so the rest of a cut row is built anew.
        lineBuilt_ = false;
        held = {};
    }
    const std::uint32_t pitch = layout_.rowPitch;
    const std::uint32_t period = station_.linePeriodTicks();
    if (offset_ != 0 || bytes % pitch != 0 || bytes == 0) {
        stream(dst, bytes);
        return {};
    }
    // Whole lines into whole rows.
    const std::uint64_t rows = bytes / pitch;
    const std::uint32_t lastId = lines_.lineId(index_ + rows - 1);
    // A segmented picture follows the row within its frame, never the identifier alone.
    const bool consecutive =
        !segmented_ && static_cast<std::uint32_t>(lastId - id_) == rows - 1;
    // Just the low byte of the identifier enters the tag, so fills of equal length starting at
    // identifiers 1 and 257 match and need new trailers only.
    const ContentTag tag =
        consecutive && !scene_ && !flat_
            ? ContentTag{generation_, static_cast<std::uint32_t>(id_ & 0xFFu), rows}
            : ContentTag{};
    const bool pictureHeld = tag.known() && tag == held;
    for (std::uint64_t r = 0; r < rows; ++r, dst += pitch) {
        if (pictureHeld) {
            patchTrailer(dst);
        } else {
            writeLine(dst);
        }
        advanceLine(period);
    }
    return tag;
}

void LineSource::skip(std::size_t bytes) {
    if (!prepare()) return;
    stream(nullptr, bytes);
}

void LineSource::stream(std::uint8_t* dst, std::size_t bytes) {
    const std::uint32_t pitch = layout_.rowPitch;
    const std::uint32_t period = station_.linePeriodTicks();
    while (bytes > 0) {
        // A span stops at the row end: with pitch 100, offset 60 and 150 bytes wanted, the spans
        // are 40, 100 and 10.
        const std::size_t span = std::min<std::size_t>(bytes, pitch - offset_);
        if (dst != nullptr) {
            if (offset_ == 0 && span == pitch) {
                writeLine(dst);
            } else {
                // A cut row is built once and copied out in pieces, even when skip has passed over
                // its beginning.
                if (!lineBuilt_) {
                    writeLine(line_.data());
                    lineBuilt_ = true;
                }
                std::memcpy(dst, line_.data() + offset_, span);
            }
            dst += span;
        }
        bytes -= span;
        offset_ += static_cast<std::uint32_t>(span);
        if (offset_ == pitch) advanceLine(period);
    }
}

}  // namespace qorzelt_sim
