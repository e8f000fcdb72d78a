#include "logs/autolog_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A plain decimal number as XML writes one, blanks around it allowed.
bool parseDecimal(const char* begin, const char* end, float& value) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  char work[64];
  size_t length = size_t(end - begin);
  if (length == 0 || length >= sizeof work) return false;
  memcpy(work, begin, length);
  work[length] = '\0';
  const char* p = work;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (isDigit(*p)) ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (isDigit(*p)) ++p, digits = true;
  }
  if (!digits || *p != '\0') return false;
  value = float(atof(work));
  return true;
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

bool startsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool isNameChar(char c) {
  return c != '\0' && !isBlank(c) && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '<';
}

// The name without a namespace prefix.
bool localNameIs(const char* name, size_t length, const char* wanted) {
  const char* colon = static_cast<const char*>(memchr(name, ':', length));
  while (colon) {
    length -= size_t(colon + 1 - name);
    name = colon + 1;
    colon = static_cast<const char*>(memchr(name, ':', length));
  }
  return length == strlen(wanted) && memcmp(name, wanted, length) == 0;
}

struct Tag {
  const char* name;
  size_t nameLength;
  bool selfClosing;
  bool hasLat, hasLon, badNumber;
  float lat, lon;
};

// Reads a start tag from just after its "<" to just after its ">"; false when
// it is not well formed.
bool readStartTag(const char*& p, Tag& tag) {
  tag = Tag{};
  tag.name = p;
  while (isNameChar(*p)) ++p;
  tag.nameLength = size_t(p - tag.name);
  if (tag.nameLength == 0) return false;
  bool trackPoint = localNameIs(tag.name, tag.nameLength, "trkpt");
  for (;;) {
    while (isBlank(*p)) ++p;
    if (*p == '>') {
      ++p;
      return true;
    }
    if (p[0] == '/' && p[1] == '>') {
      p += 2;
      tag.selfClosing = true;
      return true;
    }
    const char* attribute = p;
    while (isNameChar(*p)) ++p;
    size_t attributeLength = size_t(p - attribute);
    if (attributeLength == 0) return false;
    while (isBlank(*p)) ++p;
    if (*p != '=') return false;
    ++p;
    while (isBlank(*p)) ++p;
    char quote = *p;
    if (quote != '"' && quote != '\'') return false;
    const char* value = ++p;
    while (*p != '\0' && *p != quote) ++p;
    if (*p != quote) return false;
    const char* valueEnd = p++;
    if (!trackPoint) continue;
    if (localNameIs(attribute, attributeLength, "lat")) {
      tag.hasLat = true;
      if (!parseDecimal(value, valueEnd, tag.lat)) tag.badNumber = true;
    } else if (localNameIs(attribute, attributeLength, "lon")) {
      tag.hasLon = true;
      if (!parseDecimal(value, valueEnd, tag.lon)) tag.badNumber = true;
    }
  }
}

// Skips to just after `terminator`; false when the text ends first.
bool skipPast(const char*& p, const char* terminator) {
  const char* found = strstr(p, terminator);
  if (!found) return false;
  p = found + strlen(terminator);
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

bool parseAutologGpx(const char* text, AutologFileData& data) {
  const char* p = text;
  bool sawGpx = false;
  bool inPoint = false;
  float lat = 0, lon = 0, descTime = 0, isoTime = 0;
  bool hasDescTime = false, hasIsoTime = false;
  int32_t points = 0;
  auto store = [&] {
    if (points < maxPoints) {
      data.latitudes[points] = lat;
      data.longitudes[points] = lon;
      // Our own files keep the time in the description; other tools write <time>.
      data.times[points] = hasDescTime ? descTime : hasIsoTime ? isoTime : 0;
    }
    if (points < INT32_MAX) ++points;
  };
  while (*p != '\0') {
    if (*p != '<') {
      ++p;
      continue;
    }
    ++p;
    bool closed = true;
    if (startsWith(p, "!--")) {
      closed = skipPast(p, "-->");
    } else if (startsWith(p, "![CDATA[")) {
      closed = skipPast(p, "]]>");
    } else if (*p == '?') {
      closed = skipPast(p, "?>");
    } else if (*p == '!') {
      closed = skipPast(p, ">");
    } else if (*p == '/') {
      const char* name = ++p;
      while (isNameChar(*p)) ++p;
      size_t length = size_t(p - name);
      closed = skipPast(p, ">");
      if (closed && inPoint && localNameIs(name, length, "trkpt")) {
        store();
        inPoint = false;
      }
    } else {
      Tag tag;
      if (!readStartTag(p, tag)) return false;
      if (localNameIs(tag.name, tag.nameLength, "gpx")) sawGpx = true;
      if (localNameIs(tag.name, tag.nameLength, "trkpt")) {
        if (inPoint || !tag.hasLat || !tag.hasLon || tag.badNumber) return false;
        lat = tag.lat;
        lon = tag.lon;
        hasDescTime = hasIsoTime = false;
        if (tag.selfClosing)
          store();
        else
          inPoint = true;
      } else if (inPoint && !tag.selfClosing) {
        bool desc = localNameIs(tag.name, tag.nameLength, "desc");
        bool time = localNameIs(tag.name, tag.nameLength, "time");
        const char* content = p;
        while ((desc || time) && *p != '\0' && *p != '<') ++p;
        if (desc) hasDescTime = parseDecimal(content, p, descTime);
        if (time) hasIsoTime = parseIsoTime(content, p, isoTime);
      }
    }
    if (!closed) return false;
  }
  // A file of waypoints or a route alone has no track to replace the log with.
  if (!sawGpx || inPoint || points == 0) return false;
  data.count = std::min(points, maxPoints);
  data.pointsRead = data.count;
  data.pointsInFile = points;
  return true;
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
  out.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"KESTRA\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
      "<trk><trkseg>\n");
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
  out.append("</trkseg></trk>\n</gpx>\n");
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
