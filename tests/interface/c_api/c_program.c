/* A C application of the SDK: it includes only the plain C header, takes the address of every
 * function (a missing declaration fails to compile, a missing export fails to link), prints the
 * layout of the exported records when asked ("layout"), and otherwise makes one short run on the
 * default simulated device: find, open, information, a line rate, frames by callback and by
 * acquisition, the error text, stop, close, terminate. Exit code 0 when every step gave what it
 * should. */
#define _POSIX_C_SOURCE 199309L

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "qorzelt/qorzelt_c.h"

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
    (AnyFunction)QorZELT_Set_Acq_Intern_TrigPeriod,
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

#define LAYOUT(record, field) printf("%s.%s %zu\n", #record, #field, offsetof(record, field))
#define SIZE(type) printf("%s %zu\n", #type, sizeof(type))

static void printLayout(void) {
    SIZE(QorZELT_Buffer);
    LAYOUT(QorZELT_Buffer, Image);
    LAYOUT(QorZELT_Buffer, Width);
    LAYOUT(QorZELT_Buffer, FrameNumber);
    LAYOUT(QorZELT_Buffer, FusionValid);
    LAYOUT(QorZELT_Buffer, FusionData);
    LAYOUT(QorZELT_Buffer, FusionImages);
    LAYOUT(QorZELT_Buffer, FusionTimeMs);
    SIZE(CallbackStatus);
    LAYOUT(CallbackStatus, acquireCalls);
    LAYOUT(CallbackStatus, flag);
    LAYOUT(CallbackStatus, lineRate);
    LAYOUT(CallbackStatus, errorText);
    SIZE(QorZELT_PortInfo);
    SIZE(QorZELT_SerialPortInfo);
    SIZE(QorZELT_DeviceInfo);
    SIZE(QorZELT_DeviceInfoList);
    LAYOUT(QorZELT_DeviceInfoList, Count);
    SIZE(QOR_Result);
    SIZE(enum QorZELT_CallbackKind);
}

typedef struct FrameCount {
    QorZELTCamera* camera;
    int frames;
    int wrongCamera;
} FrameCount;

static void onFrame(QorZELTCamera* camera, CallbackStatus* status, QorZELT_Buffer* buffer,
                    void* user) {
    FrameCount* count = (FrameCount*)user;
    (void)status;
    if (camera != count->camera || buffer == NULL) count->wrongCamera++;
    count->frames++;
}

static int failed(const char* step, QOR_Result result) {
    printf("step %s gave %d\n", step, (int)result);
    return 1;
}

#define STEP(call)                                       \
    do {                                                 \
        QOR_Result step_result = (call);                 \
        if (step_result != QOR_SUCCESS) return failed(#call, step_result); \
    } while (0)

static int run(void) {
    static QorZELT_DeviceInfoList list;
    static QorZELT_DeviceInfo info;
    QorZELTCamera* camera = NULL;
    QorZELT_Buffer buffer;
    FrameCount count;
    uint32_t total = 99;
    char text[256];
    int i;

    STEP(QorZELT_Initialize());
    STEP(QorZELT_FindDevice(&list));
    if (list.Count != 1) return failed("device count", (QOR_Result)list.Count);
    STEP(QorZELT_Cmd_Open(&camera, 0));
    STEP(QorZELT_Get_DevInfo(camera, &info));
    if (info.PortCount != 3) return failed("port count", (QOR_Result)info.PortCount);
    STEP(QorZELT_Set_Acq_Intern_TrigPeriod(camera, 20.0f, 1000));

    memset(&count, 0, sizeof count);
    count.camera = camera;
    STEP(QorZELT_RegisterCallback(camera, QOR_CALLBACK_FRAME, onFrame, &count));
    STEP(QorZELT_Cmd_Start(camera));
    for (i = 0; i < 2000 && count.frames < 5; ++i) {
        /* The callback thread runs on its own; the frames arrive at 20 kHz line rate. */
        struct timespec pause = {0, 5000000};
        nanosleep(&pause, NULL);
    }
    STEP(QorZELT_Cmd_Stop(camera));
    if (count.frames < 5 || count.wrongCamera != 0) return failed("callback frames", QOR_FAILED);

    STEP(QorZELT_UnRegisterCallback(camera, QOR_CALLBACK_FRAME));
    STEP(QorZELT_Cmd_Start(camera));
    for (i = 0; i < 3; ++i) {
        memset(&buffer, 0, sizeof buffer);
        STEP(QorZELT_AcquireImage(camera, &buffer));
        if (buffer.Image == NULL || buffer.Width <= 0 || buffer.Height <= 0) {
            return failed("image fields", QOR_FAILED);
        }
    }
    STEP(QorZELT_AcquireError(camera, &total, text, (int32_t)sizeof text));
    if (total != 0) return failed("lost lines", (QOR_Result)total);
    STEP(QorZELT_Cmd_Stop(camera));
    STEP(QorZELT_Cmd_Close(camera));
    if (QorZELT_Cmd_Close(camera) != QOR_NOT_OPEN) return failed("second close", QOR_FAILED);
    STEP(QorZELT_Terminate());
    return 0;
}

int main(int argc, char** argv) {
    if (kFunctions[0] == NULL) return 1;
    if (argc > 1 && strcmp(argv[1], "layout") == 0) {
        printLayout();
        return 0;
    }
    return run();
}
