/*
 * Runs register accesses and commands for one camera position and journals each attempt, failed
 * ones included. A removed station, or one whose device is removed, fails them without reaching
 * its registers or hooks. The command hooks, the line output rule and the open flags share mutex_.
 * Hooks and the rule are copied under that lock and called after its release, so they may call
 * back into the station. Grabbing and output changes wake waitForLinesFlow through a separate
 * mutex and condition variable.
 */
#include "qorzelt_sim/station.h"

#include <thread>

#include "qorzelt_sim/device.h"
#include "qorzelt_sim/network.h"
#include "network_observers.h"

namespace qorzelt_sim {

namespace {

// Changes nothing, so the default start and stop commands succeed on a station that is not
// removed.
bool acceptCommand(Station&, std::string_view) {
    return true;
}

std::size_t slot(Resource resource) {
    return static_cast<std::size_t>(resource);
}

}  // namespace

Station::Station(Device& device, int position, std::uint32_t boardIndex, std::int32_t boardType,
                 std::string serialPort)
    : device_(device),
      position_(position),
      boardIndex_(boardIndex),
      boardType_(boardType),
      serialPort_(std::move(serialPort)),
      registers_(device.model().registerSeeds),
      dpiIndex_(device.model().defaultDpiIndex) {
    // The commands every camera understands; later behaviours replace these hooks.
    commandHooks_.emplace("AcquisitionStart", acceptCommand);
    commandHooks_.emplace("AcquisitionStop", acceptCommand);
}

int Station::portCount() const {
    return device_.stationCount();
}

Link Station::link() const {
    return device_.link();
}

const std::string& Station::serial() const {
    return device_.serial();
}

const ModelDescription& Station::model() const {
    return device_.model();
}

bool Station::removed() const {
    return removed_.load() || device_.removed();
}

void Station::remove() {
    // The exchange lets only the first caller go on, so observers are told once even when threads
    // race.
    if (removed_.exchange(true)) return;
    notifyStationRemoved(*this);
}

// Records the calling thread's id, so it must run on the thread that made the access. The command
// text is copied, because the entry may outlive the view.
void Station::journal(Operation operation, std::uint32_t address, std::string_view command,
                      std::uint32_t value, bool failed) {
    JournalEntry e;
    e.device = device_.index();
    e.serial = device_.serial();
    e.station = position_;
    e.link = link();
    e.operation = operation;
    e.address = address;
    e.command = std::string(command);
    e.value = value;
    e.failed = failed;
    e.thread = std::this_thread::get_id();
    device_.network().journal().append(std::move(e));
}

// On failure the caller's value stays untouched and the journal records 0.
bool Station::readRegister(std::uint32_t address, std::uint32_t& value) {
    std::uint32_t read = 0;
    const bool ok = !removed() && registers_.read(address, read);
    journal(Operation::Read, address, {}, ok ? read : 0, !ok);
    if (ok) value = read;
    return ok;
}

// The journal keeps the value that was asked for, even when the write failed.
bool Station::writeRegister(std::uint32_t address, std::uint32_t value) {
    const bool ok = !removed() && registers_.write(address, value);
    journal(Operation::Write, address, {}, value, !ok);
    return ok;
}

bool Station::executeCommand(std::string_view command) {
    CommandHook hook;
    {
        std::lock_guard lock(mutex_);
        // Takes a copy, so another thread can replace the hook while this one runs. An unknown
        // command leaves the hook empty, which fails below.
        if (auto it = commandHooks_.find(command); it != commandHooks_.end()) hook = it->second;
    }
    // An unknown command fails like one the camera refuses.
    const bool ok = !removed() && hook && hook(*this, command);
    journal(Operation::Command, 0, command, 0, !ok);
    return ok;
}

void Station::journalBoardCall(std::string_view call, std::uint32_t argument, bool failed) {
    journal(Operation::BoardCall, 0, call, argument, failed);
}

void Station::setCommandHook(std::string command, CommandHook hook) {
    std::lock_guard lock(mutex_);
    commandHooks_[std::move(command)] = std::move(hook);
}

// An index the model does not offer is refused and the old one stays. geometry() relies on this,
// as it dereferences the lookup without a check.
bool Station::setDpiIndex(int dpiIndex) {
    if (model().geometry(dpiIndex) == nullptr) return false;
    dpiIndex_.store(dpiIndex);
    return true;
}

const DpiGeometry& Station::geometry() const {
    // Validated when the device was built, and setDpiIndex only accepts offered DPIs.
    return *model().geometry(dpiIndex_.load());
}

std::uint32_t Station::pictureWidth() const {
    // Positions count from 1 and the widths from 0. A list too short for this position throws.
    return geometry().pictureWidths.at(static_cast<std::size_t>(position_ - 1));
}

// Gives 0 for a DPI the model does not offer, and leaves the current DPI alone.
std::uint32_t Station::pictureWidth(int dpiIndex) const {
    const DpiGeometry* g = model().geometry(dpiIndex);
    return g == nullptr ? 0 : g->pictureWidths.at(static_cast<std::size_t>(position_ - 1));
}

// The ticks are stored before the rule runs, so the rule sees the new value.
void Station::setInputPulseTicks(std::uint32_t ticks) {
    inputPulseTicks_.store(ticks);
    std::function<void(Station&)> rule;
    {
        std::lock_guard lock(mutex_);
        rule = lineOutputRule_;
    }
    if (rule) rule(*this);  // called without the station's lock, as the hooks are
}

// Installing a rule does not run it; that happens at the next setInputPulseTicks.
void Station::setLineOutputRule(std::function<void(Station&)> rule) {
    std::lock_guard lock(mutex_);
    lineOutputRule_ = std::move(rule);
}

void Station::notifyLineOutput() {
    { std::lock_guard lock(lineOutputMutex_); }  // a waiter between its check and its wait sees it
    lineOutputChanged_.notify_all();
}

void Station::setBoardGrabbing(bool grabbing) {
    // The flag must be stored before the notification, or a woken waiter would check the old state
    // and sleep on.
    boardGrabbing_.store(grabbing);
    notifyLineOutput();
}

void Station::setCameraOutputting(bool outputting) {
    cameraOutputting_.store(outputting);
    notifyLineOutput();
}

// Returns at once if lines already flow. After a timeout the result is the condition's last state.
bool Station::waitForLinesFlow(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(lineOutputMutex_);
    return lineOutputChanged_.wait_for(lock, timeout, [this] { return linesFlow(); });
}

// Test and set happen under one lock, so of two threads opening the same resource just one gets
// true.
bool Station::tryOpen(Resource resource) {
    std::lock_guard lock(mutex_);
    bool& open = open_[slot(resource)];
    if (open) return false;
    open = true;
    return true;
}

// False means that the resource was not open, so a second close changes nothing.
bool Station::close(Resource resource) {
    std::lock_guard lock(mutex_);
    bool& open = open_[slot(resource)];
    if (!open) return false;
    open = false;
    return true;
}

bool Station::isOpen(Resource resource) const {
    std::lock_guard lock(mutex_);
    return open_[slot(resource)];
}

}  // namespace qorzelt_sim
