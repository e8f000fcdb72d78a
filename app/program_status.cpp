// What the status strip shows: the receiver's state, with the program's own
// notices beside the link's, and where navigation is taking the user.
#include <string>

#include "app/app.h"
#include "gps/gps_status.h"
#include "logs/journal.h"
#include "logs/recording.h"
#include "nav/navigation.h"

GpsStatus programStatus() {
  GpsStatus status = currentGpsStatus();
  for (const std::string notice : {journalNotice(), recordingNotice()})
    if (!notice.empty()) status.notice += (status.notice.empty() ? "" : "  ") + notice;
  status.navigation = navigationStripText(GetTickCount());
  return status;
}
