// What the status strip shows: the receiver's state, with the program's own
// notices beside the link's.
#include <string>

#include "app/app.h"
#include "gps/gps_status.h"
#include "logs/journal.h"

GpsStatus programStatus() {
  GpsStatus status = currentGpsStatus();
  const std::string journal = journalNotice();
  if (!journal.empty()) status.notice += (status.notice.empty() ? "" : "  ") + journal;
  return status;
}
