// The recorded track's GPX 1.1 text, on the program's one GPX writer: the
// header, one point per fix, the break between segments and the end tags.
// Numbers are written by us, so nothing from the receiver reaches the file
// unchecked, and no text holds a "?" (the track file's reserve relies on it).
#pragma once

#include <cstdint>
#include <string>

#include "core/fix_detail.h"

// The name of a file begun at that time, without extension: "2024-05-01_123519".
std::string utcFileStem(int64_t utcMilliseconds);

// Up to the open <trkseg>, for a track whose first fix is at that time.
std::string gpxTrackHeader(int64_t firstFixUtc);
// Appends the fix as a <trkpt> line; false, appending nothing, when it has
// no position on the globe or no time.
bool appendGpxTrackPoint(const FixDetail& fix, std::string& text);
inline constexpr char gpxSegmentBreak[] = "</trkseg>\n<trkseg>\n";
// From the open <trkseg> to the end of the file.
std::string gpxTrackEnd();
