// The error report of an acquisition: the stations' lost-line and time-out counts summed, and a
// text naming the stations and the kinds of trouble ("1:FrameLost:;2:TimeOut:FrameLost:"). The
// callback thread asks for it every round, so the text is built in a fixed buffer.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "driver/qor_board.h"
#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_api_guard.h"
#include "interface/qor_zelt_ctrl_private.h"
#include "base/qor_zelt_log.h"

namespace {

// The longest part of one station, "4294967295:TimeOut:FrameLost:", and its separator.
constexpr std::size_t kStationPartBytes = 10 + 1 + 8 + 10 + 1;
// Devices have at most this many stations; the text of more would be cut short, never overrun.
constexpr std::size_t kReportBytes = qorzelt::kMaxDevicePorts * kStationPartBytes + 1;

// Appends to a fixed buffer, counting what would not fit, so an overlong text is noticed.
class ReportText {
public:
    void append(std::string_view text) {
        const std::size_t room = data_.size() - used_;
        const std::size_t n = std::min(room, text.size());
        std::memcpy(data_.data() + used_, text.data(), n);
        used_ += n;
        length_ += text.size();
    }
    void appendNumber(std::int32_t number) {
        const auto digits = fmt::format_int(number);
        append(std::string_view(digits.data(), digits.size()));
    }
    std::size_t length() const { return length_; }
    bool complete() const { return length_ == used_; }
    const char* data() const { return data_.data(); }

private:
    std::array<char, kReportBytes> data_{};
    std::size_t used_ = 0;
    std::size_t length_ = 0;
};

}  // namespace

QOR_Result QorZELTCamera_p::acquireError(std::uint32_t& total, char* text, std::uint64_t size) {
    // Close detaches the stations under the frame mutex.
    std::lock_guard lock(frameMutex);
    if (stations.empty()) return QOR_NOT_OPEN;
    total = 0;
    ReportText report;
    for (const auto& station : stations) {
        const Operator& op = *station;
        if (!op.m_isOpen) {
            QOR_OP_ERROR("AcquireError {} failed:{}.", op.m_station, static_cast<int>(QOR_NOT_OPEN));
            return QOR_NOT_OPEN;
        }
        const std::int32_t lost = op.m_lostCount;
        const std::int32_t timeouts = op.m_timeoutCount;
        total += static_cast<std::uint32_t>(lost) + static_cast<std::uint32_t>(timeouts);
        if (static_cast<std::int64_t>(lost) + timeouts == 0) continue;
        if (report.length() != 0) report.append(";");
        report.appendNumber(op.m_station);
        report.append(":");
        if (timeouts > 0) report.append("TimeOut:");
        if (lost > 0) report.append("FrameLost:");
    }
    if (size < report.length() + 1) return QOR_BUFFER_TOO_SMALL;
    if (text == nullptr) return QOR_INVALID_ARGUMENT;
    // A report longer than its buffer cannot be handed out whole.
    if (!report.complete()) return QOR_BUFFER_TOO_SMALL;
    std::memcpy(text, report.data(), report.length());
    text[report.length()] = '\0';
    return QOR_SUCCESS;
}

QOR_Result QorZELTCamera::QorZELT_AcquireError(std::uint32_t& total, char* text,
                                               std::uint64_t size) {
    return qorzelt::apiBoundary(QOR_FAILED, [&] {
        if (impl == nullptr) return QOR_NOT_OPEN;
        return impl->acquireError(total, text, size);
    });
}
