#ifndef QORZELT_IMAGE_TYPES_H
#define QORZELT_IMAGE_TYPES_H

/* The enumerations of the image format commands: pixel format and resolution (the on/off value
 * is qorzelt_enable.h's).
 * Plain enums shared by C and C++ callers. In C++ they have the 32-bit underlying type the
 * camera's registers have, so a value read back from a camera that is none of the enumerators
 * is still a valid value of the type. */

#include <stdint.h>

#include "qorzelt/qorzelt_enable.h"

/* Bytes per pixel of the image (QorZELT_Set_Img_PixFormat). */
QORZELT_CODE_ENUM(QorZELT_PixelFormat){
    QOR_PIXEL_FORMAT_8BIT = 0,  /* one byte per pixel */
    QOR_PIXEL_FORMAT_16BIT = 1  /* two bytes per pixel */
};
typedef enum QorZELT_PixelFormat QorZELT_PixelFormat;

/* Resolution index of a camera (QorZELT_Get_Img_DPI). */
QORZELT_CODE_ENUM(QorZELT_DPI){
    QOR_DPI_300 = 0,
    QOR_DPI_600 = 1,
    QOR_DPI_1200 = 2,
    QOR_DPI_900 = 3,
    QOR_DPI_1800 = 4
};
typedef enum QorZELT_DPI QorZELT_DPI;

#endif
