// Autolog files: the program's own one-line text format and GPX 1.1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/autolog_buffer.h"
#include "logs/gpx_reader.h"
#include "platform/platform.h"

// What a file holds, read in full before it replaces the log.
struct AutologFileData {
  float times[5000];
  float longitudes[5000];
  float latitudes[5000];
  int32_t count;         // points the file announces
  int32_t pointsRead;    // complete points found; fewer than `count` when the file is short
  int32_t pointsInFile;  // points the file holds; more than `count` when the log cannot take them all
};

// Both readers return false for a file that cannot be used at all (a GPX
// file without track points among them), so the log is never wiped for it.
// The text format comes whole and zero-terminated.
bool parseAutologText(const char* text, AutologFileData& data);

// A GPX track as the reader streams it, a block at a time, so a file of
// any size costs the same memory: its first 5000 track points are kept and
// the rest only counted.
class AutologGpxTrack : public GpxSink {
 public:
  explicit AutologGpxTrack(AutologFileData& data);
  void point(Kind kind, const GpxPoint& point) override;
  // Once the whole file has been read: false when it held no track point.
  bool complete();

 private:
  AutologFileData& data_;
  int32_t points_ = 0;
};
// The same over a whole zero-terminated text.
bool parseAutologGpx(const char* text, AutologFileData& data);

// The writers need this many bytes for a log of `count` points (zero included)
// and return the text length; every number fits its 19 characters.
size_t autologTextCapacity(int32_t count);
size_t formatAutologText(const AutologBuffer& log, char* text, size_t capacity);
// One record of the text format ("time,longitude,latitude,"), as the whole
// log writes it; `text` holds at least 64 bytes. Returns the length.
size_t formatAutologRecord(float time, float longitude, float latitude, char* text);
size_t autologGpxCapacity(int32_t count);
size_t formatAutologGpx(const AutologBuffer& log, char* text, size_t capacity);
// The points a GPX save writes: those with a position on the globe.
int32_t gpxPointCount(const AutologBuffer& log);

// True when the name ends in ".gpx", any case.
bool isGpxPath(LPCWSTR path);
