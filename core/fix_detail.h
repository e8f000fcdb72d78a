// The newest fix in full, for the recorded track: what the receiver sent at
// the precision it sent it, and the UTC date of the fix.
#pragma once

#include <cstdint>

struct FixDetail {
  uint32_t serial = 0;    // counts the fixes read; the track takes each one once
  bool complete = false;  // a position on the globe and a time: the track can take it
  double latitude = 0.0;  // signed decimal degrees, from the GGA text, not the 32-bit floats
  double longitude = 0.0;
  int32_t positionDecimals = 6;   // decimals of degrees that keep what the minutes' decimals held
  char altitude[16] = {};         // metres above mean sea level as sent ("545.4"); "" when not sent
  char hdop[12] = {};             // as sent ("0.9"); "" when not sent
  int32_t satellites = -1;        // -1 when not sent
  int64_t utcMilliseconds = 0;    // since 1970-01-01 00:00 UTC
  bool dateFromReceiver = false;  // the date came from RMC, not the system's clock
};
extern FixDetail fixDetail;

// A plain decimal number ("-12", "0.9"), as the altitude and dilution are kept.
inline bool isPlainDecimal(const char* text) {
  const char* p = text;
  if (*p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == digits) return false;
  if (*p == '.') {
    const char* decimals = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == decimals) return false;
  }
  return *p == 0;
}
