// GGA fields to the fix text and to signed decimal degrees.
#include "gps/gga_parser.h"

#include <cstdlib>
#include <cstring>

#include "core/gps_fix.h"
#include "gps/nmea_receiver.h"
#include "map/calibration.h"

namespace {

struct Piece {
  char text[8];
};

// Characters first..last of a field; shorter where the field ends sooner.
Piece cut(const char* field, size_t first, size_t last) {
  Piece piece = {};
  size_t length = std::strlen(field);
  for (size_t i = first, out = 0; i <= last && i < length; ++i) piece.text[out++] = field[i];
  return piece;
}

// The digits atoi reads, so the fraction's width follows what was received.
int digitCount(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') ++p;
  int count = 0;
  while (p[count] >= '0' && p[count] <= '9') ++count;
  return count;
}

// The single-precision value nearest 1 / (60 * 10^digits).
float fractionScale(int digits) {
  float divisor = 60.0f;
  for (int i = 0; i < digits; ++i) divisor *= 10.0f;
  return 1.0f / divisor;
}

void copyCut(char* field, size_t room, const char* token) {
  std::strncpy(field, token, room - 1);
  field[room - 1] = 0;
}

void buildFixText() {
  GpsFix& f = gpsFix;
  const Piece parts[] = {
      cut(f.timeText, 0, 1),      cut(f.timeText, 2, 3),      cut(f.timeText, 4, 5),
      cut(f.latitudeText, 0, 1),  cut(f.latitudeText, 2, 3),  cut(f.latitudeText, 5, 9),
      cut(f.northSouth, 0, 0),    cut(f.longitudeText, 0, 2), cut(f.longitudeText, 3, 4),
      cut(f.longitudeText, 6, 9), cut(f.eastWest, 0, 0),
  };
  static const char* const joins[] = {"h", "m", "s, ", "deg", ".", "min ", ", ", "deg", ".", "min ", ". "};
  size_t out = 0;
  constexpr size_t room = sizeof(f.fixText) / sizeof(WCHAR) - 1;
  auto append = [&](const char* text) {
    for (; *text && out < room; ++text) f.fixText[out++] = static_cast<unsigned char>(*text);
  };
  for (size_t i = 0; i < 11; ++i) {
    append(parts[i].text);
    append(joins[i]);
  }
  f.fixText[out] = 0;
}

void convertPosition() {
  GpsFix& f = gpsFix;
  Piece latFraction = cut(f.latitudeText, 5, 9);
  int d = std::atoi(cut(f.latitudeText, 0, 1).text);
  int m = std::atoi(cut(f.latitudeText, 2, 3).text);
  int fr = std::atoi(latFraction.text);
  float fractionPart = static_cast<float>(fr) * fractionScale(digitCount(latFraction.text));
  double sum = static_cast<double>(fractionPart) + static_cast<double>(static_cast<float>(m)) * (1.0 / 60.0);
  sum += static_cast<double>(static_cast<float>(d));
  f.latitude = static_cast<float>(sum);

  Piece lonFraction = cut(f.longitudeText, 6, 9);
  d = std::atoi(cut(f.longitudeText, 0, 2).text);
  m = std::atoi(cut(f.longitudeText, 3, 4).text);
  fr = std::atoi(lonFraction.text);
  float lon = static_cast<float>(fr) * fractionScale(digitCount(lonFraction.text));
  lon += static_cast<float>(m) * (1.0f / 60.0f);
  lon += static_cast<float>(d);
  f.longitude = lon;
}

}  // namespace

int parseGga() {
  GpsFix& f = gpsFix;
  struct Field {
    char* text;
    size_t room;
  };
  const Field fields[] = {
      {f.timeText, sizeof f.timeText},     {f.latitudeText, sizeof f.latitudeText},
      {f.northSouth, sizeof f.northSouth}, {f.longitudeText, sizeof f.longitudeText},
      {f.eastWest, sizeof f.eastWest},     {f.qualityText, sizeof f.qualityText},
  };
  for (const Field& field : fields) field.text[0] = 0;

  char* rest = nullptr;
  if (!strtok_r(nmeaReceiver.sentence, ",", &rest)) return 0;
  for (const Field& field : fields) {
    const char* token = strtok_r(nullptr, ",", &rest);
    if (!token) return 0;
    copyCut(field.text, field.room, token);
  }

  if (std::atoi(f.qualityText) == 0) return 1;
  f.hasFix = 1;
  buildFixText();
  convertPosition();
  if (std::strcmp(f.northSouth, "S") == 0) f.latitude = -f.latitude;
  if (std::strcmp(f.eastWest, "W") == 0) f.longitude = -f.longitude;
  return placeFix(f.latitude, f.longitude);
}
