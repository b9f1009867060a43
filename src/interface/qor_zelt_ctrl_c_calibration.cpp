// The plain C function of the camera calibration: it forwards to its method.
#include "interface/qor_zelt_ctrl_c_forward.h"
#include "qorzelt/qorzelt_c.h"

using qorzelt::c_layer::forward;
using Camera = QorZELTCamera;

extern "C" {

QOR_Result QorZELT_Calibrate_Camera(Camera* c, uint32_t target, uint32_t darkTarget,
                                    uint32_t unused1, uint32_t backlightTarget, uint32_t unused2) {
    return forward(c, &Camera::QorZELT_Calibrate_Camera, target, darkTarget, unused1,
                   backlightTarget, unused2);
}

}  // extern "C"
