// The plain C functions of the counters, temperatures, clock and resets. Station numbers arrive
// as int32 and reach the methods sign-extended (so -1 fails their range check); the four-word
// counters copy the method's list into the caller's array.
#include <cstddef>
#include <vector>

#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::fillArray;
using qorzelt::c_layer::forward;
using qorzelt::c_layer::textBufferFault;
using qorzelt::c_layer::widen;
using Camera = QorZELTCamera;

namespace {

using FourWordCounter = QOR_Result (Camera::*)(std::uint64_t, std::vector<std::uint32_t>&,
                                               std::uint32_t);

// A four-word counter of the station into the caller's array (the method always delivers four).
QOR_Result fourWords(qorzelt::c_layer::Handle handle, FourWordCounter counter, std::int32_t station,
                     std::uint32_t* values, std::int32_t capacity,
                     std::uint32_t timeoutMs) noexcept {
    // Used only to reserve room, so that the list need not grow inside the method. It is not a
    // limit: what gets copied is decided by the list's real size against the capacity. A capacity
    // of 3 therefore gives 39, but only after the counter has been read.
    constexpr std::size_t kCounterWords = 4;
    // The handle arrives as a Handle, not as a bare camera pointer, because the conversion happens
    // in the exported function that calls this helper. The error line thus names that function and
    // not fourWords.
    return fillArray(handle, values, capacity, kCounterWords, [&](Camera& camera, auto& list) {
        // The station is not checked here; a negative one is sign-extended to a huge number and
        // left to the method.
        return (camera.*counter)(widen(station), list, timeoutMs);
    });
}

}  // namespace

extern "C" {

// value and timeoutMs share a type, so their order must be kept by hand to match the method.
QOR_Result QorZELT_Set_Dev_TestReg(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Dev_TestReg, value, timeoutMs);
}
QOR_Result QorZELT_Get_Dev_TestReg(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Dev_TestReg, value, timeoutMs);
}
// The three resets have identical signatures and differ only in the method they name, so a mix-up
// between them would go unnoticed by the compiler.
QOR_Result QorZELT_Cmd_SensorReset(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Cmd_SensorReset, timeoutMs);
}
QOR_Result QorZELT_Cmd_FPGAReset(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Cmd_FPGAReset, timeoutMs);
}
QOR_Result QorZELT_Cmd_DeviceReset(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Cmd_DeviceReset, timeoutMs);
}
// destination is a void*, so this layer knows neither the type nor the size that the counter
// needs, and it passes even a null pointer to the method. The caller must supply storage that fits
// the id. There is no timeout parameter.
QOR_Result QorZELT_Get_Camera_Counter(Camera* c, uint32_t id, void* destination) {
    return forward(c, &Camera::QorZELT_Get_Camera_Counter, id, destination);
}
QOR_Result QorZELT_Cmd_Clear_ImageCounters(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Cmd_Clear_ImageCounters, timeoutMs);
}

