#include "logs/autolog_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "logs/gpx_reader.h"
#include "logs/gpx_write.h"

namespace {

constexpr int32_t maxPoints = 5000;
constexpr size_t numberWidth = 20;  // 19 characters and the zero
// A field takes whatever the writer puts in a number, so every saved file loads.
constexpr size_t fieldWidth = numberWidth;

// The floats farthest from zero that "%f" writes in 19 characters: a clamped
// value reads back as itself, so a file saved again stays the same.
constexpr double maxCoordinate = 999999995904.0;
constexpr double minCoordinate = -99999997952.0;
static_assert(double(float(maxCoordinate)) == maxCoordinate && double(float(minCoordinate)) == minCoordinate);

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum class Field { none, ok, tooLong };

// The next field as strtok takes it: runs of the separator merge, so there
// are no empty fields. Copied into the work buffer `out`.
Field nextField(const char*& cursor, char separator, char (&out)[fieldWidth]) {
  while (*cursor == separator) ++cursor;
  if (*cursor == '\0') return Field::none;
  const char* start = cursor;
  while (*cursor != '\0' && *cursor != separator) ++cursor;
  size_t length = size_t(cursor - start);
  if (*cursor == separator) ++cursor;
  if (length >= fieldWidth) return Field::tooLong;
  memcpy(out, start, length);
  out[length] = '\0';
  return Field::ok;
}

// The count as atoi reads it: blanks, a sign, then the digits up to the first
// other character ("4.5" and "4abc" give 4). Large values stop growing rather
// than overflow; the caller's range test refuses them.
int32_t parseHeader(const char* text) {
  while (isBlank(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  int64_t number = 0;
  for (; isDigit(*text); ++text) number = std::min<int64_t>(number * 10 + (*text - '0'), INT32_MAX);
  return int32_t(negative ? -number : number);
}

// Reads `count` digits as a number; false when any is missing.
bool readDigits(const char*& p, const char* end, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i, ++p) {
    if (p >= end || !isDigit(*p)) return false;
    value = value * 10 + (*p - '0');
  }
  return true;
}

// An ISO 8601 date and time as GPS tools, phones and other programs write it
// (2024-05-01T12:35:19Z, 2024-05-01T14:35:19.250+02:00, ...), as the UTC time
// of day hhmmss.ss the receiver's fixes carry. A time without a zone is taken
// as it stands.
bool parseIsoTime(const char* begin, const char* end, float& value) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  const char* p = begin;
  int year, month, day;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (!readDigits(p, end, 4, year)) return false;
  while (p < end && isDigit(*p)) ++p;  // years past 9999
  if (p >= end || *p++ != '-' || !readDigits(p, end, 2, month) || p >= end || *p++ != '-' ||
      !readDigits(p, end, 2, day))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (p >= end || (*p != 'T' && *p != 't' && *p != ' ')) return false;
  ++p;
  int hours, minutes, seconds = 0;
  if (!readDigits(p, end, 2, hours) || p >= end || *p++ != ':' || !readDigits(p, end, 2, minutes))
    return false;
  if (p < end && *p == ':') {
    ++p;
    if (!readDigits(p, end, 2, seconds)) return false;
  }
  double fraction = 0, scale = 0.1;
  if (p < end && (*p == '.' || *p == ',')) {
    ++p;
    if (p >= end || !isDigit(*p)) return false;
    for (; p < end && isDigit(*p); ++p, scale /= 10) fraction += (*p - '0') * scale;
  }
  // Seconds 60 is a leap second, 24:00:00 the end of the day.
  if (minutes > 59 || seconds > 60 || hours > 24 || (hours == 24 && (minutes + seconds + fraction) > 0))
    return false;
  int offset = 0;  // minutes east of UTC
  if (p < end && (*p == 'Z' || *p == 'z')) {
    ++p;
  } else if (p < end && (*p == '+' || *p == '-')) {
    int sign = *p++ == '-' ? -1 : 1;
    int offsetHours, offsetMinutes = 0;
    if (!readDigits(p, end, 2, offsetHours)) return false;
    bool colon = p < end && *p == ':';
    if (colon) ++p;
    if ((colon || p < end) && !readDigits(p, end, 2, offsetMinutes)) return false;
    if (offsetHours > 23 || offsetMinutes > 59) return false;
    offset = sign * (offsetHours * 60 + offsetMinutes);
  }
  if (p != end) return false;
  constexpr int minutesADay = 24 * 60;
  int utc = ((hours * 60 + minutes - offset) % minutesADay + minutesADay) % minutesADay;
  value = float(double(utc / 60 * 10000 + utc % 60 * 100 + seconds) + fraction);
  return true;
}

class TextOut {
 public:
  TextOut(char* text, size_t capacity) : text_(text), capacity_(capacity) {}
  void append(const char* piece) {
    size_t length = strlen(piece);
    if (capacity_ == 0 || length_ + length >= capacity_) {
      overflow_ = true;
      return;
    }
    memcpy(text_ + length_, piece, length);
    length_ += length;
    text_[length_] = '\0';
  }
  size_t length() const { return overflow_ ? 0 : length_; }

