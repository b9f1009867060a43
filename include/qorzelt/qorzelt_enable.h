#ifndef QORZELT_ENABLE_H
#define QORZELT_ENABLE_H

/* The on/off value of the API's switches, and the way the SDK declares an enumeration whose
 * values are the camera's own codes: in C++ it has a fixed 32-bit base, so any code the camera
 * reports (also one outside the named values) is a valid value of the type; C enumerations hold
 * any int anyway. */

#include <stdint.h>

#ifdef __cplusplus
#define QORZELT_CODE_ENUM(name) enum name : int32_t
#else
#define QORZELT_CODE_ENUM(name) enum name
#endif

/* Off or on. Getters hand back what the camera holds, which may be another number. */
QORZELT_CODE_ENUM(QorZELT_FuncEnable){
    QorZELT_Func_Disable = 0,
    QorZELT_Func_Enable = 1
};
typedef enum QorZELT_FuncEnable QorZELT_FuncEnable;

#endif