// The station is widened with its sign: 2 stays 2, and -1 becomes 18446744073709551615. Plain zero
// extension would turn -1 into 4294967295 instead. The result is one word, so unlike the four-word
// counters there is no capacity to pass.
QOR_Result QorZELT_Get_ImgCntr_Trigger(Camera* c, std::int32_t station, std::uint32_t* value,
                                       std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ImgCntr_Trigger, widen(station), value, timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_Trigger_Limit(Camera* c, std::int32_t station, std::uint32_t* value,
                                             std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ImgCntr_Trigger_Limit, widen(station), value, timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_8p_Frame(Camera* c, std::int32_t station, std::uint32_t* value,
                                        std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ImgCntr_8p_Frame, widen(station), value, timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_Ir_Frame(Camera* c, std::int32_t station, std::uint32_t* value,
                                        std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ImgCntr_Ir_Frame, widen(station), value, timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_Fake_Frame(Camera* c, std::int32_t station, std::uint32_t* value,
                                          std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ImgCntr_Fake_Frame, widen(station), value, timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_Iport_Frame(Camera* c, std::int32_t station, std::uint32_t* value,
                                           std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_ImgCntr_Iport_Frame, widen(station), value, timeoutMs);
}
// The first of seven counters that go through fourWords. A null array with capacity 4 gives 10
// without calling the method; a null array with capacity 0 lets it run, and the four words then
// give 39.
QOR_Result QorZELT_Get_ImgCntr_Sensor_Data(Camera* c, std::int32_t station, std::uint32_t* values,
                                           std::int32_t capacity, std::uint32_t timeoutMs) {
    return fourWords(c, &Camera::QorZELT_Get_ImgCntr_Sensor_Data, station, values, capacity,
                     timeoutMs);
}
// Only the member pointer separates this function from its six siblings, all of which fit
// FourWordCounter, so the compiler cannot catch a wrong one.
QOR_Result QorZELT_Get_ImgCntr_Sensor_Frame(Camera* c, std::int32_t station, std::uint32_t* values,
                                            std::int32_t capacity, std::uint32_t timeoutMs) {
    return fourWords(c, &Camera::QorZELT_Get_ImgCntr_Sensor_Frame, station, values, capacity,
                     timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_Data_Cap(Camera* c, std::int32_t station, std::uint32_t* values,
                                        std::int32_t capacity, std::uint32_t timeoutMs) {
    return fourWords(c, &Camera::QorZELT_Get_ImgCntr_Data_Cap, station, values, capacity,
                     timeoutMs);
}
// On any error, be it from the method or from a small capacity, the caller's array keeps its old
// content, because copying is the last step and happens only on success.
QOR_Result QorZELT_Get_ImgCntr_Insert(Camera* c, std::int32_t station, std::uint32_t* values,
                                      std::int32_t capacity, std::uint32_t timeoutMs) {
    return fourWords(c, &Camera::QorZELT_Get_ImgCntr_Insert, station, values, capacity, timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_Cache(Camera* c, std::int32_t station, std::uint32_t* values,
                                     std::int32_t capacity, std::uint32_t timeoutMs) {
    return fourWords(c, &Camera::QorZELT_Get_ImgCntr_Cache, station, values, capacity, timeoutMs);
}
QOR_Result QorZELT_Get_ImgCntr_Br_Frame(Camera* c, std::int32_t station, std::uint32_t* values,
                                        std::int32_t capacity, std::uint32_t timeoutMs) {
    return fourWords(c, &Camera::QorZELT_Get_ImgCntr_Br_Frame, station, values, capacity,
                     timeoutMs);
}
// Not to be confused with QorZELT_Get_ImgCntr_Iport_Frame above, which delivers a single word and
// takes no capacity.
QOR_Result QorZELT_Get_ImgCntr_Ip_Frame(Camera* c, std::int32_t station, std::uint32_t* values,
                                        std::int32_t capacity, std::uint32_t timeoutMs) {
    return fourWords(c, &Camera::QorZELT_Get_ImgCntr_Ip_Frame, station, values, capacity,
                     timeoutMs);
}
// The result is a float, and no conversion or rounding happens on the way to the caller.
QOR_Result QorZELT_Get_FPGA_Temperature(Camera* c, std::int32_t station, float* celsius,
                                        std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_FPGA_Temperature, widen(station), celsius, timeoutMs);
}
QOR_Result QorZELT_Get_Device_Temperature(Camera* c, std::int32_t station, float* celsius,
                                          std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Device_Temperature, widen(station), celsius, timeoutMs);
}
// The clock value needs a full 64-bit variable from the caller, unlike the 32-bit counters above.
QOR_Result QorZELT_Get_Device_RTC(Camera* c, std::int32_t station, std::uint64_t* ticks,
                                  std::uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Device_RTC, widen(station), ticks, timeoutMs);
}
// Two int32 values are widened here, but only the size is checked first. A negative station
// becomes a number the method can reject, whereas a negative size would become a claim of nearly
// unlimited room.
QOR_Result QorZELT_Get_Device_RTC_Str(Camera* c, std::int32_t station, char* buffer,
                                      std::int32_t size, std::uint32_t timeoutMs) {
    // Tested before the buffer so that a null handle gives 26 whatever the other arguments are.
    if (c == nullptr) return QOR_NOT_OPEN;
    // A size of -1 gives 46 even with a null buffer, since the sign is tested first; a null buffer
    // with size 20 gives 10; a null buffer with size 0 goes on to the method.
    if (const QOR_Result fault = textBufferFault(buffer, size); fault != QOR_SUCCESS) return fault;
    // size is 0 or more at this point, so widening cannot change its value.
    return forward(c, &Camera::QorZELT_Get_Device_RTC_Str, widen(station), buffer, widen(size),
                   timeoutMs);
}

}  // extern "C"
