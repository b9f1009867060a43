#pragma once

// The shapes every parameter method of the camera follows, written once so that their checks, log
// lines and stop rules cannot drift apart between families:
//
//   setEveryStation            one value for every station, stopping at the first failure
//   setEveryStationUnless      the same with a refusal checked between the info line and the loop
//   setEveryStationSilently    the same without the info line (raw register writes)
//   readFirstStation           a getter served by the first station
//   readCodeOfFirstStation     the same for a camera code the station reads as a number
//   onNumberedStation          a getter or setter that names its station (1-based)
//   readRegisterOfFirstStation a getter that reads a register of the first station itself
//   keepFirstFailure           the result of a loop that visits every station past a failure
//
// Getters take their output pointers last: a null one gives 10 after the check for stations,
// before any station is asked, so no getter can write through a null pointer.
//
// They are generic over the station type and its list (any range of pointers to stations, such
// as the private camera object's station list). A station has `m_station` (its number, shown in
// log lines); the self-reading getter also uses `m_isOpen`, `ReadRegister(address, value&,
// timeoutMs)` and a free function `linkHandlePresent(station)` found beside the station type,
// which tells whether the station holds the handle its link kind needs.
//
// Log literals are checked at compile time against the arguments they format, and each line
// carries the source location of the API method that called the helper, not of this header.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <source_location>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "base/qor_zelt_log.h"
#include "qorzelt/qor_result.h"

namespace qorzelt::shapes {

// A format literal for the given argument types, with the location of the call it was written in.
template <typename... Args>
class SiteLiteral {
public:
    template <typename Text>
    consteval SiteLiteral(const Text& text,  // NOLINT(google-explicit-constructor): a literal
                          std::source_location where = std::source_location::current())
        : text_(checked(text)), where_(where) {}

    std::string_view text() const { return text_; }
    ::spdlog::source_loc location() const {
        return {where_.file_name(), static_cast<int>(where_.line()), where_.function_name()};
    }

private:
    // Fails to compile when the literal does not fit the argument types.
    template <typename Text>
    static consteval std::string_view checked(const Text& text) {
        [[maybe_unused]] const fmt::format_string<Args...> check(text);
        return std::string_view(text);
    }

