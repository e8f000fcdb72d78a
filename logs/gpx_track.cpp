#include "logs/gpx_track.h"

#include <cstdio>

#include "core/utc_time.h"

size_t formatUtcTime(int64_t utcMilliseconds, int32_t decimals, char* out) {
  const int64_t day = dayOf(utcMilliseconds);
  const int64_t ofDay = utcMilliseconds - day * millisecondsADay;
  const CivilDate date = civilFromDays(day);
  const int seconds = int(ofDay / 1000 % 60), minutes = int(ofDay / 60000 % 60), hours = int(ofDay / 3600000);
  int length = std::snprintf(out, 32, "%04d-%02d-%02dT%02d:%02d:%02d", int(date.year), int(date.month),
                             int(date.day), hours, minutes, seconds);
  if (decimals > 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%03d", int(ofDay % 1000));
    fraction[decimals > 3 ? 3 : decimals] = 0;
    length += std::snprintf(out + length, size_t(32 - length), ".%s", fraction);
  }
  length += std::snprintf(out + length, size_t(32 - length), "Z");
  return size_t(length);
}

std::string utcFileStem(int64_t utcMilliseconds) {
  char time[32];
  formatUtcTime(utcMilliseconds, 0, time);
  // "2024-05-01T12:35:19Z" to "2024-05-01_123519": no colons, which other
  // systems' file names do not take.
  const std::string text(time);
  return text.substr(0, 10) + "_" + text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2);
}

std::string gpxTrackHeader(int64_t firstFixUtc) {
  char time[32];
  formatUtcTime(firstFixUtc, 0, time);
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<gpx version=\"1.1\" creator=\"KESTRA\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
             "<metadata><time>") +
         time + "</time></metadata>\n<trk>\n<trkseg>\n";
}

bool appendGpxTrackPoint(const FixDetail& fix, std::string& text) {
  // GPX takes longitudes from -180 up to, not including, 180.
  const double longitude = fix.longitude >= 180.0 ? fix.longitude - 360.0 : fix.longitude;
  if (!fix.complete || !(fix.latitude >= -90.0 && fix.latitude <= 90.0) ||
      !(longitude >= -180.0 && longitude < 180.0))
    return false;
  const int decimals = fix.positionDecimals < 0 ? 0 : fix.positionDecimals > 12 ? 12 : fix.positionDecimals;
  char line[256], time[32];
  formatUtcTime(fix.utcMilliseconds, fix.timeDecimals, time);
  int length = std::snprintf(line, sizeof line, "<trkpt lat=\"%.*f\" lon=\"%.*f\">", decimals, fix.latitude,
                             decimals, longitude);
  text.append(line, size_t(length));
  if (isPlainDecimal(fix.altitude)) text.append("<ele>").append(fix.altitude).append("</ele>");
  text.append("<time>").append(time).append("</time>");
  if (fix.satellites >= 0) {
    length = std::snprintf(line, sizeof line, "<sat>%d</sat>", int(fix.satellites));
    text.append(line, size_t(length));
  }
  if (isPlainDecimal(fix.hdop)) text.append("<hdop>").append(fix.hdop).append("</hdop>");
  text.append("</trkpt>\n");
  return true;
}
