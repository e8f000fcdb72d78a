// What every GPX 1.1 file the program writes shares: the document's start
// and end, text escaped for XML, coordinates as the schema takes them, and
// times in UTC.
#pragma once

#include <string>
#include <string_view>

// The XML declaration and the <gpx> start tag, each followed by a line end.
extern const char* const gpxHeader;
// The </gpx> end tag and a line end.
extern const char* const gpxFooter;

// Text for an element or an attribute: & < > " escaped, control characters
// XML cannot hold dropped, bytes that are not UTF-8 taken as Latin-1.
void appendGpxText(std::string& out, std::string_view text);
// lat="..." lon="..." with seven decimals (about a centimetre), or as many
// as asked for (at most 12); a longitude of 180 as its twin -180, which the
// schema allows.
void appendGpxPosition(std::string& out, double latitude, double longitude, int decimals = 7);
// True for a position the schema accepts: latitude -90..90, longitude -180..180.
bool isGpxPosition(double latitude, double longitude);
// 2024-05-01T12:35:19Z (with ".25" for a fraction of a second), from seconds
// since 1970-01-01 UTC; "" outside years 1 to 9999.
std::string formatGpxTime(double secondsSinceEpoch);