 private:
  char* text_;
  size_t capacity_;
  size_t length_ = 0;
  bool overflow_ = false;
};

double clampCoordinate(float value) {
  double wide = value;
  if (wide > maxCoordinate) return maxCoordinate;
  if (wide < minCoordinate) return minCoordinate;
  return wide;
}

void formatFloat(float value, char (&out)[numberWidth]) {
  snprintf(out, sizeof out, "%f", clampCoordinate(value));
}

void formatTime(float value, char (&out)[numberWidth]) {
  int32_t whole = 0;
  if (value >= 2147483647.0f)
    whole = INT32_MAX;
  else if (value <= -2147483648.0f)
    whole = INT32_MIN;
  else if (value == value)
    whole = int32_t(value);
  snprintf(out, sizeof out, "%d", whole);
}

// GPX holds plain decimals only: a damaged value without one becomes 0.
void formatGpxNumber(float value, const char* format, char (&out)[numberWidth]) {
  double wide = std::isnan(value) ? 0.0 : clampCoordinate(value);
  snprintf(out, sizeof out, format, wide);
}

}  // namespace

bool parseAutologText(const char* text, AutologFileData& data) {
  const char* cursor = text;
  char field[fieldWidth];
  if (nextField(cursor, ':', field) != Field::ok) return false;
  int32_t header = parseHeader(field);
  if (header < 1 || header > maxPoints + 1) return false;
  data.count = header - 1;
  data.pointsRead = 0;
  data.pointsInFile = data.count;
  for (int32_t i = 0; i < data.count; ++i) {
    float values[3];
    for (float& value : values) {
      Field found = nextField(cursor, ',', field);
      if (found == Field::tooLong) return false;
      if (found == Field::none) return true;  // shorter than its header says
      value = float(atof(field));
    }
    data.times[i] = values[0];
    data.longitudes[i] = values[1];
    data.latitudes[i] = values[2];
    data.pointsRead = i + 1;
  }
  return true;
}

AutologGpxTrack::AutologGpxTrack(AutologFileData& data) : data_(data) {}

void AutologGpxTrack::point(Kind kind, const GpxPoint& p) {
  if (kind != Kind::TrackPoint) return;
  if (points_ < maxPoints) {
    data_.latitudes[points_] = float(p.latitude);
    data_.longitudes[points_] = float(p.longitude);
    // Our own files keep the time in the description; other tools write <time>.
    double described = 0;
    float iso = 0;
    const std::string& d = p.description;
    if (parseGpxDecimal(d.data(), d.data() + d.size(), described))
      data_.times[points_] = float(described);
    else if (parseIsoTime(p.time.data(), p.time.data() + p.time.size(), iso))
      data_.times[points_] = iso;
    else
      data_.times[points_] = 0;
  }
  if (points_ < INT32_MAX) ++points_;
}

