// The segmented device types' layout, line delays, stitch ring and stitching. Not built yet:
// every method does nothing, so the common paths may already call them.
#include "interface/qor_zelt_ctrl_private.h"

void QorZELTCamera_p::distributeSegmentLayout() {}

void QorZELTCamera_p::distributeSegmentValues(std::int32_t /*station*/) {}

QOR_Result QorZELTCamera_p::InitializeMemory_1800_dpi() { return QOR_SUCCESS; }

void QorZELTCamera_p::stitchMono1800(QorZELT_Buffer* /*buffer*/) {}
