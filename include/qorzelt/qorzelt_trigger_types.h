#ifndef QORZELT_TRIGGER_TYPES_H
#define QORZELT_TRIGGER_TYPES_H

/* The enumerations of the acquisition, trigger and light timing commands. Values pass between
 * the application and the camera as 32-bit numbers without any check or mapping; the mode codes
 * are the camera firmware's, so only their register fields are described here. */

#include "qorzelt/qorzelt_enable.h"

/* Where a line trigger takes its line pulses from. */
QORZELT_CODE_ENUM(QorZELT_LineTriggerSource){
    QorZELT_Trigger_Internal = 0,  /* the camera's internal timer */
    QorZELT_Trigger_IO = 1,        /* the IO input */
    QorZELT_Trigger_Encoder = 2,   /* the encoder input */
    QorZELT_Trigger_FakeFPGA = 3,  /* the FPGA test-pattern generator (acquisition 1 only) */
    QorZELT_Trigger_None = 255     /* no source: starting acquisition gives 17 */
};
typedef enum QorZELT_LineTriggerSource QorZELT_LineTriggerSource;

/* The camera's IO trigger mode code; its low four bits reach the camera. */
QORZELT_CODE_ENUM(QorZELT_IO_TriggerMode){
    QorZELT_IO_TriggerMode_0 = 0
};
typedef enum QorZELT_IO_TriggerMode QorZELT_IO_TriggerMode;

/* The camera's encoder trigger mode code (bits 0-3 of the encoder control). It must be 0 exactly
 * when the encoder count mode is 0. */
QORZELT_CODE_ENUM(QorZELT_Encoder_TriggerMode){
    QorZELT_Encoder_TriggerMode_Off = 0
};
typedef enum QorZELT_Encoder_TriggerMode QorZELT_Encoder_TriggerMode;

/* The camera's encoder count mode code (bits 4-7 of the encoder control); 0 counts nothing. The
 * type's spelling is the SDK's own. */
QORZELT_CODE_ENUM(QorZELT_Enocder_CountMode){
    QorZELT_Encoder_CountMode_Off = 0
};
typedef enum QorZELT_Enocder_CountMode QorZELT_Enocder_CountMode;

/* The camera's test-pattern mode code; its low four bits reach the camera. */
QORZELT_CODE_ENUM(QorZELT_FakePatternMode){
    QorZELT_FakePatternMode_0 = 0
};
typedef enum QorZELT_FakePatternMode QorZELT_FakePatternMode;

/* How the lights flash within one scan line. */
QORZELT_CODE_ENUM(QorZELT_LED_TriggerMode){
    LED_SingleBrightness = 1,                 /* one phase, two channels at one exposure */
    LED_SeparateTimedFlashingBrightness = 3,  /* two phases: two images interleaved by line */
    LED_BacklightOnly = 4,                    /* one phase, the backlight channel */
    LED_TripleIndependentBrightness = 7       /* three phases: three images interleaved */
};
typedef enum QorZELT_LED_TriggerMode QorZELT_LED_TriggerMode;

#endif
