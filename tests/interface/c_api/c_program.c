/* A C application of the SDK: it includes only the plain C header, takes the address of every
 * function (a missing declaration fails to compile, a missing export fails to link), prints the
 * layout of the exported records and enumerations when asked ("layout"), and otherwise makes one
 * short run on the default simulated device: find, open, information, a line rate set and read
 * back, a four-word counter into an array, frames by callback and by acquisition, the error text,
 * stop, close, terminate. Exit code 0 when every step gave what it should. */
#define _POSIX_C_SOURCE 199309L

#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "qorzelt/qorzelt_c.h"

/* Function pointers with different signatures share one table through this type. C allows a
   function pointer to be cast to another function pointer type and back, but a call through the
   wrong type is undefined. The entries therefore serve as addresses and must not be called without
   casting back to their real signature. */
typedef void (*AnyFunction)(void);

/* Every function of the header, by address. */
static const AnyFunction kFunctions[] = {
    (AnyFunction)QorZELT_SoftWare_Version,
    (AnyFunction)QorZELT_Initialize,
    (AnyFunction)QorZELT_Terminate,
    (AnyFunction)QorZELT_FindDevice,
    (AnyFunction)QorZELT_Cmd_Open,
    (AnyFunction)QorZELT_Cmd_Close,
    (AnyFunction)QorZELT_Get_DevInfo,
    (AnyFunction)QorZELT_Cmd_Start,
    (AnyFunction)QorZELT_Cmd_Stop,
    (AnyFunction)QorZELT_AcquireImage,
    (AnyFunction)QorZELT_AcquireError,
    (AnyFunction)QorZELT_RegisterCallback,
    (AnyFunction)QorZELT_UnRegisterCallback,
    (AnyFunction)QorZELT_RegisterCallback_DeviceRemove,
    (AnyFunction)QorZELT_UnRegisterCallback_DeviceRemove,
    (AnyFunction)QorZELT_Get_DevPrm,
    (AnyFunction)QorZELT_Set_DevPrm,
    (AnyFunction)QorZELT_Set_MetaData_State,
    (AnyFunction)QorZELT_Get_MetaData_State,
    (AnyFunction)QorZELT_Set_Img_TransHeight,
    (AnyFunction)QorZELT_Get_Img_TransHeight,
    (AnyFunction)QorZELT_Set_Img_CombTimeout,
    (AnyFunction)QorZELT_Get_Img_CombTimeout,
    (AnyFunction)QorZELT_Set_Img_PixFormat,
    (AnyFunction)QorZELT_Get_Img_PixFormat,
    (AnyFunction)QorZELT_Set_Img_FrameBitsCycle,
    (AnyFunction)QorZELT_Get_Img_FrameBitsCycle,
    (AnyFunction)QorZELT_Get_Img_DPI,
    (AnyFunction)QorZELT_Set_Acq_TrigSource,
    (AnyFunction)QorZELT_Set_Acq_Intern_TrigPeriod,
    (AnyFunction)QorZELT_Set_Acq_Intern_TrigNums,
    (AnyFunction)QorZELT_Set_Acq_IO_TrigPeriod,
    (AnyFunction)QorZELT_Set_Acq_IO_Mode,
    (AnyFunction)QorZELT_Set_Acq_IO_TrigNums,
    (AnyFunction)QorZELT_Set_Acq_IO_OutputDelay,
    (AnyFunction)QorZELT_Set_Acq_IO_FilterWidth,
    (AnyFunction)QorZELT_Set_Acq_IO_InputDiv,
    (AnyFunction)QorZELT_Set_Acq_Encoder_CountMode,
    (AnyFunction)QorZELT_Set_Acq_Encoder_TriggerMode,
    (AnyFunction)QorZELT_Set_Acq_Encoder_Ignore,
    (AnyFunction)QorZELT_Set_Acq_Encoder_FilterWidth,
    (AnyFunction)QorZELT_Set_Acq_Encoder_InputDiv,
    (AnyFunction)QorZELT_Set_Acq_Encoder_Enable_InputMultiple,
    (AnyFunction)QorZELT_Set_Acq_Encoder_InputMultiple,
    (AnyFunction)QorZELT_Set_Acq_Fake_FPGA_Mode,
    (AnyFunction)QorZELT_Set_Acq_Fake_FPGA_Period,
    (AnyFunction)QorZELT_Set_Acq_Fake_FPGA_Format,
    (AnyFunction)QorZELT_Set_Acq2_Enable,
    (AnyFunction)QorZELT_Set_Acq2_TrigSource,
    (AnyFunction)QorZELT_Set_Acq2_Intern_TrigPeriod,
    (AnyFunction)QorZELT_Set_Acq2_Intern_TrigNums,
    (AnyFunction)QorZELT_Set_Acq2_IO_TrigPeriod,
    (AnyFunction)QorZELT_Set_Acq2_IO_Mode,
    (AnyFunction)QorZELT_Set_Acq2_IO_TrigNums,
    (AnyFunction)QorZELT_Set_Acq2_IO_OutputDelay,
    (AnyFunction)QorZELT_Set_Acq2_IO_FilterWidth,
    (AnyFunction)QorZELT_Set_Acq2_IO_InputDiv,
    (AnyFunction)QorZELT_Set_Acq2_Encoder_CountMode,
    (AnyFunction)QorZELT_Set_Acq2_Encoder_TriggerMode,
    (AnyFunction)QorZELT_Set_Acq2_Encoder_Ignore,
    (AnyFunction)QorZELT_Set_Acq2_Encoder_FilterWidth,
    (AnyFunction)QorZELT_Set_Acq2_Encoder_InputDiv,
    (AnyFunction)QorZELT_Set_Acq2_Encoder_Enable_InputMultiple,
    (AnyFunction)QorZELT_Set_Acq2_Encoder_InputMultiple,
    (AnyFunction)QorZELT_Get_Acq_TrigSource,
    (AnyFunction)QorZELT_Get_Acq_Intern_TrigPeriod,
    (AnyFunction)QorZELT_Get_Acq_Intern_TrigNums,
    (AnyFunction)QorZELT_Get_Acq_IO_TrigPeriod,
    (AnyFunction)QorZELT_Get_Acq_IO_Mode,
    (AnyFunction)QorZELT_Get_Acq_IO_TrigNums,
    (AnyFunction)QorZELT_Get_Acq_IO_OutputDelay,
    (AnyFunction)QorZELT_Get_Acq_IO_FilterWidth,
    (AnyFunction)QorZELT_Get_Acq_IO_InputDiv,
    (AnyFunction)QorZELT_Get_Acq_Encoder_CountMode,
    (AnyFunction)QorZELT_Get_Acq_Encoder_TriggerMode,
    (AnyFunction)QorZELT_Get_Acq_Encoder_Ignore,
    (AnyFunction)QorZELT_Get_Acq_Encoder_FilterWidth,
    (AnyFunction)QorZELT_Get_Acq_Encoder_InputDiv,
    (AnyFunction)QorZELT_Get_Acq_Encoder_Enable_InputMultiple,
    (AnyFunction)QorZELT_Get_Acq_Encoder_InputMultiple,
    (AnyFunction)QorZELT_Get_Acq_Fake_FPGA_Mode,
    (AnyFunction)QorZELT_Get_Acq_Fake_FPGA_Period,
    (AnyFunction)QorZELT_Get_Acq2_Enable,
    (AnyFunction)QorZELT_Get_Acq2_TrigSource,
    (AnyFunction)QorZELT_Get_Acq2_Intern_TrigPeriod,
    (AnyFunction)QorZELT_Get_Acq2_Intern_TrigNums,
    (AnyFunction)QorZELT_Get_Acq2_IO_TrigPeriod,
    (AnyFunction)QorZELT_Get_Acq2_IO_Mode,
    (AnyFunction)QorZELT_Get_Acq2_IO_TrigNums,
    (AnyFunction)QorZELT_Get_Acq2_IO_OutputDelay,
    (AnyFunction)QorZELT_Get_Acq2_IO_FilterWidth,
    (AnyFunction)QorZELT_Get_Acq2_IO_InputDiv,
    (AnyFunction)QorZELT_Get_Acq2_Encoder_CountMode,
    (AnyFunction)QorZELT_Get_Acq2_Encoder_TriggerMode,
    (AnyFunction)QorZELT_Get_Acq2_Encoder_Ignore,
    (AnyFunction)QorZELT_Get_Acq2_Encoder_FilterWidth,
    (AnyFunction)QorZELT_Get_Acq2_Encoder_InputDiv,
    (AnyFunction)QorZELT_Get_Acq2_Encoder_Enable_InputMultiple,
    (AnyFunction)QorZELT_Get_Acq2_Encoder_InputMultiple,
    (AnyFunction)QorZELT_Set_LED_TriggerMode,
    (AnyFunction)QorZELT_Get_LED_TriggerMode,
    (AnyFunction)QorZELT_Get_Timing_Cycle,
    (AnyFunction)QorZELT_Get_TimeLine_Max,
    (AnyFunction)QorZELT_Set_LED_ExposureTime1,
    (AnyFunction)QorZELT_Set_LED_ExposureTime2,
    (AnyFunction)QorZELT_Set_LED_ExposureTime3,
    (AnyFunction)QorZELT_Get_LED_ExposureTime1,
    (AnyFunction)QorZELT_Get_LED_ExposureTime2,
    (AnyFunction)QorZELT_Get_LED_ExposureTime3,
    (AnyFunction)QorZELT_Set_Dev_TestReg,
    (AnyFunction)QorZELT_Get_Dev_TestReg,
    (AnyFunction)QorZELT_Cmd_SensorReset,
    (AnyFunction)QorZELT_Cmd_FPGAReset,
    (AnyFunction)QorZELT_Cmd_DeviceReset,
    (AnyFunction)QorZELT_Get_Camera_Counter,
    (AnyFunction)QorZELT_Cmd_Clear_ImageCounters,
    (AnyFunction)QorZELT_Get_ImgCntr_Trigger,
    (AnyFunction)QorZELT_Get_ImgCntr_Trigger_Limit,
    (AnyFunction)QorZELT_Get_ImgCntr_8p_Frame,
    (AnyFunction)QorZELT_Get_ImgCntr_Ir_Frame,
    (AnyFunction)QorZELT_Get_ImgCntr_Fake_Frame,
    (AnyFunction)QorZELT_Get_ImgCntr_Iport_Frame,
    (AnyFunction)QorZELT_Get_ImgCntr_Sensor_Data,
    (AnyFunction)QorZELT_Get_ImgCntr_Sensor_Frame,
    (AnyFunction)QorZELT_Get_ImgCntr_Data_Cap,
    (AnyFunction)QorZELT_Get_ImgCntr_Insert,
    (AnyFunction)QorZELT_Get_ImgCntr_Cache,
    (AnyFunction)QorZELT_Get_ImgCntr_Br_Frame,
    (AnyFunction)QorZELT_Get_ImgCntr_Ip_Frame,
    (AnyFunction)QorZELT_Get_FPGA_Temperature,
    (AnyFunction)QorZELT_Get_Device_Temperature,
    (AnyFunction)QorZELT_Get_Device_RTC,
    (AnyFunction)QorZELT_Get_Device_RTC_Str,
    (AnyFunction)Advanced_Permissions_Block_Read,
    (AnyFunction)Advanced_Permissions_Block_Write,
    (AnyFunction)Advanced_Permissions_Register_Read_Single,
    (AnyFunction)Advanced_Permissions_Register_Read_Multiple,
    (AnyFunction)Advanced_Permissions_Register_Write_ALL,
    (AnyFunction)Advanced_Permissions_Register_Write_Single,
    (AnyFunction)Advanced_Permissions_Register_Write_Multiple,
    (AnyFunction)QorZELT_Set_ROI_Enable,
    (AnyFunction)QorZELT_Get_ROI_Enable,
    (AnyFunction)QorZELT_Set_ROI_Rangle,
    (AnyFunction)QorZELT_Get_ROI_Rangle,
    (AnyFunction)QorZELT_Set_PMSFusion_Enable,
    (AnyFunction)QorZELT_Get_PMSFusion_Enable,
    (AnyFunction)QorZELT_Set_PMSFusion_Param,
    (AnyFunction)QorZELT_Get_PMSFusion_Param,
    (AnyFunction)QorZELT_Set_Acq_Blend_Enable,
    (AnyFunction)QorZELT_Get_Acq_Blend_Enable,
    (AnyFunction)QorZELT_Set_Acq2_Blend_Enable,
    (AnyFunction)QorZELT_Get_Acq2_Blend_Enable,
    (AnyFunction)QorZELT_Set_Acq_BlendStart_TrigSource,
    (AnyFunction)QorZELT_Get_Acq_BlendStart_TrigSource,
    (AnyFunction)QorZELT_Set_Acq2_BlendStart_TrigSource,
    (AnyFunction)QorZELT_Get_Acq2_BlendStart_TrigSource,
    (AnyFunction)QorZELT_Set_Acq_BlendEnd_TrigSource,
    (AnyFunction)QorZELT_Get_Acq_BlendEnd_TrigSource,
    (AnyFunction)QorZELT_Set_Acq2_BlendEnd_TrigSource,
    (AnyFunction)QorZELT_Get_Acq2_BlendEnd_TrigSource,
    (AnyFunction)QorZELT_Set_Acq_BlendStart_IOMode,
    (AnyFunction)QorZELT_Get_Acq_BlendStart_IOMode,
    (AnyFunction)QorZELT_Set_Acq2_BlendStart_IOMode,
    (AnyFunction)QorZELT_Get_Acq2_BlendStart_IOMode,
    (AnyFunction)QorZELT_Set_Acq_BlendEnd_IOMode,
    (AnyFunction)QorZELT_Get_Acq_BlendEnd_IOMode,
    (AnyFunction)QorZELT_Set_Acq2_BlendEnd_IOMode,
    (AnyFunction)QorZELT_Get_Acq2_BlendEnd_IOMode,
    (AnyFunction)QorZELT_Set_Acq_BlendEnd_EncoderWidth,
    (AnyFunction)QorZELT_Get_Acq_BlendEnd_EncoderWidth,
    (AnyFunction)QorZELT_Set_Acq2_BlendEnd_EncoderWidth,
    (AnyFunction)QorZELT_Get_Acq2_BlendEnd_EncoderWidth,
    (AnyFunction)QorZELT_Set_Acq_BlendEnd_TriggerNum,
    (AnyFunction)QorZELT_Get_Acq_BlendEnd_TriggerNum,
    (AnyFunction)QorZELT_Set_Acq2_BlendEnd_TriggerNum,
    (AnyFunction)QorZELT_Get_Acq2_BlendEnd_TriggerNum,
    (AnyFunction)QorZELT_Set_Acq_BlendEnd_TimerMS,
    (AnyFunction)QorZELT_Get_Acq_BlendEnd_TimerMS,
    (AnyFunction)QorZELT_Set_Acq2_BlendEnd_TimerMS,
    (AnyFunction)QorZELT_Get_Acq2_BlendEnd_TimerMS,
    (AnyFunction)QorZELT_Set_Acq_BlendStart_ManualStart,
    (AnyFunction)QorZELT_Set_Acq2_BlendStart_ManualStart,
    (AnyFunction)QorZELT_Set_Acq_BlendEnd_ManualEnd,
    (AnyFunction)QorZELT_Set_Acq2_BlendEnd_ManualEnd,
    (AnyFunction)QorZELT_Save_ConfigFile,
    (AnyFunction)QorZELT_Load_ConfigFile,
    (AnyFunction)QorZELT_Set_Sensor_Offset,
    (AnyFunction)QorZELT_Set_Sensor_Dgain,
    (AnyFunction)QorZELT_Get_Sensor_Offset,
    (AnyFunction)QorZELT_Get_Sensor_Dgain,
    (AnyFunction)QorZELT_Set_Correct_Dark_TarVal,
    (AnyFunction)QorZELT_Get_Correct_Dark_TarVal,
    (AnyFunction)QorZELT_Set_Correct_Bright_TarVal,
    (AnyFunction)QorZELT_Get_Correct_Bright_TarVal,
    (AnyFunction)QorZELT_Set_Correct_Pix_TarVal,
    (AnyFunction)QorZELT_Get_Correct_Pix_TarVal,
    (AnyFunction)QorZELT_Req_Dark_Correct,
    (AnyFunction)QorZELT_Req_Bright_Correct,
    (AnyFunction)QorZELT_Req_Correct_Pix,
    (AnyFunction)QorZELT_Set_Gamma_Config,
    (AnyFunction)QorZELT_Get_Gamma_Config,
    (AnyFunction)QorZELT_Set_Gamma_Enable,
    (AnyFunction)QorZELT_Get_Gamma_Enable,
    (AnyFunction)QorZELT_Set_Pix_Correct_Enable,
    (AnyFunction)QorZELT_Get_Pix_Correct_Enable,
    (AnyFunction)QorZELT_Set_Global_User_DGain,
    (AnyFunction)QorZELT_Get_Global_User_DGain,
    (AnyFunction)QorZELT_Calibrate_Camera,
    (AnyFunction)QorZELT_Save_DarkCorrect_Param,
    (AnyFunction)QorZELT_Delete_DarkCorrect_Param,
    (AnyFunction)QorZELT_Save_WhiteCorrect_Param,
    (AnyFunction)QorZELT_Delete_WhiteCorrect_Param,
    (AnyFunction)QorZELT_Save_PixelCorrect_Param,
    (AnyFunction)QorZELT_Delete_PixelCorrect_Param,
    (AnyFunction)QorZELT_Save_DeviceControl_Param,
    (AnyFunction)QorZELT_Delete_DeviceControl_Param,
    (AnyFunction)QorZELT_Get_BandWidth,
    (AnyFunction)QorZELT_Get_AcquisitionRate,
    (AnyFunction)QorZELT_Cmd_FlatfieldCorrect_Initialize,
    (AnyFunction)QorZELT_Cmd_FlatfieldCorrect_Terminate,
    (AnyFunction)QorZELT_Cmd_FlatfieldCorrect_Calcaute,
    (AnyFunction)QorZELT_Set_FlatfieldCorrect_Enable,
    (AnyFunction)QorZELT_Get_FlatfieldCorrect_Enable,
    (AnyFunction)QorZELT_Save_FlatfieldCorrect_Param,
    (AnyFunction)QorZELT_Delete_FlatfieldCorrect_Param,
};

