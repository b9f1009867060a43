#ifndef QORZELT_H
#define QORZELT_H

/* Umbrella header of the SDK: the camera class, the exported records (identity, images, callback
 * status), the enumerations and QOR_Result. */
#include "qorzelt/qor_result.h"
#include "qorzelt/qorzelt_export.h"
#include "qorzelt/qorzelt_records.h"
#include "qorzelt/qorzelt_image.h"
#include "qorzelt/qorzelt_handle.h"
#include "qorzelt/qorzelt_image_types.h"
#include "qorzelt/qorzelt_enable.h"
#include "qorzelt/qorzelt_trigger_types.h"
#include "qorzelt/qorzelt_camera.h"

#endif
