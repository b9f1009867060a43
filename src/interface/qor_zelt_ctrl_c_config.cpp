// The plain C functions of the configuration file: each forwards to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

QOR_Result QorZELT_Save_ConfigFile(Camera* c, const char* path, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Save_ConfigFile, path, timeoutMs);
}
QOR_Result QorZELT_Load_ConfigFile(Camera* c, const char* path, uint32_t timeoutMs) {
    return forward(c, &Camera::QorZELT_Load_ConfigFile, path, timeoutMs);
}

}  // extern "C"
