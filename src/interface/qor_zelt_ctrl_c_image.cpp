// The plain C functions of the image format and metadata commands: each forwards to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

// The state is passed on as the caller gave it. C allows any integer in an enum parameter, so a
// value outside the named ones is the method's to judge.
QOR_Result QorZELT_Set_MetaData_State(Camera* c, QorZELT_FuncEnable state, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_MetaData_State, state, timeoutMs);
}
// A null handle is tested before the output pointer, so a call with both null gives 26.
QOR_Result QorZELT_Get_MetaData_State(Camera* c, QorZELT_FuncEnable* state, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_MetaData_State, state, timeoutMs);
}
// No range is applied to the height here, so a height of 0 reaches the method too.
QOR_Result QorZELT_Set_Img_TransHeight(Camera* c, uint32_t height, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Img_TransHeight, height, timeoutMs);
}
QOR_Result QorZELT_Get_Img_TransHeight(Camera* c, uint32_t* height, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Img_TransHeight, height, timeoutMs);
}
QOR_Result QorZELT_Set_Img_CombTimeout(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Img_CombTimeout, value, timeoutMs);
}
QOR_Result QorZELT_Get_Img_CombTimeout(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Img_CombTimeout, value, timeoutMs);
}
// A format is only passed through; this call does not adjust the height or any other image setting
// itself.
QOR_Result QorZELT_Set_Img_PixFormat(Camera* c, QorZELT_PixelFormat format, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Img_PixFormat, format, timeoutMs);
}
QOR_Result QorZELT_Get_Img_PixFormat(Camera* c, QorZELT_PixelFormat* format, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Img_PixFormat, format, timeoutMs);
}
// value and timeoutMs are both uint32_t, so only their position keeps them apart.
QOR_Result QorZELT_Set_Img_FrameBitsCycle(Camera* c, uint32_t value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Set_Img_FrameBitsCycle, value, timeoutMs);
}
QOR_Result QorZELT_Get_Img_FrameBitsCycle(Camera* c, uint32_t* value, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Img_FrameBitsCycle, value, timeoutMs);
}
// The caller provides the QorZELT_DPI object and keeps ownership of it; this layer neither
// allocates nor clears it.
QOR_Result QorZELT_Get_Img_DPI(Camera* c, QorZELT_DPI* dpi, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Get_Img_DPI, dpi, timeoutMs);
}

}  // extern "C"
