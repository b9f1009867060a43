/*
 * Exposes the camera class as flat functions with C linkage, so C programs and other languages can
 * call it by plain symbol names. A discovery fills a device list, opening turns a position in that
 * list into a handle, and the camera calls then work through this handle. Status comes back as the
 * return value and data through pointers owned by the caller. Images arrive either by asking for
 * one or through a registered callback. Unmangled names carry no argument types, so after a
 * signature change an old caller still links but passes the wrong arguments: rebuild callers
 * together with the library.
 */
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
#include "qorzelt/qorzelt_image_types.h"
#include "qorzelt/qorzelt_records.h"
#include "qorzelt/qorzelt_trigger_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Library (no handle) ---------------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_SoftWare_Version(char* buffer, uint64_t size);
/* Works on the library as a whole. With no handle to check, the null-handle result 26 described
   above cannot arise from a handle check here, nor in the other functions of this group. */
QORZELT_API QOR_Result QorZELT_Initialize(void);
/* Takes no camera, and destroys none: handles obtained earlier from QorZELT_Cmd_Open stay
   allocated objects after this call. Ending the library is therefore not a replacement for closing
   each device through its own handle. */
QORZELT_API QOR_Result QorZELT_Terminate(void);
/* Fills the caller's list, and the position of a device in it is the index QorZELT_Cmd_Open
   expects. Opening refers to the last discovery, so after another call here an index remembered
   from an older list may select a different device or none. Take the index from the newest list. A
   null list gives 10. */
QORZELT_API QOR_Result QorZELT_FindDevice(QorZELT_DeviceInfoList* list);

/* ---- Opening and closing ---------------------------------------------------------------- */
/* Creates a camera, stores it in *handle and opens device `index` of the last discovery: the
 * method's result. 10 and no camera for a null `handle`; 38 (and *handle null) when the camera
 * cannot be created. */
QORZELT_API QOR_Result QorZELT_Cmd_Open(QorZELTCamera** handle, int32_t index);
/* Ends the use of the device but not of the object, so the handle remains non-null and later calls
   with it still reach the camera method instead of stopping at the null check. Opening again does
   not reuse the object: a program that opens and closes 100 times holds 100 camera objects until
   it exits. Long-running callers should keep the number of opens low. */
QORZELT_API QOR_Result QorZELT_Cmd_Close(QorZELTCamera* camera);
/* The record belongs to the caller, who provides the storage; a null `info` gives 10. It describes
   the camera behind this handle, while QorZELT_FindDevice describes the devices found by a search
   and needs no open camera. */
QORZELT_API QOR_Result QorZELT_Get_DevInfo(QorZELTCamera* camera, QorZELT_DeviceInfo* info);

/* ---- Acquisition ------------------------------------------------------------------------ */
QORZELT_API QOR_Result QorZELT_Cmd_Start(QorZELTCamera* camera);
/* Counterpart of QorZELT_Cmd_Start on the same handle. Stopping acquisition is separate from
   closing the device, and neither call releases the camera object. */
QORZELT_API QOR_Result QorZELT_Cmd_Stop(QorZELTCamera* camera);
/* The pull route for images: the caller asks and supplies the record to be filled, with 10 for a
   null `buffer`. The other route is QorZELT_RegisterCallback, where the library calls the program
   instead. There is no timeout argument here, unlike in most of the parameter calls below. */
QORZELT_API QOR_Result QorZELT_AcquireImage(QorZELTCamera* camera, QorZELT_Buffer* buffer);
/* A negative size gives 46 and writes nothing. */
QORZELT_API QOR_Result QorZELT_AcquireError(QorZELTCamera* camera, uint32_t* total, char* text,
                                            int32_t size);

/* ---- Callbacks -------------------------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_RegisterCallback(QorZELTCamera* camera, uint32_t kind,
                                                QorZELTImageCallback callback, void* user);
/* Neither the function pointer nor the user pointer is passed again, so the handle and `kind`
   alone say which registration is meant. Use the same `kind` value as at registration. */
QORZELT_API QOR_Result QorZELT_UnRegisterCallback(QorZELTCamera* camera, uint32_t kind);
/* Has no `kind`, and its function pointer type differs from the image callback's, so the two
   registrations cannot be exchanged. No function in this interface releases `user`: whatever it
   points to stays the caller's to free, and must outlive the registration if the callback uses it.
   One function can serve several cameras, since it is told the handle it was registered with. */
QORZELT_API QOR_Result QorZELT_RegisterCallback_DeviceRemove(QorZELTCamera* camera,
                                                             QorZELTDeviceRemoveCallback callback,
                                                             void* user);
/* The handle is enough to name the registration, because removal callbacks have no `kind` to
   choose between. Image callbacks are left to QorZELT_UnRegisterCallback, so a program that
   registered both has two calls to make. */
QORZELT_API QOR_Result QorZELT_UnRegisterCallback_DeviceRemove(QorZELTCamera* camera);

/* ---- Device parameters ------------------------------------------------------------------ */
QORZELT_API QOR_Result QorZELT_Get_DevPrm(QorZELTCamera* camera, int32_t id, void* value);
/* The setter takes a plain int32 for each id, while the getter writes through an untyped pointer.
   That pointer tells the compiler nothing about the size or type stored, so before reading an id
   the caller must know what it yields and provide matching storage. Do not assume that a value set
   here can be read back into an int32. */
QORZELT_API QOR_Result QorZELT_Set_DevPrm(QorZELTCamera* camera, int32_t id, int32_t value);

/* ---- Image format and metadata ---------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Set_MetaData_State(QorZELTCamera* camera, QorZELT_FuncEnable state,
                                                  uint32_t timeoutMs);
/* The output is a pointer to the enumeration type. Declare the variable with that exact type
   instead of casting the address of some other integer, because the size of an enumeration is the
   compiler's choice and a mismatch would write too much or too little. The same holds for the
   other getters that return enumerations. */
QORZELT_API QOR_Result QorZELT_Get_MetaData_State(QorZELTCamera* camera, QorZELT_FuncEnable* state,
                                                  uint32_t timeoutMs);
/* Two unsigned 32-bit numbers follow the handle: the setting first, then the time limit of the
   call in milliseconds. Swapping them compiles without a warning, so check the order when editing
   a call. */
QORZELT_API QOR_Result QorZELT_Set_Img_TransHeight(QorZELTCamera* camera, uint32_t height,
                                                   uint32_t timeoutMs);
