// The plain C functions of the numbered device parameters: each forwards to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

QOR_Result QorZELT_Get_DevPrm(Camera* c, int32_t id, void* value) {
    return forward(c, &Camera::QorZELT_Get_DevPrm, id, value);
}
QOR_Result QorZELT_Set_DevPrm(Camera* c, int32_t id, int32_t value) {
    return forward(c, &Camera::QorZELT_Set_DevPrm, id, value);
}

}  // extern "C"
