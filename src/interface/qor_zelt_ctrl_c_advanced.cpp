// The plain C functions of the advanced register access: the block functions forward with their
// station number widened; five functions of their own reach the overloads of the register read
// and write, converting between the caller's arrays and the methods' lists.
#include <cstddef>
#include <vector>

#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::fillArray;
using qorzelt::c_layer::forward;
using qorzelt::c_layer::missingArray;
using qorzelt::c_layer::onCamera;
using qorzelt::c_layer::widen;
using Camera = QorZELTCamera;

namespace {

using Values = std::vector<std::uint32_t>;
using ReadOne = QOR_Result (Camera::*)(const char*, std::uint32_t, std::uint32_t&, std::uint64_t);
using WriteAll = QOR_Result (Camera::*)(const char*, std::uint32_t, std::uint32_t);
using WriteOne = QOR_Result (Camera::*)(const char*, std::uint32_t, std::uint32_t, std::uint64_t);

}  // namespace

extern "C" {

// buffer is a number, not a pointer, so forward's null check does not apply to it and a buffer of
// 0 reaches the method. The int32 station is sign-extended to 64 bits: 3 stays 3, while -1 becomes
// 18446744073709551615.
QOR_Result Advanced_Permissions_Block_Read(Camera* c, const char* code, std::uint32_t address,
                                           std::uint64_t buffer, std::uint32_t length,
                                           std::int32_t station) {
    return forward(c, &Camera::Advanced_Permissions_Block_Read, code, address, buffer, length,
                   widen(station));
}
// The parameters match those of the block read in type and order, so naming the wrong method here
// would still compile.
QOR_Result Advanced_Permissions_Block_Write(Camera* c, const char* code, std::uint32_t address,
                                            std::uint64_t buffer, std::uint32_t length,
                                            std::int32_t station) {
    return forward(c, &Camera::Advanced_Permissions_Block_Write, code, address, buffer, length,
                   widen(station));
}
// The read method is overloaded, so its bare address is ambiguous to forward; the cast to ReadOne
// picks the overload with one value and a station. That overload takes the value by reference, so
// a null value gives 10 before any register is read.
QOR_Result Advanced_Permissions_Register_Read_Single(Camera* c, const char* code,
                                                     std::uint32_t address, std::uint32_t* value,
                                                     std::int32_t station) {
    return forward(c, static_cast<ReadOne>(&Camera::Advanced_Permissions_Register_Read), code,
                   address, value, widen(station));
}
// The number of values comes from the method's list and is not reported back. With a list of 4, a
// capacity of 3 gives 39 and leaves the array untouched, while a capacity of 8 fills the first
// four elements and leaves the rest as they were.
QOR_Result Advanced_Permissions_Register_Read_Multiple(Camera* c, const char* code,
                                                       std::uint32_t address, std::uint32_t* values,
                                                       std::int32_t capacity) {
    // Nothing is reserved (0), because the number of values is not known before the method runs. A
    // null array with capacity 0 is accepted: the read still takes place, and then gives 39 unless
    // the list is empty.
    return fillArray(c, values, capacity, 0, [&](Camera& camera, Values& list) {
        return camera.Advanced_Permissions_Register_Read(code, address, list);
    });
}
// WriteAll selects the overload without a station parameter; the cast alone tells it apart from
// the single-station write.
QOR_Result Advanced_Permissions_Register_Write_ALL(Camera* c, const char* code,
                                                   std::uint32_t address, std::uint32_t value) {
    return forward(c, static_cast<WriteAll>(&Camera::Advanced_Permissions_Register_Write), code,
                   address, value);
}
// The station is the fourth argument and has to be widened, since WriteOne takes it as a uint64.
QOR_Result Advanced_Permissions_Register_Write_Single(Camera* c, const char* code,
                                                      std::uint32_t address, std::uint32_t value,
                                                      std::int32_t station) {
    return forward(c, static_cast<WriteOne>(&Camera::Advanced_Permissions_Register_Write), code,
                   address, value, widen(station));
}
QOR_Result Advanced_Permissions_Register_Write_Multiple(Camera* c, const char* code,
                                                        std::uint32_t address,
                                                        const std::uint32_t* values,
                                                        std::int32_t count) {
    // Checked ahead of the array so that a null handle gives 26 even when the array is missing
    // too.
    if (c == nullptr) return QOR_NOT_OPEN;
    if (missingArray(values, count)) return QOR_INVALID_ARGUMENT;
    // The copy is made inside the boundary because it can allocate: a failure there becomes 38
    // instead of an exception leaving a C function.
    return onCamera(c, [&](Camera& camera) {
        // The first count values; none for a count of 0 or less (the method then decides).
        Values list;
        // Without this test a negative count would form a range that ends before it begins. A
        // count of 3 copies values[0] to values[2].
        if (count > 0) list.assign(values, values + count);
        // The list is a private copy, so it can be moved into the call and the caller's array
        // stays unchanged.
        return camera.Advanced_Permissions_Register_Write(code, address, std::move(list));
    });
}

}  // extern "C"