/* Here the setting is a pointer and the time limit a number, so an exchange of the two is caught
   by the compiler, unlike in the setter. */
QORZELT_API QOR_Result QorZELT_Get_Img_TransHeight(QorZELTCamera* camera, uint32_t* height,
                                                   uint32_t timeoutMs);
/* Easy to misread, because the setting is itself named a timeout. In a call with the arguments
   (camera, 50, 1000), 50 is the value being set and 1000 is how many milliseconds this command may
   take. Changing the last argument does not change the setting. */
QORZELT_API QOR_Result QorZELT_Set_Img_CombTimeout(QorZELTCamera* camera, uint32_t value,
                                                   uint32_t timeoutMs);
/* `value` receives the stored setting, while `timeoutMs` limits this read. The two numbers are
   unrelated, and neither should be derived from the other. */
QORZELT_API QOR_Result QorZELT_Get_Img_CombTimeout(QorZELTCamera* camera, uint32_t* value,
                                                   uint32_t timeoutMs);
/* In C any integer converts silently to an enumeration parameter, so the declaration alone does
   not keep out a number that names no format. C++ callers get a compile error unless they cast. */
QORZELT_API QOR_Result QorZELT_Set_Img_PixFormat(QorZELTCamera* camera, QorZELT_PixelFormat format,
                                                 uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Img_PixFormat(QorZELTCamera* camera, QorZELT_PixelFormat* format,
                                                 uint32_t timeoutMs);
/* Follows the usual setter form: a raw unsigned value, then the time limit. A negative number in
   the caller converts without an error: -1 arrives as 4294967295. */
QORZELT_API QOR_Result QorZELT_Set_Img_FrameBitsCycle(QorZELTCamera* camera, uint32_t value,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Img_FrameBitsCycle(QorZELTCamera* camera, uint32_t* value,
                                                      uint32_t timeoutMs);
/* A read without a counterpart: this interface declares no function that sets the DPI, so callers
   can only react to what is reported. The answer is an enumeration value and not a number of dots
   to calculate with, unless its definition says so. */
QORZELT_API QOR_Result QorZELT_Get_Img_DPI(QorZELTCamera* camera, QorZELT_DPI* dpi,
                                           uint32_t timeoutMs);

/* ---- Acquisition and trigger commands --------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Set_Acq_TrigSource(QorZELTCamera* camera,
                                                  QorZELT_LineTriggerSource source,
                                                  uint32_t timeoutMs);
/* Named a period but given as a frequency in kHz, so a larger argument means a shorter interval.
   The interval in microseconds is 1000 divided by the argument: 10 kHz is one trigger each 100
   microseconds, and 20 kHz one each 50. Passing the interval itself would ask for a very different
   rate. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Intern_TrigPeriod(QorZELTCamera* camera, float kHz,
                                                         uint32_t timeoutMs);
/* A count and not a time, so it has no unit to convert. Being unsigned, it cannot express a
   negative count, and a negative argument wraps to a very large one. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Intern_TrigNums(QorZELTCamera* camera, uint32_t value,
                                                       uint32_t timeoutMs);
/* Uses the same kHz convention as the internal trigger above, but is a setting of its own:
   changing one of the two through this interface does not pass a value for the other. */
QORZELT_API QOR_Result QorZELT_Set_Acq_IO_TrigPeriod(QorZELTCamera* camera, float kHz,
                                                     uint32_t timeoutMs);
/* The mode type here belongs to the line trigger. The blend functions further down take
   QorZELT_BlendTriggerIOMode instead; C would accept one for the other without complaint, so match
   the type to the function group. */
QORZELT_API QOR_Result QorZELT_Set_Acq_IO_Mode(QorZELTCamera* camera, QorZELT_IO_TriggerMode mode,
                                               uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq_IO_TrigNums(QorZELTCamera* camera, uint32_t value,
                                                   uint32_t timeoutMs);
/* Takes microseconds, whereas the last argument counts milliseconds. For a delay of 2 milliseconds
   pass 2000, not 2. The float keeps fractions such as 1.5. */
QORZELT_API QOR_Result QorZELT_Set_Acq_IO_OutputDelay(QorZELTCamera* camera, float microseconds,
                                                      uint32_t timeoutMs);
/* Also microseconds in a float. The encoder has a filter width function of its own with the same
   unit, so the value for one input is not implied by the other. */
QORZELT_API QOR_Result QorZELT_Set_Acq_IO_FilterWidth(QorZELTCamera* camera, float microseconds,
                                                      uint32_t timeoutMs);
/* A whole-number divider, held separately from the encoder's divider. A fractional argument loses
   its fraction when it is converted: 2.5 arrives as 2. */
QORZELT_API QOR_Result QorZELT_Set_Acq_IO_InputDiv(QorZELTCamera* camera, uint32_t value,
                                                   uint32_t timeoutMs);
/* The type name QorZELT_Enocder_CountMode is spelled this way in the public interface. Callers use
   it in their own declarations, so correcting the spelling would stop their code from compiling
   unless the old name were kept as well. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Encoder_CountMode(QorZELTCamera* camera,
                                                         QorZELT_Enocder_CountMode mode,
                                                         uint32_t timeoutMs);
/* Counting mode and trigger mode are two enumerations set by two calls. Each returns its own
   result, so a program that changes both should check both: when the second fails, nothing here
   undoes the first. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Encoder_TriggerMode(QorZELTCamera* camera,
                                                           QorZELT_Encoder_TriggerMode mode,
                                                           uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq_Encoder_Ignore(QorZELTCamera* camera, uint32_t value,
                                                      uint32_t timeoutMs);
/* The argument order is the same as for the IO filter: width in microseconds, then the time limit
   in milliseconds. The similar names make a copied call easy to leave pointing at the wrong input. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Encoder_FilterWidth(QorZELTCamera* camera,
                                                           float microseconds, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq_Encoder_InputDiv(QorZELTCamera* camera, uint32_t value,
                                                        uint32_t timeoutMs);
/* Carries just the on/off state; the factor travels through QorZELT_Set_Acq_Encoder_InputMultiple.
   A caller that needs both must make two calls and handle the case where one succeeds and the
   other fails. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Encoder_Enable_InputMultiple(QorZELTCamera* camera,
                                                                    QorZELT_FuncEnable enable,
                                                                    uint32_t timeoutMs);
/* Passes the factor without touching the enable argument of the call above. Reading the factor
   back therefore does not tell whether multiplication is switched on; ask for the enable state as
   well. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Encoder_InputMultiple(QorZELTCamera* camera, uint32_t value,
                                                             uint32_t timeoutMs);
/* The fake-pattern functions exist for the first acquisition set alone: the Acq2 group below has
   no equivalents. Code that walks both sets with one table of functions must leave these out. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Fake_FPGA_Mode(QorZELTCamera* camera,
                                                      QorZELT_FakePatternMode mode,
                                                      uint32_t timeoutMs);
/* Again a frequency in kHz despite the name, as for the other trigger periods: 5 kHz corresponds
   to 200 microseconds. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Fake_FPGA_Period(QorZELTCamera* camera, float kHz,
                                                        uint32_t timeoutMs);
/* Both numbers are 16 bits wide, so a larger argument is cut down on the way in: 70000 arrives as
   70000 - 65536 = 4464. Keep both within 0 to 65535. Mode and period have getters further down,
   but the format has none, so a program that needs these two numbers later must remember them
   itself. */
QORZELT_API QOR_Result QorZELT_Set_Acq_Fake_FPGA_Format(QorZELTCamera* camera, uint16_t first,
                                                        uint16_t second, uint32_t timeoutMs);
/* The first acquisition set has no such switch. Apart from this call and the fake-pattern ones,
   the Acq2 functions repeat the Acq functions with the same types, units and argument order, so a
   change to one signature normally needs the same change in its twin. */
QORZELT_API QOR_Result QorZELT_Set_Acq2_Enable(QorZELTCamera* camera, QorZELT_FuncEnable enable,
                                               uint32_t timeoutMs);
/* Shares its enumeration with the first set, so the compiler cannot tell a call meant for one set
   from a call meant for the other. The function name is the sole distinction. */
QORZELT_API QOR_Result QorZELT_Set_Acq2_TrigSource(QorZELTCamera* camera,
                                                   QorZELT_LineTriggerSource source,
                                                   uint32_t timeoutMs);
/* Same kHz rule as in the first set: 1000 divided by the argument gives the interval in
   microseconds, so 4 kHz means 250. */
QORZELT_API QOR_Result QorZELT_Set_Acq2_Intern_TrigPeriod(QorZELTCamera* camera, float kHz,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_Intern_TrigNums(QorZELTCamera* camera, uint32_t value,
                                                        uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_IO_TrigPeriod(QorZELTCamera* camera, float kHz,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_IO_Mode(QorZELTCamera* camera, QorZELT_IO_TriggerMode mode,
                                                uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_IO_TrigNums(QorZELTCamera* camera, uint32_t value,
                                                    uint32_t timeoutMs);
/* Microseconds for the delay and milliseconds for the time limit, as in the first set. When
   copying a configuration between the sets, the number can be passed on without conversion. */
QORZELT_API QOR_Result QorZELT_Set_Acq2_IO_OutputDelay(QorZELTCamera* camera, float microseconds,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_IO_FilterWidth(QorZELTCamera* camera, float microseconds,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_IO_InputDiv(QorZELTCamera* camera, uint32_t value,
                                                    uint32_t timeoutMs);
/* Uses the same oddly spelled type as the first set, so any change to that type's values affects
   both sets and their getters at once. */
QORZELT_API QOR_Result QorZELT_Set_Acq2_Encoder_CountMode(QorZELTCamera* camera,
                                                          QorZELT_Enocder_CountMode mode,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_Encoder_TriggerMode(QorZELTCamera* camera,
                                                            QorZELT_Encoder_TriggerMode mode,
                                                            uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_Encoder_Ignore(QorZELTCamera* camera, uint32_t value,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_Encoder_FilterWidth(QorZELTCamera* camera,
                                                            float microseconds, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_Encoder_InputDiv(QorZELTCamera* camera, uint32_t value,
                                                         uint32_t timeoutMs);
/* Switch and factor are again two calls with two results, as in the first set, and have to be
   carried over separately when one set is copied to the other. */
QORZELT_API QOR_Result QorZELT_Set_Acq2_Encoder_Enable_InputMultiple(QorZELTCamera* camera,
                                                                     QorZELT_FuncEnable enable,
                                                                     uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_Encoder_InputMultiple(QorZELTCamera* camera, uint32_t value,
                                                              uint32_t timeoutMs);
/* From here on the getters mirror the setters above. The value argument becomes a pointer to the
   same type and keeps its position and unit, so a setting can be read, kept and written back
   unchanged. Use the output after a successful result; a null output gives 10. */
QORZELT_API QOR_Result QorZELT_Get_Acq_TrigSource(QorZELTCamera* camera,
                                                  QorZELT_LineTriggerSource* value,
                                                  uint32_t timeoutMs);
/* Returns kHz, the unit the setter takes, so no conversion is needed to restore it. To show an
   interval, divide 1000 by the value, after making sure the value is not zero. */
QORZELT_API QOR_Result QorZELT_Get_Acq_Intern_TrigPeriod(QorZELTCamera* camera, float* kHz,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Intern_TrigNums(QorZELTCamera* camera, uint32_t* value,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_IO_TrigPeriod(QorZELTCamera* camera, float* kHz,
                                                     uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_IO_Mode(QorZELTCamera* camera, QorZELT_IO_TriggerMode* value,
                                               uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_IO_TrigNums(QorZELTCamera* camera, uint32_t* value,
                                                   uint32_t timeoutMs);
/* Reports microseconds in a float. Compare such values with a small tolerance, because a decimal
   number such as 0.1 has no exact float form and may not match a double constant in the caller. */
QORZELT_API QOR_Result QorZELT_Get_Acq_IO_OutputDelay(QorZELTCamera* camera, float* microseconds,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_IO_FilterWidth(QorZELTCamera* camera, float* microseconds,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_IO_InputDiv(QorZELTCamera* camera, uint32_t* value,
                                                   uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Encoder_CountMode(QorZELTCamera* camera,
                                                         QorZELT_Enocder_CountMode* value,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Encoder_TriggerMode(QorZELTCamera* camera,
                                                           QorZELT_Encoder_TriggerMode* value,
                                                           uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Encoder_Ignore(QorZELTCamera* camera, uint32_t* value,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Encoder_FilterWidth(QorZELTCamera* camera,
                                                           float* microseconds, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Encoder_InputDiv(QorZELTCamera* camera, uint32_t* value,
                                                        uint32_t timeoutMs);
/* Returns the switch and not the factor. A program that shows the effective setting needs this
   call together with QorZELT_Get_Acq_Encoder_InputMultiple. */
QORZELT_API QOR_Result QorZELT_Get_Acq_Encoder_Enable_InputMultiple(QorZELTCamera* camera,
                                                                    QorZELT_FuncEnable* value,
                                                                    uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Encoder_InputMultiple(QorZELTCamera* camera, uint32_t* value,
                                                             uint32_t timeoutMs);
/* The fake pattern can be read back in its mode and period. Its two format numbers have no getter,
   so a saved copy built from the getters alone is incomplete. */
QORZELT_API QOR_Result QorZELT_Get_Acq_Fake_FPGA_Mode(QorZELTCamera* camera,
                                                      QorZELT_FakePatternMode* value,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Fake_FPGA_Period(QorZELTCamera* camera, float* kHz,
                                                        uint32_t timeoutMs);
/* To record the second set completely, read this switch along with the settings below; those
   settings do not include the enable state. */
QORZELT_API QOR_Result QorZELT_Get_Acq2_Enable(QorZELTCamera* camera, QorZELT_FuncEnable* value,
                                               uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_TrigSource(QorZELTCamera* camera,
                                                   QorZELT_LineTriggerSource* value,
                                                   uint32_t timeoutMs);
/* Same unit as the Acq getter, so the rates of both sets can be compared directly: 10 against 20
   means the second interval is half as long. */
QORZELT_API QOR_Result QorZELT_Get_Acq2_Intern_TrigPeriod(QorZELTCamera* camera, float* kHz,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Intern_TrigNums(QorZELTCamera* camera, uint32_t* value,
                                                        uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_IO_TrigPeriod(QorZELTCamera* camera, float* kHz,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_IO_Mode(QorZELTCamera* camera,
                                                QorZELT_IO_TriggerMode* value, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_IO_TrigNums(QorZELTCamera* camera, uint32_t* value,
                                                    uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_IO_OutputDelay(QorZELTCamera* camera, float* microseconds,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_IO_FilterWidth(QorZELTCamera* camera, float* microseconds,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_IO_InputDiv(QorZELTCamera* camera, uint32_t* value,
                                                    uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Encoder_CountMode(QorZELTCamera* camera,
                                                          QorZELT_Enocder_CountMode* value,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Encoder_TriggerMode(QorZELTCamera* camera,
                                                            QorZELT_Encoder_TriggerMode* value,
                                                            uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Encoder_Ignore(QorZELTCamera* camera, uint32_t* value,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Encoder_FilterWidth(QorZELTCamera* camera,
                                                            float* microseconds,
                                                            uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Encoder_InputDiv(QorZELTCamera* camera, uint32_t* value,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Encoder_Enable_InputMultiple(QorZELTCamera* camera,
                                                                     QorZELT_FuncEnable* value,
                                                                     uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Encoder_InputMultiple(QorZELTCamera* camera,
                                                              uint32_t* value, uint32_t timeoutMs);

/* ---- LED trigger mode, timing and exposure ---------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Set_LED_TriggerMode(QorZELTCamera* camera,
                                                   QorZELT_LED_TriggerMode mode,
                                                   uint32_t timeoutMs);
/* The mode comes back in the enumeration the setter takes. Mode and exposure times are handled by
   separate functions, so this says nothing about how long the exposures are. */
QORZELT_API QOR_Result QorZELT_Get_LED_TriggerMode(QorZELTCamera* camera,
                                                   QorZELT_LED_TriggerMode* mode,
                                                   uint32_t timeoutMs);
/* Microseconds, not milliseconds. To turn a cycle into a rate divide 1000000 by it: 50
   microseconds corresponds to 20000 cycles per second. */
QORZELT_API QOR_Result QorZELT_Get_Timing_Cycle(QorZELTCamera* camera, float* microseconds,
                                                uint32_t timeoutMs);
/* The last parameter sits where the neighbouring call has its time limit but is declared as
   unused. Do not rely on it to bound the duration of this call; it keeps the argument layout
   alike. The same applies to the three exposure setters that follow. */
QORZELT_API QOR_Result QorZELT_Get_TimeLine_Max(QorZELTCamera* camera, float* microseconds,
                                                uint32_t unused);
/* C has no overloading, so the forms with one, two and three times need separate names, and the
   digit gives the number of times passed. A new variant would need a new name too. */
QORZELT_API QOR_Result QorZELT_Set_LED_ExposureTime1(QorZELTCamera* camera, float microseconds,
                                                     uint32_t unused);
/* Both times go in one call and share one result, so there is no per-value status. They have the
   same type, and exchanging them goes unnoticed by the compiler. */
QORZELT_API QOR_Result QorZELT_Set_LED_ExposureTime2(QorZELTCamera* camera, float first,
                                                     float second, uint32_t unused);
/* Three floats in a fixed order, in the same sequence the matching getter returns them. Keep the
   two signatures aligned, or values that are read and written back would end up at the wrong
   position. */
QORZELT_API QOR_Result QorZELT_Set_LED_ExposureTime3(QorZELTCamera* camera, float first,
                                                     float second, float third, uint32_t unused);
/* Unlike the setters, the exposure getters do take a time limit in milliseconds, although the
   exposure itself is in microseconds. */
QORZELT_API QOR_Result QorZELT_Get_LED_ExposureTime1(QorZELTCamera* camera, float* microseconds,
                                                     uint32_t timeoutMs);
/* Both outputs are required: a null pointer for either gives 10. A caller interested in one value
   still has to supply a variable for the other. */
QORZELT_API QOR_Result QorZELT_Get_LED_ExposureTime2(QorZELTCamera* camera, float* first,
                                                     float* second, uint32_t timeoutMs);
/* All three outputs must be supplied. Position links the values to the setter: what was passed as
   `second` there is what is returned through `second` here. */
QORZELT_API QOR_Result QorZELT_Get_LED_ExposureTime3(QorZELTCamera* camera, float* first,
                                                     float* second, float* third,
                                                     uint32_t timeoutMs);

/* ---- Counters, temperatures, clock and resets ------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Set_Dev_TestReg(QorZELTCamera* camera, uint32_t value,
                                               uint32_t timeoutMs);
/* Returns the register as a full 32-bit word. Use the result code to detect failure, because no
   value of the word is set aside as an error mark. */
QORZELT_API QOR_Result QorZELT_Get_Dev_TestReg(QorZELTCamera* camera, uint32_t* value,
                                               uint32_t timeoutMs);
/* This reset and the two below take no station number, so the caller cannot limit them to one
   station here. None of them destroys the camera object, so the handle stays valid whatever the
   outcome. */
QORZELT_API QOR_Result QorZELT_Cmd_SensorReset(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Cmd_FPGAReset(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Cmd_DeviceReset(QorZELTCamera* camera, uint32_t timeoutMs);
/* The destination is untyped and comes with no size, so nothing at the call checks that the
   storage suits the counter chosen by `id`. There is no time limit argument either. The station
   counters below are typed and are easier to use correctly. */
QORZELT_API QOR_Result QorZELT_Get_Camera_Counter(QorZELTCamera* camera, uint32_t id,
                                                  void* destination);
/* Has no station argument, whereas the counter reads below name one station each. To compare
   counts over a period without clearing, keep an earlier reading and subtract it: unsigned
   subtraction stays correct across one wrap, so 5 - 4294967290 gives 11. */
QORZELT_API QOR_Result QorZELT_Cmd_Clear_ImageCounters(QorZELTCamera* camera, uint32_t timeoutMs);
/* Station numbers are 1-based; a negative one gives 10. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Trigger(QorZELTCamera* camera, int32_t station,
                                                   uint32_t* value, uint32_t timeoutMs);
/* A different quantity from the call above with the same signature, so a wrong name compiles and
   returns plausible numbers. Number the stations from 1 in loops: for three stations use 1, 2 and
   3, not 0 to 2. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Trigger_Limit(QorZELTCamera* camera, int32_t station,
                                                         uint32_t* value, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_8p_Frame(QorZELTCamera* camera, int32_t station,
                                                    uint32_t* value, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Ir_Frame(QorZELTCamera* camera, int32_t station,
                                                    uint32_t* value, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Fake_Frame(QorZELTCamera* camera, int32_t station,
                                                      uint32_t* value, uint32_t timeoutMs);
/* Not to be confused with QorZELT_Get_ImgCntr_Ip_Frame below: this one returns a single word, the
   other fills an array and takes a capacity. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Iport_Frame(QorZELTCamera* camera, int32_t station,
                                                       uint32_t* value, uint32_t timeoutMs);
/* The four words into values[0..3]: 39 when capacity is below 4, 10 for a null array with a
 * positive capacity; the array is written only on success. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Sensor_Data(QorZELTCamera* camera, int32_t station,
                                                       uint32_t* values, int32_t capacity,
                                                       uint32_t timeoutMs);
/* `capacity` counts elements, not bytes. For an array of two words sizeof gives 8, and passing
   that would satisfy the minimum of 4 although there is room for just two, so four words would be
   written past the end. Pass the element count. The array calls that follow have the same form. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Sensor_Frame(QorZELTCamera* camera, int32_t station,
                                                        uint32_t* values, int32_t capacity,
                                                        uint32_t timeoutMs);
/* The function does not report how many words it wrote, so callers rely on the fixed count of
   four. After a failure the array keeps its earlier contents; do not mistake old numbers for a new
   reading. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Data_Cap(QorZELTCamera* camera, int32_t station,
                                                    uint32_t* values, int32_t capacity,
                                                    uint32_t timeoutMs);
/* A capacity of 0 with a null array is not treated as a null error, because the pointer check
   applies to positive capacities. It is then the capacity rule that answers, with 39. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Insert(QorZELTCamera* camera, int32_t station,
                                                  uint32_t* values, int32_t capacity,
                                                  uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Cache(QorZELTCamera* camera, int32_t station,
                                                 uint32_t* values, int32_t capacity,
                                                 uint32_t timeoutMs);
/* Each array call reads one group of counters for one station. Two groups read one after the other
   are two separate moments, so small differences between them during acquisition need not mean
   lost data. */
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Br_Frame(QorZELTCamera* camera, int32_t station,
                                                    uint32_t* values, int32_t capacity,
                                                    uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_ImgCntr_Ip_Frame(QorZELTCamera* camera, int32_t station,
                                                    uint32_t* values, int32_t capacity,
                                                    uint32_t timeoutMs);
/* Negative and zero readings are possible temperatures, so judge failure by the returned result
   and not by the value. The reading belongs to the one station named, and a view of the whole
   camera needs one call per station. */
QORZELT_API QOR_Result QorZELT_Get_FPGA_Temperature(QorZELTCamera* camera, int32_t station,
                                                    float* celsius, uint32_t timeoutMs);
/* Same form as the FPGA reading, with the name as the sole difference. Keep the two labelled apart
   wherever both are stored. */
QORZELT_API QOR_Result QorZELT_Get_Device_Temperature(QorZELTCamera* camera, int32_t station,
                                                      float* celsius, uint32_t timeoutMs);
/* The count needs a 64-bit variable; a 32-bit one would be overwritten beyond its end. The text
   form below is a separate call, so the two may describe slightly different moments and should not
   be paired as one reading. */
QORZELT_API QOR_Result QorZELT_Get_Device_RTC(QorZELTCamera* camera, int32_t station,
                                              uint64_t* ticks, uint32_t timeoutMs);
/* A negative size gives 46 and writes nothing; a null buffer with a positive size gives 10. */
QORZELT_API QOR_Result QorZELT_Get_Device_RTC_Str(QorZELTCamera* camera, int32_t station,
                                                  char* buffer, int32_t size, uint32_t timeoutMs);

/* ---- Advanced register access (code first; see qorzelt_camera.h) ------------------------ */
QORZELT_API QOR_Result Advanced_Permissions_Block_Read(QorZELTCamera* camera, const char* code,
                                                       uint32_t address, uint64_t buffer,
                                                       uint32_t length, int32_t station);
/* In both block calls `buffer` is an integer and not a pointer, so the compiler checks neither
   element type nor constness, and a read and a write look alike. `address`, `length` and `station`
   are integers too and convert into each other silently. None of the advanced calls takes a time
   limit. */
QORZELT_API QOR_Result Advanced_Permissions_Block_Write(QorZELTCamera* camera, const char* code,
                                                        uint32_t address, uint64_t buffer,
                                                        uint32_t length, int32_t station);
/* One register of the numbered station. */
QORZELT_API QOR_Result Advanced_Permissions_Register_Read_Single(QorZELTCamera* camera,
                                                                 const char* code, uint32_t address,
                                                                 uint32_t* value, int32_t station);
/* One register of every station, one value per station in station order: 39 when capacity is
 * below the station count, 10 for a null array with a positive capacity; the array is written
 * only on success. */
QORZELT_API QOR_Result Advanced_Permissions_Register_Read_Multiple(
    QorZELTCamera* camera, const char* code, uint32_t address, uint32_t* values, int32_t capacity);
/* The value to every station. */
QORZELT_API QOR_Result Advanced_Permissions_Register_Write_ALL(QorZELTCamera* camera,
                                                               const char* code, uint32_t address,
                                                               uint32_t value);
/* The value to the numbered station. */
QORZELT_API QOR_Result Advanced_Permissions_Register_Write_Single(QorZELTCamera* camera,
                                                                  const char* code,
                                                                  uint32_t address, uint32_t value,
                                                                  int32_t station);
/* values[i] to the station at list index i: the first count values (none for a count of 0 or
 * less), 10 unless that is one value per station; 10 for a null array with a positive count. */
QORZELT_API QOR_Result Advanced_Permissions_Register_Write_Multiple(QorZELTCamera* camera,
                                                                    const char* code,
                                                                    uint32_t address,
                                                                    const uint32_t* values,
                                                                    int32_t count);

/* ---- ROI, photometric-stereo fusion and blend trigger ----------------------------------- */
QORZELT_API QOR_Result QorZELT_Set_ROI_Enable(QorZELTCamera* camera, QorZELT_FuncEnable value,
                                              uint32_t timeoutMs);
/* Reports the switch alone. The range is read by QorZELT_Get_ROI_Rangle, so a full picture of the
   region takes both calls. */
QORZELT_API QOR_Result QorZELT_Get_ROI_Enable(QorZELTCamera* camera, QorZELT_FuncEnable* value,
                                              uint32_t timeoutMs);
/* Start and end travel together under one result, which avoids a moment where just one of them has
   been sent. They are signed and of the same type, so neither a negative number nor an exchanged
   pair is stopped by the declaration. */
QORZELT_API QOR_Result QorZELT_Set_ROI_Rangle(QorZELTCamera* camera, int32_t start, int32_t end,
                                              uint32_t timeoutMs);
/* Both pointers are needed, and a null in either place gives 10. The order is the setter's: start,
   then end. */
QORZELT_API QOR_Result QorZELT_Get_ROI_Rangle(QorZELTCamera* camera, int32_t* start, int32_t* end,
                                              uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_PMSFusion_Enable(QorZELTCamera* camera, QorZELT_FuncEnable value,
                                                    uint32_t timeoutMs);
/* Enable state and parameter record are read separately, so a record obtained below does not say
   whether fusion is on. */
QORZELT_API QOR_Result QorZELT_Get_PMSFusion_Enable(QorZELTCamera* camera,
                                                    QorZELT_FuncEnable* value, uint32_t timeoutMs);
/* The record is taken through a non-const pointer even though this is the setter. A caller cannot
   pass a const record without a cast and should not assume from the signature that the contents
   stay unchanged. Null gives no usable settings, so supply a filled record. */
QORZELT_API QOR_Result QorZELT_Set_PMSFusion_Param(QorZELTCamera* camera,
                                                   QorZELT_PMSFusionParam* record,
                                                   uint32_t timeoutMs);
/* The caller supplies the record. To change one field, read the record here, edit that field and
   pass the whole record to the setter; filling a fresh one would replace the other fields as well. */
QORZELT_API QOR_Result QorZELT_Get_PMSFusion_Param(QorZELTCamera* camera,
                                                   QorZELT_PMSFusionParam* record,
                                                   uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq_Blend_Enable(QorZELTCamera* camera, QorZELT_FuncEnable value,
                                                    uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_Blend_Enable(QorZELTCamera* camera,
                                                    QorZELT_FuncEnable* value, uint32_t timeoutMs);
/* Blend settings exist once for each acquisition set, with identical types, so the digit in the
   name decides which set is meant. This switch is also separate from QorZELT_Set_Acq2_Enable. */
QORZELT_API QOR_Result QorZELT_Set_Acq2_Blend_Enable(QorZELTCamera* camera,
                                                     QorZELT_FuncEnable value, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_Blend_Enable(QorZELTCamera* camera,
                                                     QorZELT_FuncEnable* value, uint32_t timeoutMs);
/* Start and end of a blend have different source enumerations. The same number can stand for
   different sources in the two, so do not copy a value from a start call to an end call. */
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendStart_TrigSource(QorZELTCamera* camera,
                                                             QorZELT_BlendTriggerStartSource value,
                                                             uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_BlendStart_TrigSource(QorZELTCamera* camera,
                                                             QorZELT_BlendTriggerStartSource* value,
                                                             uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendStart_TrigSource(QorZELTCamera* camera,
                                                              QorZELT_BlendTriggerStartSource value,
                                                              uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_BlendStart_TrigSource(
    QorZELTCamera* camera, QorZELT_BlendTriggerStartSource* value, uint32_t timeoutMs);
/* Chooses what ends the blend; encoder width, trigger number and timer have setters of their own
   below. Choosing a source here passes none of those values, so a program changing the source
   should also make sure the related value is as wanted. */
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendEnd_TrigSource(QorZELTCamera* camera,
                                                           QorZELT_BlendTriggerEndSource value,
                                                           uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_BlendEnd_TrigSource(QorZELTCamera* camera,
                                                           QorZELT_BlendTriggerEndSource* value,
                                                           uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendEnd_TrigSource(QorZELTCamera* camera,
                                                            QorZELT_BlendTriggerEndSource value,
                                                            uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_BlendEnd_TrigSource(QorZELTCamera* camera,
                                                            QorZELT_BlendTriggerEndSource* value,
                                                            uint32_t timeoutMs);
/* Unlike the sources, the IO mode has one enumeration for start and end. The compiler cannot
   notice when a start mode is passed to the end function, so the call name is the thing to check. */
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendStart_IOMode(QorZELTCamera* camera,
                                                         QorZELT_BlendTriggerIOMode value,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_BlendStart_IOMode(QorZELTCamera* camera,
                                                         QorZELT_BlendTriggerIOMode* value,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendStart_IOMode(QorZELTCamera* camera,
                                                          QorZELT_BlendTriggerIOMode value,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_BlendStart_IOMode(QorZELTCamera* camera,
                                                          QorZELT_BlendTriggerIOMode* value,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendEnd_IOMode(QorZELTCamera* camera,
                                                       QorZELT_BlendTriggerIOMode value,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_BlendEnd_IOMode(QorZELTCamera* camera,
                                                       QorZELT_BlendTriggerIOMode* value,
                                                       uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendEnd_IOMode(QorZELTCamera* camera,
                                                        QorZELT_BlendTriggerIOMode value,
                                                        uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_BlendEnd_IOMode(QorZELTCamera* camera,
                                                        QorZELT_BlendTriggerIOMode* value,
                                                        uint32_t timeoutMs);
/* An unsigned whole number with no unit in the signature, followed by the time limit. As
   elsewhere, the two can be exchanged without a compile error. */
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendEnd_EncoderWidth(QorZELTCamera* camera, uint32_t value,
                                                             uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_BlendEnd_EncoderWidth(QorZELTCamera* camera, uint32_t* value,
                                                             uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendEnd_EncoderWidth(QorZELTCamera* camera, uint32_t value,
                                                              uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_BlendEnd_EncoderWidth(QorZELTCamera* camera,
                                                              uint32_t* value, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendEnd_TriggerNum(QorZELTCamera* camera, uint32_t value,
                                                           uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq_BlendEnd_TriggerNum(QorZELTCamera* camera, uint32_t* value,
                                                           uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendEnd_TriggerNum(QorZELTCamera* camera, uint32_t value,
                                                            uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_BlendEnd_TriggerNum(QorZELTCamera* camera, uint32_t* value,
                                                            uint32_t timeoutMs);
/* Two times in milliseconds side by side with different meanings. With (camera, 2.5, 1000) the
   blend timer is 2.5 and the command may take 1000. Exchanged, the timer would become 1000 and the
   limit 2, because the fraction is dropped on conversion to an integer. */
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendEnd_TimerMS(QorZELTCamera* camera, float milliseconds,
                                                        uint32_t timeoutMs);
/* Returns milliseconds as a float, the setter's unit. The line-trigger delays and filter widths
   above are in microseconds, so multiply by 1000 before comparing with them. */
QORZELT_API QOR_Result QorZELT_Get_Acq_BlendEnd_TimerMS(QorZELTCamera* camera, float* milliseconds,
                                                        uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendEnd_TimerMS(QorZELTCamera* camera, float milliseconds,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Acq2_BlendEnd_TimerMS(QorZELTCamera* camera, float* milliseconds,
                                                         uint32_t timeoutMs);
/* Named like a setter but has no value to set: it is a command, and therefore has no getter.
   Repeating it is a new request and not a harmless rewrite of a stored setting, so do not add it
   to code that restores settings. */
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendStart_ManualStart(QorZELTCamera* camera,
                                                              uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendStart_ManualStart(QorZELTCamera* camera,
                                                               uint32_t timeoutMs);
/* Counterpart of the manual start, for the same acquisition set. Pair the calls by set: the Acq2
   start belongs with the Acq2 end. */
QORZELT_API QOR_Result QorZELT_Set_Acq_BlendEnd_ManualEnd(QorZELTCamera* camera,
                                                          uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Acq2_BlendEnd_ManualEnd(QorZELTCamera* camera,
                                                           uint32_t timeoutMs);

/* ---- Configuration file ----------------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Save_ConfigFile(QorZELTCamera* camera, const char* path,
                                               uint32_t timeoutMs);
/* Works with a file named by the caller, in contrast to the Save and Delete parameter functions
   further down, which work on storage in the camera and take no path. After a failure do not
   assume the earlier settings are all still in place; read back those that matter. */
QORZELT_API QOR_Result QorZELT_Load_ConfigFile(QorZELTCamera* camera, const char* path,
                                               uint32_t timeoutMs);

/* ---- Sensor offsets and gains ----------------------------------------------------------- */
/* values: `lists` lists of `perList` values one after another (row-major), one list per station
 * in station order; no list for a count of 0 or less, empty lists for a per-list count of 0 or
 * less. 10 for a null array when both counts are positive. */
QORZELT_API QOR_Result QorZELT_Set_Sensor_Offset(QorZELTCamera* camera, const float* values,
                                                 int32_t lists, int32_t perList);
/* The array layout is that of the offsets. With lists = 2 and perList = 3 it holds 6 floats, and
   the second value for station number 2 is values[1 * 3 + 1], that is values[4]. Exchanging the
   two counts keeps the total the same but divides the numbers among the stations wrongly. */
QORZELT_API QOR_Result QorZELT_Set_Sensor_Dgain(QorZELTCamera* camera, const float* values,
                                                int32_t lists, int32_t perList);
/* The list of station number `station` (1-based) into values[0..]: after the method succeeded,
 * 10 for a station number of 0 or less or above the stations, 39 when capacity is below the
 * list's length; 10 for a null array with a positive capacity. The array is written only on
 * success. */
QORZELT_API QOR_Result QorZELT_Get_Sensor_Offset(QorZELTCamera* camera, float* values,
                                                 int32_t capacity, int32_t station);
/* Reads one station, while the setter takes the lists of the stations together. To alter one
   station, read the others first and put the lists one after another in station order. Range and
   capacity are checked after the read, so a failing read gives its own result even when the
   station number is also out of range. The length of the list is not returned. */
QORZELT_API QOR_Result QorZELT_Get_Sensor_Dgain(QorZELTCamera* camera, float* values,
                                                int32_t capacity, int32_t station);

/* ---- Corrections ------------------------------------------------------------------------ */
QORZELT_API QOR_Result QorZELT_Set_Correct_Dark_TarVal(QorZELTCamera* camera, uint32_t target,
                                                       uint32_t timeoutMs);
/* Returns the target the correction aims for, not the outcome of a correction. Setting a target
   and requesting the correction are separate calls. */
QORZELT_API QOR_Result QorZELT_Get_Correct_Dark_TarVal(QorZELTCamera* camera, uint32_t* target,
                                                       uint32_t timeoutMs);
/* Dark, bright and pixel targets share one signature. Set the target before requesting the
   correction that should use it. */
QORZELT_API QOR_Result QorZELT_Set_Correct_Bright_TarVal(QorZELTCamera* camera, uint32_t target,
                                                         uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Correct_Bright_TarVal(QorZELTCamera* camera, uint32_t* target,
                                                         uint32_t timeoutMs);
/* The third target, again an unsigned value followed by the time limit. Exchanging the two
   compiles, and could turn a long limit into a large target. */
QORZELT_API QOR_Result QorZELT_Set_Correct_Pix_TarVal(QorZELTCamera* camera, uint32_t target,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Correct_Pix_TarVal(QorZELTCamera* camera, uint32_t* target,
                                                      uint32_t timeoutMs);
/* Here the time limit comes before the output, the reverse of the getters. `errorBits` adds detail
   to the returned result, so evaluate both, and supply a variable even if the detail is not
   wanted, because a null pointer gives 10. */
QORZELT_API QOR_Result QorZELT_Req_Dark_Correct(QorZELTCamera* camera, uint32_t timeoutMs,
                                                uint32_t* errorBits);
/* Same order as the dark request: time limit, then error bits. Use separate variables when running
   both requests, otherwise the second overwrites the detail of the first. */
QORZELT_API QOR_Result QorZELT_Req_Bright_Correct(QorZELTCamera* camera, uint32_t timeoutMs,
                                                  uint32_t* errorBits);
/* Has no error word, so the returned result is all a caller learns from this request. */
QORZELT_API QOR_Result QorZELT_Req_Correct_Pix(QorZELTCamera* camera, uint32_t timeoutMs);
/* Sets the gamma value without switching gamma on or off; that is QorZELT_Set_Gamma_Enable. Check
   both results when changing both. */
QORZELT_API QOR_Result QorZELT_Set_Gamma_Config(QorZELTCamera* camera, float gamma,
                                                uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Gamma_Config(QorZELTCamera* camera, float* gamma,
                                                uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Set_Gamma_Enable(QorZELTCamera* camera, QorZELT_FuncEnable enable,
                                                uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Gamma_Enable(QorZELTCamera* camera, QorZELT_FuncEnable* enable,
                                                uint32_t timeoutMs);
/* Switches the pixel correction and carries no target. The target and the request to compute a
   correction have functions of their own above. */
QORZELT_API QOR_Result QorZELT_Set_Pix_Correct_Enable(QorZELTCamera* camera,
                                                      QorZELT_FuncEnable enable,
                                                      uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_Pix_Correct_Enable(QorZELTCamera* camera,
                                                      QorZELT_FuncEnable* enable,
                                                      uint32_t timeoutMs);
/* One double for the whole camera, with no station argument, in contrast to the float lists per
   station of QorZELT_Set_Sensor_Dgain. */
QORZELT_API QOR_Result QorZELT_Set_Global_User_DGain(QorZELTCamera* camera, double gain,
                                                     uint32_t timeoutMs);
/* Needs a double variable. Casting the address of a float would let eight bytes be written into
   four. */
QORZELT_API QOR_Result QorZELT_Get_Global_User_DGain(QorZELTCamera* camera, double* gain,
                                                     uint32_t timeoutMs);

/* ---- Calibration ------------------------------------------------------------------------ */
QORZELT_API QOR_Result QorZELT_Calibrate_Camera(QorZELTCamera* camera, uint32_t target,
                                                uint32_t darkTarget, uint32_t unused1,
                                                uint32_t backlightTarget, uint32_t unused2);

/* ---- Parameter storage in the camera, bandwidth and acquisition rate -------------------- */
QORZELT_API QOR_Result QorZELT_Save_DarkCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
/* Save and Delete form pairs per kind of data and have identical signatures. The name alone
   separates keeping the data from discarding it, so take care when copying these lines. */
QORZELT_API QOR_Result QorZELT_Delete_DarkCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Save_WhiteCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_WhiteCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Save_PixelCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_PixelCorrect_Param(QorZELTCamera* camera, uint32_t timeoutMs);
/* Concerns the device control settings and not the correction data, which have the pairs above.
   Saving one kind does not save the others, so a program that wants everything kept must call each
   Save function and check each result. */
QORZELT_API QOR_Result QorZELT_Save_DeviceControl_Param(QorZELTCamera* camera, uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Delete_DeviceControl_Param(QorZELTCamera* camera,
                                                          uint32_t timeoutMs);
/* The number is in megabits; divide by 8 for megabytes, so 800 megabits is 100 megabytes. */
QORZELT_API QOR_Result QorZELT_Get_BandWidth(QorZELTCamera* camera, double* megabits,
                                             uint32_t timeoutMs);
/* Lines per second, whereas the trigger functions use kHz. Divide by 1000 to compare them: 20000
   lines per second corresponds to 20 kHz, or 50 microseconds per line. */
QORZELT_API QOR_Result QorZELT_Get_AcquisitionRate(QorZELTCamera* camera, double* linesPerSecond,
                                                   uint32_t timeoutMs);

/* ---- Flat-field correction -------------------------------------------------------------- */
QORZELT_API QOR_Result QorZELT_Cmd_FlatfieldCorrect_Initialize(QorZELTCamera* camera);
/* Belongs to the flat-field part of one camera. It is not the library-wide QorZELT_Terminate, and
   it does not close the device. */
QORZELT_API QOR_Result QorZELT_Cmd_FlatfieldCorrect_Terminate(QorZELTCamera* camera);
/* The spelling Calcaute is part of the exported symbol, so renaming it would break programs
   already linked against it. The last two arguments are both int32 and can be exchanged unnoticed:
   pixel count first, fit parameter second. There is no time limit argument. */
QORZELT_API QOR_Result QorZELT_Cmd_FlatfieldCorrect_Calcaute(QorZELTCamera* camera,
                                                             const char* path, uint64_t length,
                                                             int32_t pixelCount,
                                                             int32_t fitParameter);
/* Turns the correction on or off without supplying correction data, and the calculation above
   takes no enable argument. Treat computing and enabling as separate steps with separate results. */
QORZELT_API QOR_Result QorZELT_Set_FlatfieldCorrect_Enable(QorZELTCamera* camera,
                                                           QorZELT_FuncEnable value,
                                                           uint32_t timeoutMs);
QORZELT_API QOR_Result QorZELT_Get_FlatfieldCorrect_Enable(QorZELTCamera* camera,
                                                           QorZELT_FuncEnable* value,
                                                           uint32_t timeoutMs);
/* Takes neither a path nor data, so the caller cannot choose what is stored; that depends on the
   state behind the handle. The flat-field data has its own pair of functions and is not covered by
   the dark, white or pixel Save calls. */
QORZELT_API QOR_Result QorZELT_Save_FlatfieldCorrect_Param(QorZELTCamera* camera,
                                                           uint32_t timeoutMs);
/* Differs from the Save call in name alone. Deleting stored data is also separate from switching
   the correction off, for which QorZELT_Set_FlatfieldCorrect_Enable exists. */
QORZELT_API QOR_Result QorZELT_Delete_FlatfieldCorrect_Param(QorZELTCamera* camera,
                                                             uint32_t timeoutMs);

#ifdef __cplusplus
}
#endif

#endif
