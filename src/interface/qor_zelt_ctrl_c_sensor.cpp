// The plain C functions of the sensor offsets and gains. The methods take and give one list per
// station; the setters build those lists from the caller's flat row-major array, the getters copy
// the named station's list into the caller's array.
#include <cstdint>
#include <vector>

#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::Handle;
using qorzelt::c_layer::listToArray;
using qorzelt::c_layer::missingArray;
using qorzelt::c_layer::onCamera;
using Camera = QorZELTCamera;

namespace {

using Lists = std::vector<std::vector<float>>;
using SetLists = QOR_Result (Camera::*)(const Lists&);
using GetLists = QOR_Result (Camera::*)(Lists&);

// `lists` lists of `perList` values each, list i from values[i * perList] on; none for a list
// count of 0 or less, empty lists for a per-list count of 0 or less.
QOR_Result setFromArray(Handle handle, SetLists method, const float* values, std::int32_t lists,
                        std::int32_t perList) noexcept {
    if (handle.camera == nullptr) return QOR_NOT_OPEN;
    if (lists > 0 && missingArray(values, perList)) return QOR_INVALID_ARGUMENT;
    return onCamera(handle, [&](Camera& camera) -> QOR_Result {
        const std::int64_t count = lists > 0 ? lists : 0;
        const std::int64_t width = perList > 0 ? perList : 0;
        Lists out(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            const float* first = values + i * width;
            out[static_cast<std::size_t>(i)].assign(first, first + width);
        }
        return (camera.*method)(out);
    });
}

// The method's lists, then the list of station number `station` (1-based) into the array.
QOR_Result getIntoArray(Handle handle, GetLists method, float* values, std::int32_t capacity,
                        std::int32_t station) noexcept {
    if (handle.camera == nullptr) return QOR_NOT_OPEN;
    if (missingArray(values, capacity)) return QOR_INVALID_ARGUMENT;
    return onCamera(handle, [&](Camera& camera) -> QOR_Result {
        Lists lists;
        const QOR_Result result = (camera.*method)(lists);
        if (result != QOR_SUCCESS) return result;
        if (station <= 0 || static_cast<std::uint64_t>(station) > lists.size()) {
            return QOR_INVALID_ARGUMENT;
        }
        return listToArray(result, lists[static_cast<std::size_t>(station) - 1], values, capacity);
    });
}

}  // namespace

extern "C" {

QOR_Result QorZELT_Set_Sensor_Offset(Camera* c, const float* values, std::int32_t lists,
                                     std::int32_t perList) {
    return setFromArray(c, &Camera::QorZELT_Set_Sensor_Offset, values, lists, perList);
}
QOR_Result QorZELT_Set_Sensor_Dgain(Camera* c, const float* values, std::int32_t lists,
                                    std::int32_t perList) {
    return setFromArray(c, &Camera::QorZELT_Set_Sensor_Dgain, values, lists, perList);
}
QOR_Result QorZELT_Get_Sensor_Offset(Camera* c, float* values, std::int32_t capacity,
                                     std::int32_t station) {
    return getIntoArray(c, &Camera::QorZELT_Get_Sensor_Offset, values, capacity, station);
}
QOR_Result QorZELT_Get_Sensor_Dgain(Camera* c, float* values, std::int32_t capacity,
                                    std::int32_t station) {
    return getIntoArray(c, &Camera::QorZELT_Get_Sensor_Dgain, values, capacity, station);
}

}  // extern "C"
