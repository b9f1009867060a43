#pragma once

// A simulated device of 1 to 4 stations (or a segmented one of 1 or 2), opened through the camera class and fed in step mode
// with pre-built frames ("fast" delivery, a height that is a multiple of 256: the simulation
// then only patches the row trailers), so the benchmarks measure the library's frame path and
// not the generator.
//
// The stations are reached through the handler probes (frame_path_probe.h): a first start and
// stop registers the handlers, whose context is each station's Operator. While stopped, the rig
// sets what the frame path depends on: the frame height, the metadata state (whole rows or
// picture bytes only) and the interleave (LED trigger mode 7 with multi-trigger: rows dealt
// into three images), as the cached station state that the handlers and the acquisition read.
//
// Also the baselines' work: copies of the same bytes into the library's own ring of slots,
// which stays allocated while acquisition is stopped.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qorzelt/qorzelt.h>

#include "frame_path_probe.h"

class Operator;
class QorZELTCamera_p;

namespace qorzelt_sim {
class Device;
}

namespace qorzelt_bench {

inline constexpr std::uint32_t kFrameHeight = 256;

class FramePathRig {
public:
    // Builds the network, opens the device, starts and stops once. error() is empty on success.
    // segmented: a segmented 1800-dpi model (segment handler, sensor stitch) of 1 or 2 stations.
    explicit FramePathRig(int stations, bool segmented = false);
    ~FramePathRig();
    FramePathRig(const FramePathRig&) = delete;
    FramePathRig& operator=(const FramePathRig&) = delete;

    const std::string& error() const { return error_; }
    int stationCount() const { return stationCount_; }
    bool segmented() const { return segmented_; }

    // While stopped: height kFrameHeight, the metadata state and the interleave on every
    // station, and whether the wake-ups go through the probes' relay (relayWakeUps in
    // frame_path_probe.h). false (and error()) on a refused setting.
    bool configure(bool metadata, bool interleave, bool relayWakeUps = false);
    bool start();
    bool stop();
    bool started() const { return started_; }

    // Puts `frames` frames on every station's board and returns once their handlers returned.
    // false unless every station handled every frame.
    bool deliver(std::uint32_t frames);

    QorZELTCamera& camera() { return *camera_; }
    QorZELTCamera_p& cameraPrivate() { return *private_; }
    const std::vector<Operator*>& stations() const { return stations_; }
    const std::vector<HandlerProbe*>& probes() const { return probes_; }

    // Handler calls and time of all probes since resetProbes().
    std::uint64_t handlerCalls() const;
    std::int64_t handlerNs() const;

    // The baselines, while stopped: `frames` frames of every station copied row by row as the
    // handlers place them (the same bytes into the same slots, cycling the ring), and `frames`
    // whole composite images copied into the slots. Each returns the bytes of one frame of all
    // stations (0 when the ring is not there).
    std::int64_t copyStationFrames(std::uint32_t frames);
    std::int64_t copyComposites(std::uint32_t frames);
    // The station copies of copyStationFrames, each station's on a thread of its own at the
    // same time (what the machine does in parallel, as the grabbers' threads would); the same
    // return.
    std::int64_t copyStationFramesInParallel(std::uint32_t frames);
    // Bytes of one composite image: the first station's height x the composite stride.
    std::int64_t compositeBytes() const;

private:
    // Frames first to first + frames - 1 of station s copied row by row into their slots; the
    // bytes of one.
    std::int64_t copyStationRows(std::size_t s, std::uint32_t first, std::uint32_t frames);
    bool fail(std::string message);
    bool ringPresent() const;

    std::string error_;
    int stationCount_ = 0;
    bool segmented_ = false;
    bool managerUp_ = false;
    bool opened_ = false;
    bool started_ = false;
    qorzelt_sim::Device* device_ = nullptr;
    std::unique_ptr<QorZELTCamera> camera_;
    QorZELTCamera_p* private_ = nullptr;
    std::vector<Operator*> stations_;
    std::vector<HandlerProbe*> probes_;
    std::vector<std::int32_t> originalLedModes_;
    // Where the stations' own notify goes while the wake-ups are relayed: nobody waits on it.
    std::condition_variable unobservedReady_;
    // Per station: one grabbed frame's bytes (height x row pitch), the baselines' source.
    std::vector<std::vector<std::uint8_t>> sources_;
    std::vector<std::uint8_t> compositeSource_;
};

}  // namespace qorzelt_bench
