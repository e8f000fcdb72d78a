// The GGA fix in full, as the recorded track keeps it.
#pragma once

#include "core/fix_detail.h"
#include "gps/nmea_status.h"
#include "platform/platform.h"

// Reads a verified GGA sentence (fields as NMEA 0183 numbers them) into
// `detail`, adding one to its serial. The date is the newest valid RMC's in
// `status`, else the system's `now`; either is moved a day on when the fix's
// time of day lies more than twelve hours from the one the date came with,
// as at midnight. `complete` is false when the sentence has no fix, no time,
// or a position that is not one.
void readGgaDetail(const char* sentence, const ReceiverStatus& status, const SYSTEMTIME& now,
                   FixDetail& detail);
