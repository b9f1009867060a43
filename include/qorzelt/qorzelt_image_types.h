#ifndef QORZELT_IMAGE_TYPES_H
#define QORZELT_IMAGE_TYPES_H

/* The enumerations of the image format commands: pixel format, resolution and the on/off value.
 * Plain enums shared by C and C++ callers. In C++ they have the 32-bit underlying type the
 * camera's registers have, so a value read back from a camera that is none of the enumerators
 * is still a valid value of the type. */

#include <stdint.h>

#ifndef QORZELT_ENUM_INT32
#ifdef __cplusplus
#define QORZELT_ENUM_INT32 : int32_t
#else
#define QORZELT_ENUM_INT32
#endif
#endif

/* Bytes per pixel of the image (QorZELT_Set_Img_PixFormat). */
enum QorZELT_PixelFormat QORZELT_ENUM_INT32 {
    QOR_PIXEL_FORMAT_8BIT = 0,  /* one byte per pixel */
    QOR_PIXEL_FORMAT_16BIT = 1  /* two bytes per pixel */
};
typedef enum QorZELT_PixelFormat QorZELT_PixelFormat;

/* Resolution index of a camera (QorZELT_Get_Img_DPI). */
enum QorZELT_DPI QORZELT_ENUM_INT32 {
    QOR_DPI_300 = 0,
    QOR_DPI_600 = 1,
    QOR_DPI_1200 = 2,
    QOR_DPI_900 = 3,
    QOR_DPI_1800 = 4
};
typedef enum QorZELT_DPI QorZELT_DPI;

/* An on/off setting (for example the metadata state). */
enum QorZELT_FuncEnable QORZELT_ENUM_INT32 {
    QOR_FUNC_DISABLE = 0,
    QOR_FUNC_ENABLE = 1
};
typedef enum QorZELT_FuncEnable QorZELT_FuncEnable;

#endif
