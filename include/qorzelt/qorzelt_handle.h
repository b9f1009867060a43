#ifndef QORZELT_HANDLE_H
#define QORZELT_HANDLE_H

/* The camera handle and the callback types, shared by the camera class and the plain C
 * interface. In C the handle is opaque; in C++ it is the camera class itself, so the pointer a
 * callback receives is the same object either way. */

#include "qorzelt/qorzelt_image.h"

#ifdef __cplusplus
class QorZELTCamera;
#else
typedef struct QorZELTCamera QorZELTCamera;
#endif

/* An image callback: the camera (the handle of the plain C interface), the callback thread's
 * status and image buffer, and the user data given at registration. It runs on the callback
 * thread, which waits for it to return. */
typedef void (*QorZELTImageCallback)(QorZELTCamera* camera, CallbackStatus* status,
                                     QorZELT_Buffer* buffer, void* user);
/* A device-removed callback: runs on the camera library's event thread with the user data. */
typedef void (*QorZELTDeviceRemoveCallback)(void* user);

#endif
