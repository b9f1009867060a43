#pragma once

// How a plain C function reaches its method, written once: a null handle gives 26 and touches
// nothing; an output the method takes by reference arrives as a pointer, and a null one gives 10
// before the method runs; every exception stops at the boundary (38 for an allocation failure,
// else 1, with one error line naming the C function). Station numbers and sizes the C functions
// take as int32 reach methods that take uint64 by sign extension, so -1 fails the method's range
// check instead of naming a station.

#include <cstdint>
#include <cstring>
#include <source_location>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/qor_zelt_api_guard.h"
#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_camera.h"

namespace qorzelt::c_layer {

// The handle of a C call together with the place of that call, so the boundary's error line
// names the C function (the default argument is taken where the handle converts).
struct Handle {
    QorZELTCamera* camera;
    std::source_location where;
    Handle(QorZELTCamera* camera,  // NOLINT(google-explicit-constructor): converts at every call
           std::source_location where = std::source_location::current()) noexcept
        : camera(camera), where(where) {}
};

// The place of a call that has no handle (the static functions).
struct Site {
    std::source_location where;
    Site(std::source_location where = std::source_location::current()) noexcept  // NOLINT
        : where(where) {}
};

inline std::uint64_t widen(std::int32_t value) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

template <typename Param, typename Arg>
constexpr bool kPointerForReference =
    std::is_lvalue_reference_v<Param> && std::is_pointer_v<std::remove_cvref_t<Arg>>;

template <typename Param, typename Arg>
bool missing(const Arg& arg) noexcept {
    if constexpr (kPointerForReference<Param, Arg>) {
        return arg == nullptr;
    } else {
        return false;
    }
}

template <typename Param, typename Arg>
decltype(auto) pass(Arg&& arg) noexcept {
    if constexpr (kPointerForReference<Param, Arg>) {
        return *arg;
    } else {
        return std::forward<Arg>(arg);
    }
}

// Runs `body(camera)` on the handle's camera inside the boundary.
template <typename Body>
QOR_Result onCamera(Handle handle, Body&& body) noexcept {
    if (handle.camera == nullptr) return QOR_NOT_OPEN;
    QorZELTCamera& camera = *handle.camera;
    return apiBoundary(
        QOR_FAILED, [&]() -> QOR_Result { return body(camera); }, handle.where);
}

// Calls `method` on the handle's camera with the arguments, each pointer the method takes as a
// reference checked and dereferenced.
template <typename... Params, typename... Args>
QOR_Result forward(Handle handle, QOR_Result (QorZELTCamera::*method)(Params...),
                   Args&&... args) noexcept {
    static_assert(sizeof...(Params) == sizeof...(Args), "a C function passes every argument");
    if (handle.camera == nullptr) return QOR_NOT_OPEN;
    if ((missing<Params>(args) || ...)) return QOR_INVALID_ARGUMENT;
    return onCamera(handle, [&](QorZELTCamera& camera) -> QOR_Result {
        return (camera.*method)(pass<Params>(std::forward<Args>(args))...);
    });
}

// The static functions: the boundary only.
template <typename Body>
QOR_Result statically(Site site, Body&& body) noexcept {
    return apiBoundary(QOR_FAILED, std::forward<Body>(body), site.where);
}

// A list the method filled, copied into the caller's array of `capacity` elements: the method's
// failure as it is, 39 when the list does not fit (both with the array untouched), else 0.
template <typename T>
QOR_Result listToArray(QOR_Result result, const std::vector<T>& list, T* array,
                       std::int32_t capacity) noexcept {
    if (result != QOR_SUCCESS) return result;
    if (static_cast<std::int64_t>(capacity) < static_cast<std::int64_t>(list.size())) {
        return QOR_ARRAY_TOO_SMALL;
    }
    if (!list.empty()) std::memcpy(array, list.data(), list.size() * sizeof(T));
    return QOR_SUCCESS;
}

// A text buffer of `size` bytes that the function writes: 46 for a negative size (widened it
// would give room enough for any text), 10 for a null buffer with a positive size, else 0.
inline QOR_Result textBufferFault(const char* buffer, std::int32_t size) noexcept {
    if (size < 0) return QOR_BUFFER_TOO_SMALL;
    if (buffer == nullptr && size > 0) return QOR_INVALID_ARGUMENT;
    return QOR_SUCCESS;
}

// An array with a positive count or capacity must exist.
template <typename T>
bool missingArray(const T* array, std::int32_t count) noexcept {
    return array == nullptr && count > 0;
}

// A method that fills a list of its own, whose values are then copied into the caller's array of
// `capacity` elements (listToArray). `expected` values are reserved before the method runs, so the
// list the layer owns is allocated here, not inside the method.
template <typename T, typename Fill>
QOR_Result fillArray(Handle handle, T* array, std::int32_t capacity, std::size_t expected,
                     Fill&& fill) noexcept {
    if (handle.camera == nullptr) return QOR_NOT_OPEN;
    if (missingArray(array, capacity)) return QOR_INVALID_ARGUMENT;
    return onCamera(handle, [&](QorZELTCamera& camera) -> QOR_Result {
        std::vector<T> list;
        list.reserve(expected);
        const QOR_Result result = fill(camera, list);
        return listToArray(result, list, array, capacity);
    });
}

}  // namespace qorzelt::c_layer
