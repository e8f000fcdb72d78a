// One receive step: a fresh block from the port, its first framed sentence,
// the checksum test, and GGA sentences on to the parser.
#include "gps/receiver.h"

#include <cstdio>
#include <cstring>

#include "gps/gga_parser.h"
#include "gps/gps_fix.h"
#include "gps/gps_status.h"
#include "gps/nmea_receiver.h"
#include "gps/serial_link.h"

NmeaReceiver nmeaReceiver;

namespace {

constexpr DWORD blockSize = sizeof(nmeaReceiver.readBuffer);

// Receivers tracking several satellite systems send GGA under other talkers.
bool holdsGga(const char* sentence) {
  static const char* const identifiers[] = {"$GPGGA", "$GNGGA", "$GLGGA", "$GAGGA",
                                            "$GBGGA", "$BDGGA", "$GQGGA"};
  for (const char* identifier : identifiers) {
    if (std::strstr(sentence, identifier)) return true;
  }
  return false;
}

bool checksumPasses(const char* sentence) {
  if (std::strlen(sentence) < 2) return false;
  const char* star = std::strchr(sentence + 1, '*');
  if (!star || star[1] == 0 || star[2] == 0) return false;
  unsigned value = 0;
  for (const char* p = sentence + 1; p < star; ++p) value ^= static_cast<unsigned char>(*p);
  char expected[3];
  std::snprintf(expected, sizeof expected, "%02X", value);
  return star[1] == expected[0] && star[2] == expected[1];
}

}  // namespace

int gpsReceiveStep() {
  NmeaReceiver& r = nmeaReceiver;
  if (serialLink.running == 0) return 0;
  gpsFix.hasFix = 0;
  r.sentence[0] = 0;
  r.lastSentenceText[0] = 0;

  PurgeComm(serialLink.port, PURGE_RXCLEAR);
  DWORD got = 0;
  if (!ReadFile(serialLink.port, r.readBuffer, blockSize, &got, nullptr)) {
    r.bytesRead = 0;
    return 0;
  }
  r.bytesRead = got < blockSize ? got : blockSize;
  const DWORD n = r.bytesRead;

  DWORD s = 0;
  while (s < n && r.readBuffer[s] != '$') ++s;
  if (s == n) s = 0;
  if (s == blockSize - 1) return 1;

  for (DWORD e = s < 3 ? 3 : s; e + 1 < n; ++e) {
    if (r.readBuffer[e] == 13 && r.readBuffer[e + 1] == 10 && r.readBuffer[e - 3] == '*') {
      std::memcpy(r.sentence, r.readBuffer + s, e - s);
      r.sentence[e - s] = 0;
      break;
    }
  }

  if (!checksumPasses(r.sentence)) {
    r.checksumOk = 0;
    return 1;
  }
  r.checksumOk = 1;
  // A sentence too long for the window's text is cut; NMEA allows 82 characters.
  constexpr size_t textRoom = sizeof(r.lastSentenceText) / sizeof(WCHAR) - 1;
  size_t i = 0;
  for (; i < textRoom && r.sentence[i]; ++i)
    r.lastSentenceText[i] = static_cast<unsigned char>(r.sentence[i]);
  r.lastSentenceText[i] = 0;

  noteReceiverStatus(r.sentence);
  if (!holdsGga(r.sentence)) return 1;
  return parseGga();
}
