/*
 * Storage for the on-road view settings, starting from their declared defaults.
 */
#include "core/driving_view.h"

DrivingView drivingView;
