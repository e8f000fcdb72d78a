// What the status strip shows of the GPS link.
#include "gps/gps_status.h"

#include <string_view>

#include "core/gps_fix.h"
#include "core/program_state.h"
#include "core/serial_link.h"
#include "gps/nmea_receiver.h"
#include "gps/nmea_status.h"
#include "platform/port_table.h"

ReceiverStatus receiverStatus;

namespace {

void resetReceiverStatus() { receiverStatus = ReceiverStatus{}; }

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetReceiverStatus);

}  // namespace

GpsStatus currentGpsStatus() {
  GpsStatus status;
  status.port = portTableDescribe(serialLink.port);
  const char parity = serialLink.parityCode == EVENPARITY  ? 'E'
                      : serialLink.parityCode == ODDPARITY ? 'O'
                                                           : 'N';
  status.settings =
      std::to_string(serialLink.baudRate) + " " + std::to_string(serialLink.byteSize) + parity + "1";
  status.running = serialLink.running != 0;
  status.hasFix = gpsFix.hasFix > 0;
  const ReceiverStatus& r = receiverStatus;
  status.fixType = fixTypeText(r);
  status.satellitesUsed = r.satellitesUsed;
  status.satellitesInView = r.satellitesInView;
  status.hdop = r.hdop;
  status.speedKmh = r.speedKmh;
  status.course = r.course;
  // The fix text says "no fix" until the first fix of the run.
  status.hasPosition = std::u16string_view(gpsFix.fixText) != u"no fix";
  status.latitude = gpsFix.latitude;
  status.longitude = gpsFix.longitude;
  status.fixAgeMs = fixAgeMs();
  // The port's own name, "COM0" of "COM0 /dev/ttyUSB0"; with no port the strip says so already.
  if (status.running && nmeaReceiver.reception.dataLost && !status.port.empty())
    status.notice = "no data from " + status.port.substr(0, status.port.find(' '));
  return status;
}

long long fixAgeMs() {
  if (std::u16string_view(gpsFix.fixText) == u"no fix") return -1;
  // Unsigned tick arithmetic stays right across the counter's wrap.
  return static_cast<long long>(static_cast<DWORD>(GetTickCount() - nmeaReceiver.reception.fixTick));
}
