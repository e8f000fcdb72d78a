#pragma once

#include "core/map_calibration.h"
#include "platform/host.h"

// Metres across one screen pixel at canvas row `centerY` and `zoom` canvas
// pixels per screen pixel; 0 when the calibration gives no scale across.
double metresPerScreenPixel(const MapCalibration& calibration, int32_t centerY, float zoom);

// What the real window's overlay shows of the view: the scale bar's scale and
// the screen directions of north and east, from the placement that puts
// fixes on the map (the georeferenced one when there is one), at the view
// centre, turned as course up turns the map; where the marker is; the
// palette and the units.
ViewStatus currentViewStatus();
