/*
 * Holds what every GPX file the program writes shares: fixed start and end strings, an escaper
 * that turns any bytes into XML-safe UTF-8, a range check and formatter for coordinates, and a UTC
 * time formatter built on civilFromDays. Callers combine these by appending to a std::string they
 * own.
 */
#include "logs/gpx_write.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/utc_time.h"
#include "platform/utf8.h"

const char* const gpxHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"KESTRA\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
const char* const gpxFooter = "</gpx>\n";

namespace {

// The length of the UTF-8 sequence at `i`, 0 when it is not one or is a
// character XML does not allow (U+FFFE, U+FFFF).
size_t xmlCharacterLength(std::string_view text, size_t i) {
  const size_t n = utf8SequenceLength(text, i);
  // The bytes 0xEF 0xBF 0xBE and 0xEF 0xBF 0xBF encode U+FFFE and U+FFFF, so a third byte of 0xBE
  // or more picks out exactly those two.
  if (n == 3 && uint8_t(text[i]) == 0xEF && uint8_t(text[i + 1]) == 0xBF && uint8_t(text[i + 2]) >= 0xBE)
    return 0;
  return n;
}

}  // namespace

void appendGpxText(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = uint8_t(text[i]);
    size_t n = xmlCharacterLength(text, i);
    // A zero length also covers a lone byte that is not UTF-8, such as 0xE9, which is written as
    // the two bytes 0xC3 0xA9 so that the output stays UTF-8.
    if (n == 0) {
      // A Latin-1 byte as its character.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
      n = 1;
    } else if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
      out += char(c);
    }
    i += n;
  }
}

bool isGpxPosition(double latitude, double longitude) {
  return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

void appendGpxPosition(std::string& out, double latitude, double longitude, int decimals) {
  char text[96];
  if (longitude >= 180.0) longitude -= 360.0;
  decimals = decimals < 0 ? 0 : decimals > 12 ? 12 : decimals;
  // Never "-0.0000000".
  std::snprintf(text, sizeof text, "lat=\"%.*f\" lon=\"%.*f\"", decimals, latitude + 0.0, decimals,
                longitude + 0.0);
  out += text;
}

std::string formatGpxTime(double secondsSinceEpoch) {
  if (!std::isfinite(secondsSinceEpoch)) return {};
  double wholeSeconds = std::floor(secondsSinceEpoch);
  // Rounding to hundredths can reach 100, as with 12.996 s, which gives 99.6 and rounds to 100;
  // the carry moves this into the next whole second.
  int hundredths = int(std::lround((secondsSinceEpoch - wholeSeconds) * 100.0));
  if (hundredths == 100) {
    wholeSeconds += 1;
    hundredths = 0;
  }
  // The range is checked after the carry, so the second that is actually printed is the one
  // tested, and the int64_t conversion stays in range.
  if (wholeSeconds < -62135596800.0 || wholeSeconds > 253402300799.0) return {};
  int64_t total = int64_t(wholeSeconds);
  // This is floor division for times before 1970: a total of -1 gives day -1 and second 86399 of
  // that day, which is 23:59:59 on the day before the epoch.
  int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  int64_t secondOfDay = total - days * 86400;
  const CivilDate date = civilFromDays(days);
  const int year = date.year, month = date.month, day = date.day;
  char text[48];
  int h = int(secondOfDay / 3600), m = int(secondOfDay / 60 % 60), s = int(secondOfDay % 60);
  if (hundredths == 0)
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", int(year), month, day, h, m, s);
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%02dZ", int(year), month, day, h, m, s,
                  hundredths);
  return text;
}