    std::string_view text_;
    std::source_location where_;
};

// The info literal of a setter: the operation's name and one placeholder per caller argument,
// e.g. "Set_Acq_IO_Mode:{}".
template <typename... Args>
using InfoLiteral = std::type_identity_t<SiteLiteral<const Args&...>>;
// The error literal of a setter: station number, the caller's arguments, the result, e.g.
// "Station:{}, Set_Acq_IO_Mode({}) error, ret:{}".
template <typename... Args>
using StationErrorLiteral = std::type_identity_t<SiteLiteral<int, const Args&..., int>>;

// The conversion of a setter whose station operation takes the caller's value unchanged: one
// argument is passed on as it is, several as a tuple.
struct AsGiven {
    template <typename Arg>
    Arg operator()(const Arg& arg) const {
        return arg;
    }
    template <typename... Ts>
        requires(sizeof...(Ts) != 1)
    std::tuple<Ts...> operator()(const Ts&... args) const {
        return {args...};
    }
};
inline constexpr AsGiven asGiven{};

namespace detail {

template <typename Result>
QOR_Result toResult(Result result) {
    return static_cast<QOR_Result>(static_cast<int>(result));
}

template <typename Literal, typename... Values>
void logOperation(::spdlog::level::level_enum level, const Literal& literal,
                  const Values&... values) {
    if (auto logger = ::spdlog::get(::QorZELT_SDK::kOperationLog)) {
        logger->log(literal.location(), level, fmt::runtime(literal.text()), values...);
    }
}

template <typename Stations>
auto& stationAt(const Stations& stations, std::size_t index) {
    return **std::next(std::ranges::begin(stations), static_cast<std::ptrdiff_t>(index));
}

// The loop of every setter shape: operation(station, converted) on every station in list order;
// the first non-zero result is logged with the error literal (station number, the caller's
// arguments, the result) and returned.
template <typename Stations, typename Converted, typename Operation, typename... Args>
QOR_Result everyStation(const Stations& stations, const StationErrorLiteral<Args...>& error,
                        const Converted& converted, Operation& operation, const Args&... args) {
    for (const auto& element : stations) {
        auto& station = *element;
        const QOR_Result result = toResult(operation(station, converted));
        if (result != QOR_SUCCESS) {
            logOperation(::spdlog::level::err, error, static_cast<int>(station.m_station), args...,
                         static_cast<int>(result));
            return result;
        }
    }
    return QOR_SUCCESS;
}

template <typename... Outputs>
bool anyNull(const Outputs*... outputs) {
    return ((outputs == nullptr) || ...);
}

}  // namespace detail

// The result of a loop that goes on past a failing station: first keeps its first non-zero
// value.
inline void keepFirstFailure(QOR_Result& first, QOR_Result next) noexcept {
    if (first == QOR_SUCCESS) first = next;
}

// Setter: 26 without a log line when there is no station. Otherwise logs the info literal with
// the caller's arguments as given, converts them once (convert(args...)), and calls
// operation(station, converted) on every station in list order. The first non-zero result ends
// the loop: the error literal is logged with that station's number, the caller's arguments and
// the result, which is returned. Stations before it keep the new value; later ones are not
// touched.
template <typename Stations, typename Convert, typename Operation, typename... Args>
QOR_Result setEveryStation(const Stations& stations, InfoLiteral<Args...> info,
                           StationErrorLiteral<Args...> error, Convert&& convert,
                           Operation&& operation, const Args&... args) {
    if (std::ranges::empty(stations)) return QOR_NOT_OPEN;
    detail::logOperation(::spdlog::level::info, info, args...);
    const auto converted = convert(args...);
    return detail::everyStation(stations, error, converted, operation, args...);
}

// Setter with a refusal: as setEveryStation, but after the info line refuse() runs once; a
// non-zero result from it is returned with no station touched and no error line.
template <typename Stations, typename Refuse, typename Convert, typename Operation,
          typename... Args>
QOR_Result setEveryStationUnless(const Stations& stations, InfoLiteral<Args...> info,
                                 StationErrorLiteral<Args...> error, Refuse&& refuse,
                                 Convert&& convert, Operation&& operation, const Args&... args) {
    if (std::ranges::empty(stations)) return QOR_NOT_OPEN;
    detail::logOperation(::spdlog::level::info, info, args...);
    if (const QOR_Result refused = detail::toResult(refuse()); refused != QOR_SUCCESS) {
        return refused;
    }
    const auto converted = convert(args...);
    return detail::everyStation(stations, error, converted, operation, args...);
}

// Setter without an info line: as setEveryStation otherwise (26 without stations, the error
// literal at the first failing station).
template <typename Stations, typename Convert, typename Operation, typename... Args>
QOR_Result setEveryStationSilently(const Stations& stations, StationErrorLiteral<Args...> error,
                                   Convert&& convert, Operation&& operation,
                                   const Args&... args) {
    if (std::ranges::empty(stations)) return QOR_NOT_OPEN;
    const auto converted = convert(args...);
    return detail::everyStation(stations, error, converted, operation, args...);
}

// Getter: 26 when there is no station, 10 when an output pointer is null, otherwise what
// read(first station) returns. Nothing is logged; what the read writes to the outputs on failure
// is the read's own business.
template <typename Stations, typename Read, typename... Outputs>
QOR_Result readFirstStation(const Stations& stations, Read&& read, const Outputs*... outputs) {
    if (std::ranges::empty(stations)) return QOR_NOT_OPEN;
    if (detail::anyNull(outputs...)) return QOR_INVALID_ARGUMENT;
    return detail::toResult(read(detail::stationAt(stations, 0)));
}

// Getter of a camera code that the first station reads as a 32-bit number: readFirstStation
// with read(station, number), the number given to the output as its enumeration (a camera code
// holds any 32-bit value). The output is written only when the read succeeds.
template <typename Code, typename Stations, typename Read>
QOR_Result readCodeOfFirstStation(const Stations& stations, Code* out, Read&& read) {
    return readFirstStation(
        stations,
        [&](auto& station) {
            std::int32_t number = 0;
            const QOR_Result result = detail::toResult(read(station, number));
            if (result == QOR_SUCCESS) *out = static_cast<Code>(number);
            return result;
        },
        out);
}

// Getter or setter that names its station: 26 when there is no station; 10 when number is below
// 1 or above the station count; otherwise work(station at list index number - 1). The count is
// bounded by the list's own size, so a count that ran ahead of the list never indexes past it.
template <typename Stations, typename Work>
QOR_Result onNumberedStation(const Stations& stations, std::int64_t stationCount,
                             std::int64_t number, Work&& work) {
    if (std::ranges::empty(stations)) return QOR_NOT_OPEN;
    const std::int64_t usable = std::min<std::int64_t>(stationCount, std::ranges::ssize(stations));
    if (number < 1 || number > usable) return QOR_INVALID_ARGUMENT;
    return detail::toResult(work(detail::stationAt(stations, static_cast<std::size_t>(number - 1))));
}

// Getter that reads a register itself: 26 when there is no station; 10 when an output pointer
// is null; 26 when the first station is not open or lacks the handle of its link kind; otherwise
// the station's register read (60 on a failed read, and the output untouched). On success
// deliver(raw value) converts and writes the output; it may return a result of its own (or
// nothing, meaning 0).
template <typename Stations, typename Deliver, typename... Outputs>
QOR_Result readRegisterOfFirstStation(const Stations& stations, std::uint32_t address,
                                      std::uint32_t timeoutMs, Deliver&& deliver,
                                      const Outputs*... outputs) {
    if (std::ranges::empty(stations)) return QOR_NOT_OPEN;
    if (detail::anyNull(outputs...)) return QOR_INVALID_ARGUMENT;
    auto& station = detail::stationAt(stations, 0);
    if (!station.m_isOpen || !linkHandlePresent(station)) return QOR_NOT_OPEN;
    std::uint32_t raw = 0;
    const QOR_Result read = detail::toResult(station.ReadRegister(address, raw, timeoutMs));
    if (read != QOR_SUCCESS) return read;
    if constexpr (std::is_void_v<std::invoke_result_t<Deliver&, std::uint32_t>>) {
        deliver(raw);
        return QOR_SUCCESS;
    } else {
        return detail::toResult(deliver(raw));
    }
}

}  // namespace qorzelt::shapes