/* The # operator turns the macro arguments into text, so a field at byte 8 of a record R prints as
   "R.field 8". The semicolon is part of the macro, so a use of it is a complete statement without
   one of its own. */
#define QZ_LAYOUT(record, field) \
    printf("%s.%s %zu\n", #record, #field, offsetof(record, field));
/* Prints the type name and its size in bytes; %zu is the format for the size_t that sizeof yields. */
#define QZ_SIZE(type) printf("%s %zu\n", #type, sizeof(type));

/* The list is included inside the function body, so its entries expand to statements that run in
   the order they are written. Whatever is added to that list must be valid within a function. No
   device is touched here. */
static void printLayout(void) {
#include "layout_items.h"
}

/* Shared between run(), which owns it on its stack, and onFrame, which gets its address as the
   user pointer. It has to stay alive for as long as the callback is registered. */
typedef struct FrameCount {
    /* Not atomic because it is written once, before the callback is registered, and only read
       after that. */
    QorZELTCamera* camera;
    atomic_int frames; /* written on the callback thread, read by the program */
    /* Counts callbacks whose arguments were wrong in either way: another camera pointer than the
       opened one, or a NULL buffer. */
    atomic_int wrongCamera;
} FrameCount;

/* Checks its arguments and counts, and does nothing else. It prints nothing and returns nothing,
   so a problem seen on the callback thread reaches run() through the counters. */
static void onFrame(QorZELTCamera* camera, CallbackStatus* status, QorZELT_Buffer* buffer,
                    void* user) {
    /* The pointer is the &count given at registration; registering this function with any other
       user pointer would make the cast invalid. */
    FrameCount* count = (FrameCount*)user;
    (void)status;
    /* The error counter goes up before the frame counter. Both use sequentially consistent
       atomics, so once run() has seen five frames it also sees any error those five callbacks
       found. With the two lines swapped, a frame could be counted before its error was. */
    if (camera != count->camera || buffer == NULL) atomic_fetch_add(&count->wrongCamera, 1);
    atomic_fetch_add(&count->frames, 1);
}

/* Reports the step and always returns 1, so "return failed(...)" both prints the reason and ends
   run() with the failing exit code. The number is not always an SDK result: the count checks cast
   the unexpected count into it, so two devices print "step device count gave 2". */
static int failed(const char* step, QOR_Result result) {
    printf("step %s gave %d\n", step, (int)result);
    return 1;
}

/* Evaluates the call once and, on anything but QOR_SUCCESS, returns from the enclosing function,
   which must therefore return int. The do/while(0) makes the macro a single statement that takes a
   semicolon. #call keeps the source text of the call, so the message shows the arguments by name,
   such as QOR_CALLBACK_FRAME, and not their values. Inside a loop it leaves the whole function,
   not just the loop. */
#define STEP(call)                                       \
    do {                                                 \
        QOR_Result step_result = (call);                 \
        if (step_result != QOR_SUCCESS) return failed(#call, step_result); \
    } while (0)

/* Returns 0 when all steps passed and 1 at the first one that did not; later steps depend on
   earlier ones, so nothing is attempted after a failure. */
static int run(void) {
    /* Static storage keeps the two records off the stack and starts them zeroed, so a count that
       was never filled in reads 0 and fails its check. */
    static QorZELT_DeviceInfoList list;
    static QorZELT_DeviceInfo info;
    QorZELTCamera* camera = NULL;
    QorZELT_Buffer buffer;
    FrameCount count;
    /* Starts at a nonzero value on purpose of the later check: total must be 0 there, so a call
       that succeeds without writing it is caught. */
    uint32_t total = 99;
    char text[256];
    /* Zero lies outside the accepted range below, so a getter that succeeds without writing its
       output fails the read-back check. */
    float kHz = 0.0f;
    /* One word more than the counter call is told about; the fifth is a guard. */
    uint32_t words[5];
    int i;

    STEP(QorZELT_Initialize());
    STEP(QorZELT_FindDevice(&list));
    /* Index 0 is opened next, so exactly one device must be listed for the run to know which one
       it gets. */
    if (list.Count != 1) return failed("device count", (QOR_Result)list.Count);
    STEP(QorZELT_Cmd_Open(&camera, 0));
    STEP(QorZELT_Get_DevInfo(camera, &info));
    if (info.PortCount != 3) return failed("port count", (QOR_Result)info.PortCount);
    STEP(QorZELT_Set_Acq_Intern_TrigPeriod(camera, 20.0f, 1000));
    STEP(QorZELT_Get_Acq_Intern_TrigPeriod(camera, &kHz, 1000));
    /* The value was set to 20.0 and may come back up to about 0.1 off, so the check is a range and
       not an equality of floats. The float does not fit the result argument, so QOR_FAILED is
       reported in its place. */
    if (kHz < 19.9f || kHz > 20.1f) return failed("line rate read back", QOR_FAILED);
    /* Fills every byte with 0xee, which makes each 32-bit word 0xeeeeeeee whatever the byte order. */
    memset(words, 0xee, sizeof words);
    STEP(QorZELT_Get_ImgCntr_Sensor_Data(camera, 1, words, 4, 1000));
    /* The call was given room for four words, words[0] to words[3]. A changed words[4] means it
       wrote past the array length it was told. The four counter values themselves are not checked. */
    if (words[4] != 0xeeeeeeeeu) return failed("counter words", QOR_FAILED);

    /* All three fields are set before registration, since from then on the callback may use them
       on its own thread. atomic_init is not itself an atomic operation, so it must not run while
       another thread can reach the object. */
    count.camera = camera;
    atomic_init(&count.frames, 0);
    atomic_init(&count.wrongCamera, 0);
    STEP(QorZELT_RegisterCallback(camera, QOR_CALLBACK_FRAME, onFrame, &count));
    STEP(QorZELT_Cmd_Start(camera));
    /* Polls for the fifth frame with pauses of 5 ms, at most 2000 of them, so a device that
       delivers nothing ends the wait after roughly 10 seconds instead of hanging. Normally the
       loop ends as soon as five frames are counted. */
    for (i = 0; i < 2000 && atomic_load(&count.frames) < 5; ++i) {
        /* The callback thread runs on its own; the frames arrive at 20 kHz line rate. */
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, NULL);
    }
    /* Acquisition is stopped before the result is judged, so a timed-out wait also goes through
       the stop. */
    STEP(QorZELT_Cmd_Stop(camera));
    /* The loop also ends when its rounds run out, so the frame count has to be tested again here.
       More than five frames are fine, because frames may keep arriving between the last poll and
       the stop. */
    if (atomic_load(&count.frames) < 5 || atomic_load(&count.wrongCamera) != 0) {
        return failed("callback frames", QOR_FAILED);
    }

    /* The second run fetches frames by call, so onFrame is removed while acquisition is stopped
       and before it starts again. After this, count is no longer needed. */
    STEP(QorZELT_UnRegisterCallback(camera, QOR_CALLBACK_FRAME));
    STEP(QorZELT_Cmd_Start(camera));
    for (i = 0; i < 3; ++i) {
        /* Clearing the record in every round keeps the fields of the previous frame from passing
           the check below. If a call succeeded without filling it, Image would be NULL and the
           sizes 0. */
        memset(&buffer, 0, sizeof buffer);
        STEP(QorZELT_AcquireImage(camera, &buffer));
        if (buffer.Image == NULL || buffer.Width <= 0 || buffer.Height <= 0) {
            return failed("image fields", QOR_FAILED);
        }
    }
    /* Asked while acquisition is still running, after the three frames were taken. The buffer size
       goes along with text so the callee knows its room of 256 bytes; the text is not examined,
       only the success of the call and the total. */
    STEP(QorZELT_AcquireError(camera, &total, text, (int32_t)sizeof text));
    if (total != 0) return failed("lost lines", (QOR_Result)total);
    STEP(QorZELT_Cmd_Stop(camera));
    STEP(QorZELT_Cmd_Close(camera));
    /* Here the expected answer is an error code, so STEP cannot be used: it would treat
       QOR_NOT_OPEN as a failure. The same pointer is passed again, which requires the handle to
       stay usable as an argument after the first close. */
    if (QorZELT_Cmd_Close(camera) != QOR_NOT_OPEN) return failed("second close", QOR_FAILED);
    /* Comes last, once the camera has been closed. */
    STEP(QorZELT_Terminate());
    return 0;
}

int main(int argc, char** argv) {
    /* This is the one place that reads the table; no entry is called. */
    if (kFunctions[0] == NULL) return 1;
    /* argc is tested first, so argv[1] is not read when no argument was given. Any other argument
       is ignored and leads to the normal run. */
    if (argc > 1 && strcmp(argv[1], "layout") == 0) {
        printLayout();
        return 0;
    }
    /* The 0 or 1 from run() becomes the exit code of the process. */
    return run();
}
