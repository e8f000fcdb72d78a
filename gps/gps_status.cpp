// What the status strip shows of the GPS link.
#include "gps/gps_status.h"

#include "core/gps_fix.h"
#include "core/serial_link.h"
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
  return status;
}
