#include "base/qor_zelt_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/rotating_file_sink.h>

namespace QorZELT_SDK {
namespace {

constexpr std::size_t kMaxFileBytes = 0x1400000;  // 20 MiB
constexpr std::size_t kKeptFiles = 7;
constexpr const char* kOperationFile = "logs/CIS Operation Log.txt";
constexpr const char* kImageFile = "logs/CIS Image Log.txt";
constexpr const char* kLinePattern = "[%Y-%m-%d %H:%M:%S.%e] [t %t] [%l] [%s:%#] %v";

using RotatingSink = spdlog::sinks::rotating_file_sink_mt;

// The logger unit's process-wide state. "Operation Log" and "Load" write one file, so they share
// one sink: two sinks would each count the file's size and rotate it apart, losing lines.
struct LoggerUnit {
    std::mutex mutex;  // makes test-and-create one step for callers on several threads
    std::shared_ptr<RotatingSink> operationSink;
    std::shared_ptr<spdlog::logger> operation;
    std::shared_ptr<spdlog::logger> image;
    std::shared_ptr<spdlog::logger> load;
};

LoggerUnit& unit() {
    static LoggerUnit instance;
    return instance;
}

// Opens (and creates, with its folder) a rotating file; the pattern is set on the sink once, here,
// so nothing ever changes the format of a sink another logger may be writing through.
std::shared_ptr<RotatingSink> makeSink(const char* path) {
    auto sink = std::make_shared<RotatingSink>(path, kMaxFileBytes, kKeptFiles, false);
    sink->set_pattern(kLinePattern);
    return sink;
}

std::shared_ptr<RotatingSink> operationSink(LoggerUnit& state) {
    if (!state.operationSink) state.operationSink = makeSink(kOperationFile);
    return state.operationSink;
}

std::shared_ptr<spdlog::logger> makeLogger(const char* name, std::shared_ptr<RotatingSink> sink) {
    auto logger = std::make_shared<spdlog::logger>(name, std::move(sink));
    logger->flush_on(spdlog::level::warn);
    return logger;
}

// Local date and time with milliseconds, as the line prefix shows it.
std::string formatStamp(spdlog::log_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds);
    const std::tm local = spdlog::details::os::localtime(static_cast<std::time_t>(seconds.count()));
    return fmt::format("{:%Y-%m-%d %H:%M:%S}.{:03}", local, millis.count());
}

// The first line of a run: the usual prefix, then the instance name and the same moment once more.
// Written before the logger is registered, so no other site can get a line in ahead of it.
void writeFirstLine(spdlog::logger& logger, const std::string& instance) {
    const auto now = spdlog::log_clock::now();
    const std::string message = fmt::format("The {} was loaded in {}", instance, formatStamp(now));
    logger.log(now, spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, spdlog::level::info,
               message);
}

void reportFailure(const char* name, const char* what) noexcept {
    std::fprintf(stderr, "QorZELT SDK: cannot create the log \"%s\": %s\n", name, what);
}

// Creates one logger; on failure writes one line to standard error and returns null.
template <typename Create>
std::shared_ptr<spdlog::logger> createOrReport(const char* name, Create&& create) noexcept {
    try {
        return create();
    } catch (const std::exception& error) {
        reportFailure(name, error.what());
    } catch (...) {
        reportFailure(name, "unknown error");
    }
    return nullptr;
}

void restartPeriodicFlush() noexcept {
    try {
        spdlog::flush_every(std::chrono::seconds(1));
    } catch (...) {
        // The warning-level flush still works; info lines then reach the file at the next flush.
    }
}

}  // namespace

void QorZELTLogger::init(const std::string& instance) {
    LoggerUnit& state = unit();
    std::lock_guard guard(state.mutex);
    if (state.operation) return;

    state.operation = createOrReport(kOperationLog, [&] {
        auto logger = makeLogger(kOperationLog, operationSink(state));
        writeFirstLine(*logger, instance);
        spdlog::register_logger(logger);
        return logger;
    });
    if (!state.operation) return;  // tried again by the next construction

    // A failure from here on is not repeated: "Operation Log" exists, so later calls return early.
    state.image = createOrReport(kImageLog, [&] {
        auto logger = makeLogger(kImageLog, makeSink(kImageFile));
        writeFirstLine(*logger, instance);
        spdlog::register_logger(logger);
        return logger;
    });
    restartPeriodicFlush();
}

void QorZELTLogger::initLoadLogger() {
    LoggerUnit& state = unit();
    std::lock_guard guard(state.mutex);
    if (state.load) return;

    state.load = createOrReport(kLoadLog, [&] {
        auto logger = makeLogger(kLoadLog, operationSink(state));
        spdlog::register_logger(logger);
        return logger;
    });
    if (state.load) restartPeriodicFlush();
}

}  // namespace QorZELT_SDK
