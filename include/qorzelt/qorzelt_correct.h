#ifndef QORZELT_CORRECT_H
#define QORZELT_CORRECT_H

/* The on/off value of the camera's function switches (gamma, pixel correction and the other
 * enables): 0 off, 1 on. A 32-bit plain enum, so that C and C++ callers share it. */
enum QorZELT_FuncEnable {
    QorZELT_Func_Disable = 0,
    QorZELT_Func_Enable = 1
};
typedef enum QorZELT_FuncEnable QorZELT_FuncEnable;

#endif
