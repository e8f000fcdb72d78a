#pragma once

#include "platform/host.h"

// What the status strip shows of the GPS link.
GpsStatus currentGpsStatus();
// Milliseconds since the newest fix of the run; -1 before the first.
long long fixAgeMs();
