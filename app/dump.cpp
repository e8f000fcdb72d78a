// The transcript's `dump` line: the state the end-to-end tests look at.
#include <cstdio>
#include <string>

#include "app/app.h"
#include "core/autolog_buffer.h"
#include "core/driving_view.h"
#include "core/gps_fix.h"
#include "core/map_canvas.h"
#include "core/serial_link.h"
#include "core/terrain_view.h"
#include "core/view_state.h"
#include "gps/gps_status.h"
#include "gps/nmea_receiver.h"
#include "gps/nmea_status.h"
#include "nav/nav_state.h"
#include "nav/navigation.h"

namespace {

// Each add helper puts a single space before its key unless the line is still empty, so the result
// reads key=value key=value with no leading blank.
void addInt(std::string& line, const char* key, long long value) {
  if (!line.empty()) line += ' ';
  line += key;
  line += '=';
  line += std::to_string(value);
}

// This overload appends the value as it is, with no quoting. It suits fixed words such as "course"
// or "north".
void addText(std::string& line, const char* key, const char* value) {
  if (!line.empty()) line += ' ';
  line += key;
  line += '=';
  line += value;
}

// Fixed six decimals, whatever the size: 52.5 is written as "52.500000".
void addFloat(std::string& line, const char* key, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  if (!line.empty()) line += ' ';
  line += key;
  line += '=';
  line += text;
}

// A name as one word, or in double quotes (with \" and \\) when it holds
// blanks, quotes or nothing.
void addText(std::string& line, const char* key, const std::string& value) {
  // A value counts as plain only when it is non-empty and every byte is above a space and is
  // neither a quote, a backslash nor 0x7F. Bytes of 0x80 and above stay plain.
  bool plain = !value.empty();
  for (unsigned char c : value) plain = plain && c > ' ' && c != '"' && c != '\\' && c != 0x7F;
  if (!line.empty()) line += ' ';
  line += key;
  line += '=';
  if (plain) {
    line += value;
    return;
  }
  line += '"';
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') line += '\\';
    // Control bytes and 0x7F become a four-character escape, so a tab is written as \x09. A quote
    // or backslash gets a single backslash before it.
    if (c < ' ' || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      line += hex;
    } else {
      line += char(c);
    }
  }
  line += '"';
}

}  // namespace

// The keys always come out in this order, one line with no trailing blank.
std::string dumpState() {
  std::string line;
  addInt(line, "running", serialLink.running);
  addInt(line, "hasFix", gpsFix.hasFix);
  addInt(line, "checksumOk", nmeaReceiver.checksumOk);
  addFloat(line, "lat", gpsFix.latitude);
  addFloat(line, "lon", gpsFix.longitude);
  addInt(line, "centerX", viewState.centerX);
  addInt(line, "centerY", viewState.centerY);
  addFloat(line, "zoom", viewState.zoom);
  addInt(line, "invert", viewState.invert);
  addInt(line, "trackOn", viewState.trackOn);
  addInt(line, "smallCursor", viewState.smallCursor);
  addInt(line, "mapLoaded", mapCanvas.mapLoaded);
  addInt(line, "pictureWidth", mapCanvas.pictureWidth);
  addInt(line, "pictureHeight", mapCanvas.pictureHeight);
  addInt(line, "canvasFromShapes", mapCanvas.canvasFromShapes);
  addInt(line, "canvasFromTerrain", mapCanvas.canvasFromTerrain);
  addInt(line, "autologCount", autologBuffer.count);
  addInt(line, "autologInterval", autologBuffer.interval);
  addInt(line, "autologEnabled", autologBuffer.enabled);
  addInt(line, "renderMode", terrainView.renderMode);
  addInt(line, "viewDirection", terrainView.viewDirection);
  addFloat(line, "eyeAngle", terrainView.eyeAngle);
  addInt(line, "terrainZoom", terrainView.terrainZoom);
  addInt(line, "heightScale", terrainView.heightScale);
  // What the receiver says besides the position; -1 where it has not said.
  addInt(line, "satellites", receiverStatus.satellitesUsed);
  addFloat(line, "hdop", receiverStatus.hdop);
  addFloat(line, "speedKmh", receiverStatus.speedKmh);
  addFloat(line, "course", receiverStatus.course);
  addInt(line, "fixAge", fixAgeMs());
  // The driving view.
  addText(line, "orientation", drivingView.orientation == Orientation::CourseUp ? "course" : "north");
  addFloat(line, "mapAngle", drivingView.mapAngle);
  addInt(line, "night", drivingView.night);
  addText(line, "units", unitSystemName(drivingView.units));
  addText(line, "navTarget", navigationTargetName());
  const NavFigures& nav = navState.figures;
  // Navigation figures appear only while a mode is on and the figures are known. Otherwise the
  // distance and bearing read 0 and the ETA reads -1.
  const bool going = navState.mode != NavMode::Off && nav.known;
  addFloat(line, "navDistance", going ? nav.distance : 0.0);
  addFloat(line, "navBearing", going ? nav.bearing : 0.0);
  addFloat(line, "navEta", going ? nav.eta : -1.0);
  // The cross-track error also needs the fix to be on a leg, and is 0 otherwise.
  addFloat(line, "navXte", going && nav.onLeg ? nav.xte : 0.0);
  return line;
}
