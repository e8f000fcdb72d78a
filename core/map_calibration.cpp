/*
 * Storage for the two control points and the default ndx path.
 */
#include "core/map_calibration.h"

MapCalibration mapCalibration;
WCHAR calibrationPath[260] = u"home.ndx";
