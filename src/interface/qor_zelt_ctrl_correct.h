#pragma once

// The bodies of the per-sensor, correction-target and correction-request methods of the camera,
// on the private camera object, so that the software corrections and the calibration call the
// same code the application does. Each runs on the caller's thread; none takes a lock.

#include <cstdint>
#include <vector>

#include "qorzelt/qor_result.h"

class QorZELTCamera_p;

namespace qorzelt {

// One vector of per-sensor values per station, in station-list order.
using SensorValueLists = std::vector<std::vector<float>>;

// Writers: 26 no station; 10 fewer lists than stations or a list shorter than the first
// station's sensor count (nothing written); 1 with "Station:{}, Set_Offset_Value() error,
// ret:{}" (or the Dgain text) at the first failing station, earlier ones keeping their values.
QOR_Result setSensorOffsets(QorZELTCamera_p& camera, const SensorValueLists& values);
QOR_Result setSensorGains(QorZELTCamera_p& camera, const SensorValueLists& values);
// Offsets of 0 and unity digital gains (0 on devices whose type digit 0 is 2) on every station
// in list order; false at the first station that refuses either.
bool resetSensorValues(QorZELTCamera_p& camera);
// Readers: 26 no station; the output is emptied, then one list of the sensor count per station
// is appended; 1 with the Get_ text at the first failing station (output: the stations before).
QOR_Result getSensorOffsets(QorZELTCamera_p& camera, SensorValueLists& values);
QOR_Result getSensorGains(QorZELTCamera_p& camera, SensorValueLists& values);

// Whether the camera has the FPGA's flat-field function. Its pixel-correction registers then hold
// the flat-field coefficients, so the pixel correction's own commands are refused there.
bool flatFieldCamera(const QorZELTCamera_p& camera);

enum class CorrectTarget { Dark, Bright, Pixel };
// The target grey value of a correction from the first station's register, (word >> 2) & 0xFF.
// 26 no station, first station not open or without handle; 60 failed read. On failure the
// output is rewritten as (its previous content >> 2) & 0xFF.
QOR_Result getCorrectTarget(QorZELTCamera_p& camera, CorrectTarget which, std::uint32_t& target,
                            std::uint32_t timeoutMs);

// Requests (the camera class adds the flat-field check and the exception boundary).
QOR_Result requestDarkCorrect(QorZELTCamera_p& camera, std::uint32_t timeoutMs,
                              std::uint32_t* errorBits);
QOR_Result requestBrightCorrect(QorZELTCamera_p& camera, std::uint32_t timeoutMs,
                                std::uint32_t* errorBits);
QOR_Result requestPixelCorrect(QorZELTCamera_p& camera, std::uint32_t timeoutMs);

// Releases a pixel request that waits for the application's confirmation and waits until it
// has returned (closing the camera calls it before the stations go).
void cancelPixelStepWait(QorZELTCamera_p& camera);

}  // namespace qorzelt
