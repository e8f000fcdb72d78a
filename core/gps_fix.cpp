/*
 * Storage for the receiver's latest position, starting with no fix.
 */
#include "core/gps_fix.h"

GpsFix gpsFix;
