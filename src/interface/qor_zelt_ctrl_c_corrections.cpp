// The plain C functions of the correction targets, requests, gamma, pixel correction and global
// gain: each forwards to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

// target and timeoutMs have the same type, so swapping them here would compile without complaint;
// the order has to follow the method's parameters. The target's range is not checked in this
// layer.
QOR_Result QorZELT_Set_Correct_Dark_TarVal(Camera* c, uint32_t target, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Correct_Dark_TarVal, target, timeoutMs);
}
// The layer itself never writes to target. After an error, its content is whatever the method left
// there, or the caller's old value if the method did not run.
QOR_Result QorZELT_Get_Correct_Dark_TarVal(Camera* c, uint32_t* target, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Correct_Dark_TarVal, target, timeoutMs);
}
QOR_Result QorZELT_Set_Correct_Bright_TarVal(Camera* c, uint32_t target, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Correct_Bright_TarVal, target, timeoutMs);
}
QOR_Result QorZELT_Get_Correct_Bright_TarVal(Camera* c, uint32_t* target, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Correct_Bright_TarVal, target, timeoutMs);
}
QOR_Result QorZELT_Set_Correct_Pix_TarVal(Camera* c, uint32_t target, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Correct_Pix_TarVal, target, timeoutMs);
}
QOR_Result QorZELT_Get_Correct_Pix_TarVal(Camera* c, uint32_t* target, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Correct_Pix_TarVal, target, timeoutMs);
}
// The output comes last here, after the timeout, unlike in the getters around it. If the method
// takes errorBits by reference, a null pointer gives 10 and no correction is requested.
QOR_Result QorZELT_Req_Dark_Correct(Camera* c, uint32_t timeoutMs, uint32_t* errorBits) {
    return forward(c, &Camera::QorZELT_Req_Dark_Correct, timeoutMs, errorBits);
}
QOR_Result QorZELT_Req_Bright_Correct(Camera* c, uint32_t timeoutMs, uint32_t* errorBits) {
    return forward(c, &Camera::QorZELT_Req_Bright_Correct, timeoutMs, errorBits);
}
// Has no errorBits parameter, so the returned code is the only thing a caller learns about the
// request.
QOR_Result QorZELT_Req_Correct_Pix(Camera* c, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Req_Correct_Pix, timeoutMs);
}
// The value is passed on as it comes, including a NaN or a negative number; any limit has to be
// enforced by the method.
QOR_Result QorZELT_Set_Gamma_Config(Camera* c, float gamma, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Gamma_Config, gamma, timeoutMs);
}
QOR_Result QorZELT_Get_Gamma_Config(Camera* c, float* gamma, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Gamma_Config, gamma, timeoutMs);
}
// A C caller can put any integer into an enum parameter, and this layer does not check that the
// value is one of the named ones.
QOR_Result QorZELT_Set_Gamma_Enable(Camera* c, QorZELT_FuncEnable enable, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Gamma_Enable, enable, timeoutMs);
}
QOR_Result QorZELT_Get_Gamma_Enable(Camera* c, QorZELT_FuncEnable* enable, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Gamma_Enable, enable, timeoutMs);
}
// Switches the pixel correction separately from its target value and its request, which have
// functions of their own above; this call triggers neither of them.
QOR_Result QorZELT_Set_Pix_Correct_Enable(Camera* c, QorZELT_FuncEnable enable,
                                          uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Pix_Correct_Enable, enable, timeoutMs);
}
QOR_Result QorZELT_Get_Pix_Correct_Enable(Camera* c, QorZELT_FuncEnable* enable,
                                          uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Pix_Correct_Enable, enable, timeoutMs);
}
// The gain is a double where gamma is a float. The getter below therefore needs a double* from its
// caller, since pointers are passed or dereferenced without converting what they point to.
QOR_Result QorZELT_Set_Global_User_DGain(Camera* c, double gain, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Global_User_DGain, gain, timeoutMs);
}
QOR_Result QorZELT_Get_Global_User_DGain(Camera* c, double* gain, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Global_User_DGain, gain, timeoutMs);
}

}  // extern "C"
