#pragma once

#include "core/map_calibration.h"
#include "platform/host.h"

// Metres across one screen pixel at canvas row `centerY` and `zoom` canvas
// pixels per screen pixel; 0 when the calibration gives no scale across.
double metresPerScreenPixel(const MapCalibration& calibration, int32_t centerY, float zoom);

// What the real window shows of the view: the scale bar's scale, where the
// marker is and how far the map is turned, the palette and the units.
ViewStatus currentViewStatus();
