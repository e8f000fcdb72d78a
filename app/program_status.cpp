// What the status strip shows: the receiver's state, with the program's own
// notices beside the link's, and where navigation is taking the user.
#include <string>

#include "app/app.h"
#include "gps/gps_status.h"
#include "logs/journal.h"
#include "nav/navigation.h"

GpsStatus programStatus() {
  GpsStatus status = currentGpsStatus();
  const std::string journal = journalNotice();
  if (!journal.empty()) status.notice += (status.notice.empty() ? "" : "  ") + journal;
  status.navigation = navigationStripText(GetTickCount());
  return status;
}
