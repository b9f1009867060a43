// Frames with lost lines saved as images: the time text of their names and the save itself.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "driver/qor_zelt_frame_callbacks.h"
#include "driver/qor_zelt_hw_driver.h"
#include "base/qor_zelt_log.h"

namespace {

// The C library's names, whatever locale the application set.
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The buffer-name length the grabber's save takes.
constexpr std::int32_t kSaveNameLength = 512;

std::filesystem::path lossImageDirectory() {
    return std::filesystem::path("logs") / "LossImages";
}

}  // namespace

std::string GetLossTimeString(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 ||
        local.tm_mon < 0 || local.tm_mon > 11) {
        return {};
    }
    // The calendar text "Thu Nov  7 14:03:05 2024" with blanks and colons as underscores.
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s_%s_%2d_%02d_%02d_%02d_%d",
                                kWeekdays[static_cast<std::size_t>(local.tm_wday)],
                                kMonths[static_cast<std::size_t>(local.tm_mon)], local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    if (n <= 0) return {};
    std::string result(text, static_cast<std::size_t>(n));
    for (char& c : result) {
        if (c == ' ') c = '_';  // the blank that pads a one-digit day
    }
    return result;
}

std::string GetLossTimeString() {
    return GetLossTimeString(std::time(nullptr));
}

namespace qorzelt {

std::string lossImagePath(std::int32_t station, std::uint64_t frame, std::string_view timeText) {
    return (lossImageDirectory() /
            fmt::format("station{}_number{}_lost_{}.png", station, frame, timeText))
        .string();
}

void saveLostImage(const Operator& station, FgHandle board, std::int32_t bufferIndex,
                   std::uint64_t frame) noexcept {
    try {
        const std::filesystem::path directory = lossImageDirectory();
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (error) {
            QOR_OP_ERROR("create directory {} failed: {}", directory.string(), error.message());
            return;
        }
        const std::string path = lossImagePath(station.m_station, frame, GetLossTimeString());
        // The grabber may read the whole name buffer, so it gets one of that length.
        std::array<char, kSaveNameLength> name{};
        path.copy(name.data(), name.size() - 1);
        // Written before the handler returns, so the grabber buffer stays as it is until then.
        (void)FgSaveBuffer(board, bufferIndex, name.data(), kSaveNameLength);
    } catch (...) {
        // The frame is handed over whether or not the image was written.
    }
}

}  // namespace qorzelt
