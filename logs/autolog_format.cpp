#include "logs/autolog_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t maxPoints = 5000;
constexpr size_t numberWidth = 20;  // 19 characters and the zero
constexpr size_t fieldWidth = 16;   // 15 characters and the zero

// Largest values "%f" writes in 19 characters.
constexpr double maxCoordinate = 999999999999.0;
constexpr double minCoordinate = -99999999999.0;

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

// A count of points: decimal digits, blanks around them allowed.
bool parseHeader(const char* text, int32_t& value) {
  while (isBlank(*text)) ++text;
  if (*text == '+') ++text;
  if (!isDigit(*text)) return false;
  long long number = 0;
  while (isDigit(*text)) {
    number = number * 10 + (*text - '0');
    if (number > 1000000) return false;
    ++text;
  }
  while (isBlank(*text)) ++text;
  if (*text != '\0') return false;
  value = int32_t(number);
  return true;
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
  int32_t header = 0;
  if (!parseHeader(field, header) || header < 1 || header > maxPoints + 1) return false;
  data.count = header - 1;
  data.pointsRead = 0;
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
  float lat = 0, lon = 0, time = 0;
  int32_t points = 0;
  auto store = [&] {
    if (points >= maxPoints) return;
    data.latitudes[points] = lat;
    data.longitudes[points] = lon;
    data.times[points] = time;
    ++points;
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
        time = 0;
        if (tag.selfClosing)
          store();
        else
          inPoint = true;
      } else if (inPoint && !tag.selfClosing && localNameIs(tag.name, tag.nameLength, "desc")) {
        const char* content = p;
        while (*p != '\0' && *p != '<') ++p;
        float value = 0;
        if (parseDecimal(content, p, value)) time = value;
      }
    }
    if (!closed) return false;
  }
  if (!sawGpx || inPoint) return false;
  data.count = points;
  data.pointsRead = points;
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

size_t formatAutologGpx(const AutologBuffer& log, char* text, size_t capacity) {
  TextOut out(text, capacity);
  int32_t count = std::clamp(log.count, 0, maxPoints);
  out.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"KESTRA\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
      "<trk><trkseg>\n");
  char number[numberWidth];
  for (int32_t i = 0; i < count; ++i) {
    out.append("<trkpt lat=\"");
    formatGpxNumber(log.latitudes[i], "%f", number);
    out.append(number);
    out.append("\" lon=\"");
    formatGpxNumber(log.longitudes[i], "%f", number);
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
