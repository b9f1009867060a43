#ifndef QORZELT_SIM_SIM_H
#define QORZELT_SIM_SIM_H

// Everything of the simulated network's register side.

#include "qorzelt_sim/call_faults.h"
#include "qorzelt_sim/device.h"
#include "qorzelt_sim/journal.h"
#include "qorzelt_sim/line_sequence.h"
#include "qorzelt_sim/model.h"
#include "qorzelt_sim/network.h"
#include "qorzelt_sim/network_config.h"
#include "qorzelt_sim/register_file.h"
#include "qorzelt_sim/station.h"
#include "qorzelt_sim/types.h"

#endif
