#pragma once

// The boundary of every exported function: no exception may leave it. apiBoundary runs the body
// and turns an exception into a result (38 for an allocation failure, the caller's fallback
// otherwise) after one error line on "Operation Log" naming the function.

#include <exception>
#include <new>
#include <source_location>

#include "base/qor_zelt_log.h"
#include "qorzelt/qor_result.h"

namespace qorzelt {

template <typename Body>
QOR_Result apiBoundary(QOR_Result fallback, Body&& body,
                       std::source_location where = std::source_location::current()) noexcept {
    const auto report = [&](const char* what) noexcept {
        try {
            if (auto logger = ::spdlog::get(::QorZELT_SDK::kOperationLog)) {
                logger->log(::spdlog::source_loc{where.file_name(), static_cast<int>(where.line()),
                                                 where.function_name()},
                            ::spdlog::level::err, "{} failed: {}", where.function_name(), what);
            }
        } catch (...) {
            // Logging never changes a result.
        }
    };
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return QOR_OUT_OF_MEMORY;
    } catch (const std::exception& error) {
        report(error.what());
    } catch (...) {
        report("unknown exception");
    }
    return fallback;
}

}  // namespace qorzelt
