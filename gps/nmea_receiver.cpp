/*
 * Defines the global receiver record and registers a reset that restores its default values.
 */
#include "gps/nmea_receiver.h"

#include "core/program_state.h"

NmeaReceiver nmeaReceiver;

namespace {

void resetNmeaReceiver() { nmeaReceiver = NmeaReceiver{}; }

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetNmeaReceiver);

}  // namespace
