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
 * thread, which waits for it to return: a slow callback delays the next acquisition, and the
 * frames the stations deliver meanwhile overwrite the ring (see QorZELT_Buffer::Image). The
 * status and buffer belong to the thread and are valid only during the call. From inside a
 * callback the camera's calls may be made (Stop, Start, Close, AcquireError, Get_DevInfo,
 * callback registration; even destroying the camera); an exception it throws is logged and
 * otherwise ignored. */
typedef void (*QorZELTImageCallback)(QorZELTCamera* camera, CallbackStatus* status,
                                     QorZELT_Buffer* buffer, void* user);
/* A device-removed callback: runs on the camera library's event thread with the user data, once
 * per removed station, after that station was marked closed. It may stop or close the camera
 * (no SDK lock is held while it runs). */
typedef void (*QorZELTDeviceRemoveCallback)(void* user);

#endif
