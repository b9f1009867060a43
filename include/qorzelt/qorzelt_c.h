#ifndef QORZELT_C_H
#define QORZELT_C_H

/* The plain C interface of the SDK. Each function does the work of the camera method of the same
 * name (see qorzelt_camera.h for what every call does and every result it gives) and takes the
 * camera handle first, then the method's arguments in order; an output the method takes by
 * reference is passed by pointer.
 *
 * The handle: QorZELT_Cmd_Open creates a camera object, stores its pointer in the caller's
 * handle variable (before opening, so a failed open still leaves a valid handle) and opens it.
 * No function destroys a camera: QorZELT_Cmd_Close closes the device and the handle stays valid
 * until the process ends; every QorZELT_Cmd_Open creates a new object. Callbacks registered here
 * receive the same handle as their camera argument.
 *
 * Results beyond the method's: 26 for a null handle (nothing touched); 10 for a null pointer the
 * function needs itself (an output, an array with a positive capacity or count, a text buffer
 * with a positive size); 38 when memory runs out inside the function, 1 for any other internal
 * failure (one error line on "CIS Operation Log"). Station numbers and sizes given as int32 reach
 * the method sign-extended, so a negative station number gives 10.
 *
 * Threads: the functions add no lock and no state; what qorzelt_camera.h says of calls on one
 * camera from several threads holds for its handle. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_enable.h"
#include "qorzelt/qorzelt_export.h"
#include "qorzelt/qorzelt_handle.h"
#include "qorzelt/qorzelt_image.h"
#include "qorzelt/qorzelt_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library (no handle) ---------------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_SoftWare_Version(char* buffer, uint64_t size);
QORZELT_API QOR_Result QorZELT_Initialize(void);
QORZELT_API QOR_Result QorZELT_Terminate(void);
QORZELT_API QOR_Result QorZELT_FindDevice(QorZELT_DeviceInfoList* list);

/* ---- Opening and closing ---------------------------------------------------------------- */
/* Creates a camera, stores it in *handle and opens device `index` of the last discovery: the
 * method's result. 10 and no camera for a null `handle`; 38 (and *handle null) when the camera
 * cannot be created. */
QORZELT_API QOR_Result QorZELT_Cmd_Open(QorZELTCamera** handle, int32_t index);
QORZELT_API QOR_Result QorZELT_Cmd_Close(QorZELTCamera* camera);
QORZELT_API QOR_Result QorZELT_Get_DevInfo(QorZELTCamera* camera, QorZELT_DeviceInfo* info);

/* ---- Acquisition ------------------------------------------------------------------------ */
QORZELT_API QOR_Result QorZELT_Cmd_Start(QorZELTCamera* camera);
QORZELT_API QOR_Result QorZELT_Cmd_Stop(QorZELTCamera* camera);
QORZELT_API QOR_Result QorZELT_AcquireImage(QorZELTCamera* camera, QorZELT_Buffer* buffer);
/* A negative size gives 46 and writes nothing. */
QORZELT_API QOR_Result QorZELT_AcquireError(QorZELTCamera* camera, uint32_t* total, char* text,
                                            int32_t size);

/* ---- Callbacks -------------------------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_RegisterCallback(QorZELTCamera* camera, uint32_t kind,
                                                QorZELTImageCallback callback, void* user);
QORZELT_API QOR_Result QorZELT_UnRegisterCallback(QorZELTCamera* camera, uint32_t kind);
QORZELT_API QOR_Result QorZELT_RegisterCallback_DeviceRemove(
    QorZELTCamera* camera, QorZELTDeviceRemoveCallback callback, void* user);
QORZELT_API QOR_Result QorZELT_UnRegisterCallback_DeviceRemove(QorZELTCamera* camera);

/* ---- Acquisition and trigger commands --------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Set_Acq_Intern_TrigPeriod(QorZELTCamera* camera, float kHz,
                                                         uint32_t timeoutMs);

/* ---- Parameter storage in the camera, bandwidth and acquisition rate --------------------- */
QORZELT_API QOR_Result QorZELT_Save_DarkCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_DarkCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Save_WhiteCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_WhiteCorrect_Param(QorZELTCamera* camera,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Save_PixelCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_PixelCorrect_Param(QorZELTCamera* camera,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Save_DeviceControl_Param(QorZELTCamera* camera,
                                                        uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_DeviceControl_Param(QorZELTCamera* camera,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_BandWidth(QorZELTCamera* camera, double* megabits,
                                             uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_AcquisitionRate(QorZELTCamera* camera, double* linesPerSecond,
                                                   uint32_t timeoutMs);

/* ---- Flat-field correction -------------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Cmd_FlatfieldCorrect_Initialize(QorZELTCamera* camera);
QORZELT_API QOR_Result QorZELT_Cmd_FlatfieldCorrect_Terminate(QorZELTCamera* camera);
QORZELT_API QOR_Result QorZELT_Cmd_FlatfieldCorrect_Calcaute(QorZELTCamera* camera,
                                                            const char* path, uint64_t length,
                                                            int32_t pixelCount,
                                                            int32_t fitParameter);
QORZELT_API QOR_Result QorZELT_Set_FlatfieldCorrect_Enable(QorZELTCamera* camera,
                                                          QorZELT_FuncEnable value,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_FlatfieldCorrect_Enable(QorZELTCamera* camera,
                                                          QorZELT_FuncEnable* value,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Save_FlatfieldCorrect_Param(QorZELTCamera* camera,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_FlatfieldCorrect_Param(QorZELTCamera* camera,
                                                            uint32_t timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
