// The automatic log: every n-th on-map fix goes into three parallel arrays.
#include "logs/autolog.h"

#include <cstdlib>
#include <cstring>

#include "core/autolog_buffer.h"
#include "logs/journal.h"

int recordFix(float latitude, float longitude, const char* timeText) {
  AutologBuffer& log = autologBuffer;
  if (log.enabled == 0) return 0;
  if (log.count > log.maxIndex) {
    // Full: start over; this fix is neither counted nor stored.
    log.count = 0;
    restartAutologJournal();
    return 1;
  }
  log.skipCounter += 1;
  if (log.skipCounter < log.interval) return 0;
  log.latitudes[log.count] = latitude;
  log.longitudes[log.count] = longitude;
  log.times[log.count] = float(atof(timeText ? timeText : ""));
  journalAutologPoint(log.times[log.count], longitude, latitude);
  log.count += 1;
  log.skipCounter = 0;
  return 0;
}

void clearAutologPoints() {
  autologBuffer.count = 0;
  memset(autologBuffer.latitudes, 0, sizeof autologBuffer.latitudes);
  memset(autologBuffer.longitudes, 0, sizeof autologBuffer.longitudes);
  memset(autologBuffer.times, 0, sizeof autologBuffer.times);
}
