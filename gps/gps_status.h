#pragma once

#include "platform/host.h"

// What the status strip shows of the GPS link.
GpsStatus currentGpsStatus();