bool AutologGpxTrack::complete() {
  // A file of waypoints or a route alone has no track to replace the log with.
  if (points_ == 0) return false;
  data_.count = std::min(points_, maxPoints);
  data_.pointsRead = data_.count;
  data_.pointsInFile = points_;
  return true;
}

bool parseAutologGpx(const char* text, AutologFileData& data) {
  AutologGpxTrack track(data);
  GpxReader reader(track);
  return reader.feed(text, strlen(text)) && reader.finish() && track.complete();
}

size_t autologTextCapacity(int32_t count) {
  return std::max<size_t>(250000, 16 + size_t(std::max(count, 0)) * (3 * numberWidth));
}

size_t formatAutologRecord(float time, float longitude, float latitude, char* text) {
  TextOut out(text, 3 * numberWidth + 1);
  char number[numberWidth];
  formatTime(time, number);
  out.append(number);
  out.append(",");
  formatFloat(longitude, number);
  out.append(number);
  out.append(",");
  formatFloat(latitude, number);
  out.append(number);
  out.append(",");
  return out.length();
}

size_t formatAutologText(const AutologBuffer& log, char* text, size_t capacity) {
  TextOut out(text, capacity);
  int32_t count = std::clamp(log.count, 0, maxPoints);
  char number[numberWidth];
  snprintf(number, sizeof number, "%d", count + 1);
  out.append(number);
  out.append(":");
  for (int32_t i = 0; i < count; ++i) {
    formatTime(log.times[i], number);
    out.append(number);
    out.append(",");
    formatFloat(log.longitudes[i], number);
    out.append(number);
    out.append(",");
    formatFloat(log.latitudes[i], number);
    out.append(number);
    out.append(",");
  }
  return out.length();
}

size_t autologGpxCapacity(int32_t count) { return 256 + size_t(std::max(count, 0)) * 128; }

// Only a damaged log holds a position off the globe; GPX 1.1 has no room for
// one. Longitude 180 is written as its twin -180, which the schema allows.
bool onTheGlobe(float latitude, float longitude) {
  return latitude >= -90.0f && latitude <= 90.0f && longitude >= -180.0f && longitude <= 180.0f;
}

int32_t gpxPointCount(const AutologBuffer& log) {
  int32_t count = std::clamp(log.count, 0, maxPoints), points = 0;
  for (int32_t i = 0; i < count; ++i) points += onTheGlobe(log.latitudes[i], log.longitudes[i]);
  return points;
}

size_t formatAutologGpx(const AutologBuffer& log, char* text, size_t capacity) {
  TextOut out(text, capacity);
  int32_t count = std::clamp(log.count, 0, maxPoints);
  out.append(gpxHeader);
  out.append("<trk><trkseg>\n");
  char number[numberWidth];
  for (int32_t i = 0; i < count; ++i) {
    if (!onTheGlobe(log.latitudes[i], log.longitudes[i])) continue;
    out.append("<trkpt lat=\"");
    formatGpxNumber(log.latitudes[i], "%f", number);
    out.append(number);
    out.append("\" lon=\"");
    formatGpxNumber(log.longitudes[i] == 180.0f ? -180.0f : log.longitudes[i], "%f", number);
    out.append(number);
    // The log keeps no date, so the UTC time of day goes in the description.
    out.append("\"><desc>");
    formatGpxNumber(log.times[i], "%.2f", number);
    out.append(number);
    out.append("</desc></trkpt>\n");
  }
  out.append("</trkseg></trk>\n");
  out.append(gpxFooter);
  return out.length();
}

bool isGpxPath(LPCWSTR path) {
  size_t length = 0;
  while (path[length] != 0) ++length;
  if (length < 4) return false;
  const char16_t* end = path + length - 4;
  auto lower = [](char16_t c) { return char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c); };
  return end[0] == u'.' && lower(end[1]) == u'g' && lower(end[2]) == u'p' && lower(end[3]) == u'x';
}
