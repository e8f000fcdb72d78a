// The recorded track's GPX 1.1 text: the header, one point per fix, the
// break between segments and the end tags. Numbers are written by us, so
// nothing from the receiver reaches the file unchecked, and no text holds a
// "?" (the track file's reserve relies on it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fix_detail.h"

// xsd:dateTime in UTC with `decimals` (0 to 3) of the second:
// "2024-05-01T12:35:19.25Z". `out` holds at least 32 bytes; returns the length.
size_t formatUtcTime(int64_t utcMilliseconds, int32_t decimals, char* out);
// The name of a file begun at that time, without extension: "2024-05-01_123519".
std::string utcFileStem(int64_t utcMilliseconds);

// Up to the open <trkseg>, for a track whose first fix is at that time.
std::string gpxTrackHeader(int64_t firstFixUtc);
// Appends the fix as a <trkpt> line; false, appending nothing, when it has
// no position on the globe or no time.
bool appendGpxTrackPoint(const FixDetail& fix, std::string& text);
inline constexpr char gpxSegmentBreak[] = "</trkseg>\n<trkseg>\n";
inline constexpr char gpxTrackEnd[] = "</trkseg>\n</trk>\n</gpx>\n";
