// The plain C functions of the LED trigger mode, timing read-outs and exposure times: each forwards
// to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

// The mode is not checked against the named values before it reaches the method.
QOR_Result QorZELT_Set_LED_TriggerMode(Camera* c, QorZELT_LED_TriggerMode mode,
                                       uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_LED_TriggerMode, mode, timeoutMs);
}
QOR_Result QorZELT_Get_LED_TriggerMode(Camera* c, QorZELT_LED_TriggerMode* mode,
                                       uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_LED_TriggerMode, mode, timeoutMs);
}
QOR_Result QorZELT_Get_Timing_Cycle(Camera* c, float* microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Timing_Cycle, microseconds, timeoutMs);
}
// The last argument is passed on despite its name, because forward requires exactly one argument
// for each parameter of the method and fails to compile otherwise.
QOR_Result QorZELT_Get_TimeLine_Max(Camera* c, float* microseconds, uint32_t unused) {
    return forward(c, &Camera::QorZELT_Get_TimeLine_Max, microseconds, unused);
}
QOR_Result QorZELT_Set_LED_ExposureTime1(Camera* c, float microseconds, uint32_t unused) {
    return forward(c, &Camera::QorZELT_Set_LED_ExposureTime1, microseconds, unused);
}
// first and second have the same type, so their order here must match the method's; a swap would
// compile.
QOR_Result QorZELT_Set_LED_ExposureTime2(Camera* c, float first, float second, uint32_t unused) {
    return forward(c, &Camera::QorZELT_Set_LED_ExposureTime2, first, second, unused);
}
// With three floats in a row the same care applies: no comparison or sorting of the times takes
// place in this layer.
QOR_Result QorZELT_Set_LED_ExposureTime3(Camera* c, float first, float second, float third,
                                         uint32_t unused) {
    return forward(c, &Camera::QorZELT_Set_LED_ExposureTime3, first, second, third, unused);
}
QOR_Result QorZELT_Get_LED_ExposureTime1(Camera* c, float* microseconds, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_LED_ExposureTime1, microseconds, timeoutMs);
}
// Both pointers are looked at before the method runs. Where it takes them by reference, a null
// second gives 10 and first is not written either.
QOR_Result QorZELT_Get_LED_ExposureTime2(Camera* c, float* first, float* second,
                                         uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_LED_ExposureTime2, first, second, timeoutMs);
}
// The caller needs three separate variables, as each pointer is handed over on its own and nothing
// here detects two that are equal.
QOR_Result QorZELT_Get_LED_ExposureTime3(Camera* c, float* first, float* second, float* third,
                                         uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_LED_ExposureTime3, first, second, third, timeoutMs);
}

}  // extern "C"
