#pragma once

// The SDK's three named loggers and the macros every log site uses. A site looks its logger up by
// name each time, so a line for a logger that does not exist yet is dropped. Text from outside
// (camera strings, file names, caller arguments) is always a format argument, never the format.

#include <string>

#include <spdlog/spdlog.h>

namespace QorZELT_SDK {

inline constexpr const char* kOperationLog = "Operation Log";
inline constexpr const char* kImageLog = "Image Log";
inline constexpr const char* kLoadLog = "Load";

class QorZELTLogger {
public:
    // Creates "Operation Log" and "Image Log" the first time a camera is constructed; instance
    // is the "HANDLE<n>" name written into their first lines. Never throws.
    static void init(const std::string& instance);
    // Creates "Load" the first time a static entry point needs it. Never throws.
    static void initLoadLogger();
};

}  // namespace QorZELT_SDK

#define QOR_LOG_AT(loggerName, level, ...)                                                     \
    do {                                                                                       \
        if (auto qor_log_target_ = ::spdlog::get(loggerName)) {                                \
            qor_log_target_->log(::spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION},    \
                                 level, __VA_ARGS__);                                          \
        }                                                                                      \
    } while (0)

#define QOR_LOG_INFO(loggerName, ...) QOR_LOG_AT(loggerName, ::spdlog::level::info, __VA_ARGS__)
#define QOR_LOG_WARN(loggerName, ...) QOR_LOG_AT(loggerName, ::spdlog::level::warn, __VA_ARGS__)
#define QOR_LOG_ERROR(loggerName, ...) QOR_LOG_AT(loggerName, ::spdlog::level::err, __VA_ARGS__)

// Shorthands for the loggers of the usual sites.
#define QOR_OP_INFO(...) QOR_LOG_INFO(::QorZELT_SDK::kOperationLog, __VA_ARGS__)
#define QOR_OP_WARN(...) QOR_LOG_WARN(::QorZELT_SDK::kOperationLog, __VA_ARGS__)
#define QOR_OP_ERROR(...) QOR_LOG_ERROR(::QorZELT_SDK::kOperationLog, __VA_ARGS__)
#define QOR_IMG_INFO(...) QOR_LOG_INFO(::QorZELT_SDK::kImageLog, __VA_ARGS__)
#define QOR_IMG_WARN(...) QOR_LOG_WARN(::QorZELT_SDK::kImageLog, __VA_ARGS__)
#define QOR_IMG_ERROR(...) QOR_LOG_ERROR(::QorZELT_SDK::kImageLog, __VA_ARGS__)
#define QOR_LOAD_INFO(...) QOR_LOG_INFO(::QorZELT_SDK::kLoadLog, __VA_ARGS__)
#define QOR_LOAD_WARN(...) QOR_LOG_WARN(::QorZELT_SDK::kLoadLog, __VA_ARGS__)
#define QOR_LOAD_ERROR(...) QOR_LOG_ERROR(::QorZELT_SDK::kLoadLog, __VA_ARGS__)
