#ifndef QORZELT_IMAGE_H
#define QORZELT_IMAGE_H

/* The exported records of image delivery: the composite image an acquisition hands over, the
 * status record the callback thread keeps, and the kinds of image callbacks. Plain C layouts,
 * shared by C and C++ callers. */

#include <stdbool.h>
#include <stdint.h>

#define QORZELT_FUSION_OUTPUTS 8
#define QORZELT_STATUS_TEXT_BYTES 64

/* One composite frame of all stations, filled by QorZELT_AcquireImage (the record is the
 * caller's, or the callback thread's during an image callback). Image, Image2 and Image3 point
 * into the camera's image ring, which has 10 slots unless a larger ring was set: the data stays
 * valid until the stations fill that slot again, about ring-size frames later, and that happens
 * on schedule even while an image callback still reads it. A consumer slower than the camera
 * copies the image out at once or uses a larger ring. The pointers are never valid after the
 * next Start, Close or the camera's destruction. The record never owns memory: nothing in it is
 * freed by the caller. */
typedef struct QorZELT_Buffer {
    uint8_t* Image;        /* the composite frame */
    uint8_t* Image2;       /* interleaved images: start of the second image, else null */
    uint8_t* Image3;       /* three interleaved images: start of the third, else null */
    int32_t Width;         /* bytes per row of the delivered image (pixels times bytes a pixel) */
    int32_t Height;        /* rows (lines): the first station's image height */
    int32_t Stride;        /* bytes per row of the composite as the stations wrote it */
    uint64_t FrameNumber;  /* frame count of the frame delivered, from 1 after Start (the
                            * smallest over the stations); a gap to the last number counts the
                            * frames the caller did not get: overwritten in the ring before they
                            * were taken, or passed over when the caller fell a whole ring
                            * behind (it then resumes half a ring behind the newest frame) */
    int32_t PixelFormat;   /* 0 one byte per pixel, 1 two bytes */
    /* The fusion outputs below are filled (fusion on and the run completed). Output i is result
     * i + 1 of the fusion: 1 albedo, 2 to 4 the normal's x, y, z, 5 and 6 the surface gradients
     * (32-bit floats), 7 the mean of the light images and 8 the albedo (8-bit; empty on the
     * graphics card). They belong to the camera and stay valid for the next four acquisitions
     * with fusion, until the camera is closed. */
    bool FusionValid;
    int32_t FusionWidth;
    int32_t FusionHeight;
    uint8_t* FusionData[QORZELT_FUSION_OUTPUTS];  /* pixel data per output; null when empty */
    void* FusionImages[QORZELT_FUSION_OUTPUTS];   /* the fusion library's image objects */
    int64_t FusionTimeMs;  /* duration of the fusion run, milliseconds */
} QorZELT_Buffer;

/* The callback thread's status, handed to every image callback; owned by the thread and valid
 * only during the call. */
typedef struct CallbackStatus {
    int32_t lastResult;    /* latest result of the thread's image acquisition */
    int64_t acquireCalls;  /* acquisitions the thread made, failed ones included */
    uint8_t flag;          /* metadata state of station 1 (0 image bytes only, 1 whole rows) */
    int32_t frameRate;     /* successful acquisitions begun within the last 1000 ms */
    double lineRate;       /* lines per second of station 1 */
    double dataRate;       /* mebibits per second of station 1 times the port count */
    int32_t portCount;     /* ports of the device */
    int32_t errorCode;     /* lost lines plus time-outs, added up over all stations
                            * (QorZELT_AcquireError's total) */
    char errorText[QORZELT_STATUS_TEXT_BYTES];  /* stations and kinds of trouble, e.g. "1:FrameLost:" */
} CallbackStatus;

/* Kinds of image callbacks (the first argument of QorZELT_RegisterCallback). */
enum QorZELT_CallbackKind {
    QOR_CALLBACK_START = 0,       /* once, when the callback thread starts */
    QOR_CALLBACK_FRAME = 1,       /* for every image the thread acquired */
    QOR_CALLBACK_END = 2,         /* once, when the callback thread ends */
    QOR_CALLBACK_FRAME_LOST = 3,  /* at the acquisition whose count is a frame with lost lines */
    QOR_CALLBACK_TIMEOUT = 4      /* at the acquisition whose count is a frame that timed out */
};

#endif
