// The plain C functions of parameter storage, the acquisition read-outs and the flat-field
// commands: each forwards to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

// Save and delete have the same parameter list, so a mixed-up method pointer would compile and
// carry out the opposite request. Check the verb and the parameter group on both lines when
// copying one of these pairs.
QOR_Result QorZELT_Save_DarkCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Save_DarkCorrect_Param, t);
}
QOR_Result QorZELT_Delete_DarkCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Delete_DarkCorrect_Param, t);
}
QOR_Result QorZELT_Save_WhiteCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Save_WhiteCorrect_Param, t);
}
QOR_Result QorZELT_Delete_WhiteCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Delete_WhiteCorrect_Param, t);
}
QOR_Result QorZELT_Save_PixelCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Save_PixelCorrect_Param, t);
}
QOR_Result QorZELT_Delete_PixelCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Delete_PixelCorrect_Param, t);
}
// Each parameter group is stored by its own call; saving this one does not forward a save for the
// correction groups above.
QOR_Result QorZELT_Save_DeviceControl_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Save_DeviceControl_Param, t);
}
QOR_Result QorZELT_Delete_DeviceControl_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Delete_DeviceControl_Param, t);
}
// The output is a double, so C++ rejects the address of a float. The figure is not rescaled here.
QOR_Result QorZELT_Get_BandWidth(Camera* c, double* megabits, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Get_BandWidth, megabits, t);
}
QOR_Result QorZELT_Get_AcquisitionRate(Camera* c, double* linesPerSecond, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Get_AcquisitionRate, linesPerSecond, t);
}

// The handle is the sole argument, so the method is called with an empty argument list and the
// caller cannot pass a time limit.
QOR_Result QorZELT_Cmd_FlatfieldCorrect_Initialize(Camera* c) {
    return forward(c, &Camera::QorZELT_Cmd_FlatfieldCorrect_Initialize);
}
QOR_Result QorZELT_Cmd_FlatfieldCorrect_Terminate(Camera* c) {
    return forward(c, &Camera::QorZELT_Cmd_FlatfieldCorrect_Terminate);
}
// The path is not copied here, so the string has to stay valid for the whole call. `length` is
// passed as given, not measured from the path. The last two arguments are both int32_t, so
// swapping pixel count and fit parameter compiles.
QOR_Result QorZELT_Cmd_FlatfieldCorrect_Calcaute(Camera* c, const char* path,
                                                std::uint64_t length, std::int32_t pixelCount,
                                                std::int32_t fitParameter) {
    return forward(c, &Camera::QorZELT_Cmd_FlatfieldCorrect_Calcaute, path, length, pixelCount,
                   fitParameter);
}
// Enabling is a request of its own: this layer chains neither the calculation above nor the save
// below to it.
QOR_Result QorZELT_Set_FlatfieldCorrect_Enable(Camera* c, QorZELT_FuncEnable value,
                                              std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Set_FlatfieldCorrect_Enable, value, t);
}
QOR_Result QorZELT_Get_FlatfieldCorrect_Enable(Camera* c, QorZELT_FuncEnable* value,
                                              std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Get_FlatfieldCorrect_Enable, value, t);
}
QOR_Result QorZELT_Save_FlatfieldCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Save_FlatfieldCorrect_Param, t);
}
QOR_Result QorZELT_Delete_FlatfieldCorrect_Param(Camera* c, std::uint32_t t) {
    return forward(c, &Camera::QorZELT_Delete_FlatfieldCorrect_Param, t);
}

}  // extern "C"
