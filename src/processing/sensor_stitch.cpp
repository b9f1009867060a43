#include "processing/sensor_stitch.h"

qor_zelt_Sensor_Stitch::qor_zelt_Sensor_Stitch(QorZELTCamera_p* owner) : ownerCamera(owner) {}
