// What the status strip shows of the GPS link.
#include "gps/gps_status.h"

#include "core/gps_fix.h"
#include "core/serial_link.h"
#include "gps/nmea_receiver.h"
#include "platform/port_table.h"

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
  // The port's own name, "COM0" of "COM0 /dev/ttyUSB0"; with no port the strip says so already.
  if (status.running && nmeaReceiver.reception.dataLost && !status.port.empty())
    status.notice = "no data from " + status.port.substr(0, status.port.find(' '));
  return status;
}
