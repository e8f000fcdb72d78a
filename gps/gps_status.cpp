// What the status strip shows of the GPS link.
#include "gps/gps_status.h"

#include <cstring>
#include <string_view>

#include "gps/gps_fix.h"
#include "gps/nmea_status.h"
#include "gps/serial_link.h"
#include "platform/port_table.h"

ReceiverStatus receiverStatus;

void noteReceiverStatus(const char* sentence) {
  struct Reader {
    const char* type;
    bool (*read)(const char*, ReceiverStatus&);
  };
  static const Reader readers[] = {
      {"GGA", readGgaStatus}, {"RMC", readRmcStatus}, {"GSA", readGsaStatus}, {"GSV", readGsvStatus}};
  // "$" and a two-letter talker, then the type.
  if (!sentence || sentence[0] != '$' || std::strlen(sentence) < 6) return;
  for (const Reader& reader : readers)
    if (std::strncmp(sentence + 3, reader.type, 3) == 0) reader.read(sentence, receiverStatus);
}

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
  return status;
}

long long fixAgeMs() { return -1; }
