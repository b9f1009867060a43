#ifndef QORZELT_SIM_STATION_H
#define QORZELT_SIM_STATION_H

// One simulated station (camera port) of a device: identity, register file, DPI state, the
// line-output state that gates line delivery, frame counters and open-resource accounting.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "qorzelt_sim/model.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/types.h"

namespace qorzelt_sim {

class Device;

// Runs when a command reaches the station; returns false to make the command fail. Called with
// no simulation lock held.
using CommandHook = std::function<bool(Station& station, std::string_view command)>;

class Station {
public:
    // Built by Device only.
    Station(Device& device, int position, std::uint32_t boardIndex, std::int32_t boardType,
            std::string serialPort);
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Identity.
    Device& device() { return device_; }
    const Device& device() const { return device_; }
    int position() const { return position_; }    // 1..stations of the device
    int portCount() const;                        // stations of the device
    Link link() const;
    const std::string& serial() const;            // the device's serial number
    const ModelDescription& model() const;
    // GigE: the board index of the board record (stable for the life of the network).
    // CameraLink: the board index of FgOpen, with boardType().
    std::uint32_t boardIndex() const { return boardIndex_; }
    std::int32_t boardType() const { return boardType_; }
    // CameraLink: the serial device name the library opens (e.g. "COM7"); empty for GigE.
    const std::string& serialPort() const { return serialPort_; }
    bool removed() const;  // the device, or this station alone, was removed

    // Takes this station alone away, as when its link goes: its register accesses and commands
    // fail, its lines stop, and the network's observers hear of it (stationRemoved, on the
    // calling thread), so the camera library reports "DeviceRemove" for this station only. It
    // stays in the enumeration. Only the first call has an effect.
    void remove();

    // Register access as the stand-ins (and the serial peer) make it: fails on a removed device,
    // then applies the register file's faults and hooks, and journals the access.
    bool readRegister(std::uint32_t address, std::uint32_t& value);
    bool writeRegister(std::uint32_t address, std::uint32_t value);
    // A command ("AcquisitionStart", ...): journalled; runs the command's hook if one is set;
    // fails on a removed device or when the hook refuses.
    bool executeCommand(std::string_view command);
    void setCommandHook(std::string command, CommandHook hook);
    // A frame-grabber call on the station's board, journalled by the stand-in beside the
    // register accesses: its name, its argument and whether it failed.
    void journalBoardCall(std::string_view call, std::uint32_t argument, bool failed);

    RegisterFile& registers() { return registers_; }

    // DPI: the current DPI index and its geometry (the model's default DPI at first).
    int dpiIndex() const { return dpiIndex_.load(); }
    // false (nothing changed) when the model does not offer the DPI.
    bool setDpiIndex(int dpiIndex);
    const DpiGeometry& geometry() const;             // at the current DPI
    std::uint32_t pictureWidth() const;              // this station's image bytes per row, current DPI
    std::uint32_t pictureWidth(int dpiIndex) const;  // 0 when the DPI is not offered

    // Programmed line period in 200 MHz ticks (paces "line-period" delivery).
    std::uint32_t linePeriodTicks() const { return linePeriodTicks_.load(); }
    void setLinePeriodTicks(std::uint32_t ticks) { linePeriodTicks_.store(ticks); }

    // Pulses reaching the IO and encoder inputs: ticks between two pulses (0: none arrive).
    // Lines follow them while acquisition 1 takes its lines from one of those inputs.
    std::uint32_t inputPulseTicks() const { return inputPulseTicks_.load(); }
    void setInputPulseTicks(std::uint32_t ticks);
    // What decides the camera's line output from its registers (installed with the station's
    // behaviours); run again when the pulse rate changes.
    void setLineOutputRule(std::function<void(Station&)> rule);

    // Line output: lines flow only while the board grabs and the camera outputs lines.
    void setBoardGrabbing(bool grabbing);
    void setCameraOutputting(bool outputting);
    bool boardGrabbing() const { return boardGrabbing_.load(); }
    bool cameraOutputting() const { return cameraOutputting_.load(); }
    bool linesFlow() const { return boardGrabbing() && cameraOutputting() && !removed(); }
    // Waits until lines flow or the time-out passes; true when they flow.
    bool waitForLinesFlow(std::chrono::nanoseconds timeout);

    // Frame counters the frame side keeps per station.
    void noteFrameDelivered() { framesDelivered_.fetch_add(1); }
    void noteFrameLost() { framesLost_.fetch_add(1); }
    std::uint64_t framesDelivered() const { return framesDelivered_.load(); }
    std::uint64_t framesLost() const { return framesLost_.load(); }

    // Open-resource accounting: tryOpen is false (nothing changes) when the resource is already
    // open, close is false when it was not open.
    bool tryOpen(Resource resource);
    bool close(Resource resource);
    bool isOpen(Resource resource) const;

private:
    void journal(Operation operation, std::uint32_t address, std::string_view command,
                 std::uint32_t value, bool failed);
    void notifyLineOutput();

    Device& device_;
    const int position_;
    const std::uint32_t boardIndex_;
    const std::int32_t boardType_;
    const std::string serialPort_;
    RegisterFile registers_;

    std::atomic<int> dpiIndex_;
    std::atomic<std::uint32_t> linePeriodTicks_{10000};  // 20 kHz
    std::atomic<std::uint32_t> inputPulseTicks_{10000};  // 20 kHz
    std::atomic<bool> boardGrabbing_{false};
    std::atomic<bool> cameraOutputting_{false};
    std::atomic<bool> removed_{false};  // this station alone (remove())
    std::mutex lineOutputMutex_;  // leaf: only for waitForLinesFlow
    std::condition_variable lineOutputChanged_;

    std::atomic<std::uint64_t> framesDelivered_{0};
    std::atomic<std::uint64_t> framesLost_{0};

    mutable std::mutex mutex_;  // leaf: command hooks and open resources
    std::map<std::string, CommandHook, std::less<>> commandHooks_;
    std::function<void(Station&)> lineOutputRule_;
    bool open_[3] = {false, false, false};
};

}  // namespace qorzelt_sim

#endif
