#ifndef QORZELT_SIM_DEVICE_H
#define QORZELT_SIM_DEVICE_H

// One simulated device: a model string, a serial number and 1..4 stations that share one line
// sequence.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qorzelt_sim/line_sequence.h"
#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network_config.h"
#include "qorzelt_sim/station.h"
#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

class Network;

class Device {
public:
    // Built by Network::addDevice only. gigeBoardIndex: board index of station 1 (GigE).
    Device(Network& network, std::size_t index, DeviceConfig config, ModelDescription model,
           std::uint32_t gigeBoardIndex);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Network& network() { return network_; }
    std::size_t index() const { return index_; }  // position in the network's device list
    const DeviceConfig& config() const { return config_; }
    const std::string& serial() const { return config_.serial; }
    const std::string& modelName() const { return config_.model; }
    const ModelDescription& model() const { return model_; }
    Link link() const { return config_.link; }
    Pattern pattern() const { return config_.pattern; }

    int stationCount() const { return static_cast<int>(stations_.size()); }
    Station& station(int position);  // 1-based; throws std::out_of_range

    LineSequence& lines() { return lines_; }

    // Frames the device has put out (the frame side counts one per frame of all its stations);
    // frameCompleted returns the new count, so the caller can apply frame_lost_every and
    // remove_after_frames.
    std::uint64_t frameCompleted() { return frames_.fetch_add(1) + 1; }
    std::uint64_t framesCompleted() const { return frames_.load(); }

    // Takes the device off the network: it leaves the camera library's enumeration, its register
    // accesses and commands fail, its lines stop, and the network's observers hear of it (on the
    // calling thread). Only the first call has an effect.
    void remove();
    bool removed() const { return removed_.load(); }

private:
    Network& network_;
    const std::size_t index_;
    const DeviceConfig config_;
    const ModelDescription model_;
    LineSequence lines_;
    std::vector<std::unique_ptr<Station>> stations_;
    std::atomic<std::uint64_t> frames_{0};
    std::atomic<bool> removed_{false};
};

}  // namespace qorzelt_sim

#endif
