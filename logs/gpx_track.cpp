/*
 * Builds the recorded track's GPX text in pieces: a header carrying the first fix's time and an
 * open segment, one trkpt line per usable fix, and a closing part. Times and positions go through
 * the shared GPX writer's formatting. The header and the file name drop the milliseconds before
 * formatting, so neither shows a fraction of a second.
 */
#include "logs/gpx_track.h"

#include <cstdio>

#include "logs/gpx_write.h"

namespace {

std::string timeText(int64_t utcMilliseconds) { return formatGpxTime(double(utcMilliseconds) / 1000.0); }

}  // namespace

std::string utcFileStem(int64_t utcMilliseconds) {
  // "2024-05-01T12:35:19Z" to "2024-05-01_123519": no colons, which other
  // systems' file names do not take.
  const std::string text = timeText(utcMilliseconds / 1000 * 1000);
  if (text.size() < 19) return "track";
  return text.substr(0, 10) + "_" + text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2);
}

std::string gpxTrackHeader(int64_t firstFixUtc) {
  return std::string(gpxHeader) + "<metadata><time>" + timeText(firstFixUtc / 1000 * 1000) +
         "</time></metadata>\n<trk>\n<trkseg>\n";
}

bool appendGpxTrackPoint(const FixDetail& fix, std::string& text) {
  const std::string time = timeText(fix.utcMilliseconds);
  // The time is formatted before the check, so a fix whose time formatGpxTime refuses is skipped
  // too. Elevation and hdop are written only when isPlainDecimal accepts their text.
  if (!fix.complete || !isGpxPosition(fix.latitude, fix.longitude) || time.empty()) return false;
  text += "<trkpt ";
  appendGpxPosition(text, fix.latitude, fix.longitude, fix.positionDecimals);
  text += ">";
  if (isPlainDecimal(fix.altitude)) text.append("<ele>").append(fix.altitude).append("</ele>");
  text.append("<time>").append(time).append("</time>");
  if (fix.satellites >= 0) text.append("<sat>").append(std::to_string(fix.satellites)).append("</sat>");
  if (isPlainDecimal(fix.hdop)) text.append("<hdop>").append(fix.hdop).append("</hdop>");
  text += "</trkpt>\n";
  return true;
}

std::string gpxTrackEnd() { return std::string("</trkseg>\n</trk>\n") + gpxFooter; }
