// NMEA sentences for the benchmarks that feed a receiver.
#pragma once

#include <cstdio>
#include <string>

// "$BODY*HH\r\n" with HH the XOR of BODY, upper case.
inline std::string line(const std::string& body) {
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", x);
  return "$" + body + "*" + hex + "\r\n";
}
