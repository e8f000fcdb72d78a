// GGA fields to the fix text and to signed decimal degrees.
#include "gps/gga_parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/fix_detail.h"
#include "core/gps_fix.h"
#include "gps/gga_detail.h"
#include "gps/nmea_receiver.h"
#include "gps/nmea_status.h"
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

void buildFixText(GpsFix& f) {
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

// Degrees, minutes and the minute fraction of a position token, the fraction
// read as atoi reads it but with all its digits: the token, not the field,
// which may have been cut.
struct Angle {
  int degrees;
  int minutes;
  int fractionDigits;
  double fraction;  // the fraction's digits as an integer
};

Angle readAngle(const char* token, size_t degreeDigits) {
  Angle a = {};
  a.degrees = std::atoi(cut(token, 0, degreeDigits - 1).text);
  a.minutes = std::atoi(cut(token, degreeDigits, degreeDigits + 1).text);
  const size_t at = degreeDigits + 3;
  const char* p = std::strlen(token) > at ? token + at : "";
  a.fractionDigits = digitCount(p);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Digits past the twelfth are below a millimetre.
  for (int i = 0; i < a.fractionDigits && i < 12; ++i) a.fraction = a.fraction * 10.0 + (p[i] - '0');
  if (negative) a.fraction = -a.fraction;
  return a;
}

// Fractions longer than four digits, whole, in double.
float convertLong(const Angle& a) {
  const int digits = std::min(a.fractionDigits, 12);
  double scale = 1.0;
  for (int i = 0; i < digits; ++i) scale *= 10.0;
  const double minutes = double(a.minutes) + a.fraction / scale;
  return static_cast<float>(double(a.degrees) + minutes / 60.0);
}

float convertLatitude(const char* token) {
  const Angle a = readAngle(token, 2);
  if (a.fractionDigits > 4) return convertLong(a);
  // Up to four decimals: single-precision pieces summed in double.
  Piece latFraction = cut(token, 5, 9);
  int fr = std::atoi(latFraction.text);
  float fractionPart = static_cast<float>(fr) * fractionScale(digitCount(latFraction.text));
  double sum =
      static_cast<double>(fractionPart) + static_cast<double>(static_cast<float>(a.minutes)) * (1.0 / 60.0);
  sum += static_cast<double>(static_cast<float>(a.degrees));
  return static_cast<float>(sum);
}

float convertLongitude(const char* token) {
  const Angle a = readAngle(token, 3);
  if (a.fractionDigits > 4) return convertLong(a);
  // Up to four decimals: all in single precision.
  Piece lonFraction = cut(token, 6, 9);
  int fr = std::atoi(lonFraction.text);
  float lon = static_cast<float>(fr) * fractionScale(digitCount(lonFraction.text));
  lon += static_cast<float>(a.minutes) * (1.0f / 60.0f);
  lon += static_cast<float>(a.degrees);
  return lon;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(const char* p, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!isDigit(p[i])) return false;
  return true;
}

int twoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Nothing, or a point and digits only.
bool fractionOrNothing(const char* p) {
  if (*p == 0) return true;
  return *p == '.' && allDigits(p + 1, std::strlen(p + 1));
}

// hhmmss with optional decimals, as the status reads it.
bool validClock(const char* t) {
  int64_t milliseconds;
  return nmeaTimeOfDay(t, milliseconds);
}

// Degrees in their fixed width, then whole minutes under 60, then decimals:
// the conversion cuts its pieces at these positions.
bool validAngle(const char* t, size_t degreeDigits, int maxDegrees) {
  const size_t whole = degreeDigits + 2;
  if (std::strlen(t) < whole || !allDigits(t, whole) || !fractionOrNothing(t + whole)) return false;
  if (twoDigits(t + degreeDigits) >= 60) return false;
  int degrees = 0;
  for (size_t i = 0; i < degreeDigits; ++i) degrees = degrees * 10 + (t[i] - '0');
  if (degrees != maxDegrees) return degrees < maxDegrees;
  for (const char* p = t + degreeDigits; *p; ++p)
    if (*p != '0' && *p != '.') return false;
  return true;
}

bool oneOf(const char* t, const char* first, const char* second) {
  return std::strcmp(t, first) == 0 || std::strcmp(t, second) == 0;
}

// Every field a fix rests on, where NMEA puts it: the tokenizer closes up
// empty fields, so an empty time would move the latitude into its place.
bool fixFieldsValid(const char* sentence) {
  char f[6][24];
  for (int i = 0; i < 6; ++i)
    if (!nmeaField(sentence, i + 1, f[i], sizeof f[i])) return false;
  return validClock(f[0]) && validAngle(f[1], 2, 90) && oneOf(f[2], "N", "S") && validAngle(f[3], 3, 180) &&
         oneOf(f[4], "E", "W") && f[5][0] && allDigits(f[5], std::strlen(f[5]));
}

}  // namespace

GgaOutcome readGgaSentence(char* sentence, GpsFix& f) {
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

  // A GGA that gives no fix ends the one held, also when its empty fields
  // leave too few tokens: a Quectel EC21 without a fix sends
  // "$GPGGA,,,,,,0,,,,,,,,*66" (quectel-ec21-gpgga-6dp-south-fixloss.nmea).
  f.hasFix = 0;
  const bool fieldsValid = fixFieldsValid(sentence);
  char* rest = nullptr;
  const char* tokens[6] = {};
  if (!strtok_r(sentence, ",", &rest)) return GgaOutcome::TooFewFields;
  for (size_t i = 0; i < 6; ++i) {
    tokens[i] = strtok_r(nullptr, ",", &rest);
    if (!tokens[i]) return GgaOutcome::TooFewFields;
    copyCut(fields[i].text, fields[i].room, tokens[i]);
  }

  if (std::atoi(f.qualityText) == 0) return GgaOutcome::NoFix;
  if (!fieldsValid) return GgaOutcome::Malformed;
  f.hasFix = 1;
  buildFixText(f);
  f.latitude = convertLatitude(tokens[1]);
  f.longitude = convertLongitude(tokens[3]);
  if (std::strcmp(f.northSouth, "S") == 0) f.latitude = -f.latitude;
  if (std::strcmp(f.eastWest, "W") == 0) f.longitude = -f.longitude;
  return GgaOutcome::Fix;
}

int parseGga() {
  // The track takes the fix in full from the sentence before the tokenizer cuts it up.
  SYSTEMTIME now;
  GetSystemTime(&now);
  readGgaDetail(nmeaReceiver.sentence, receiverStatus, now, fixDetail);
  switch (readGgaSentence(nmeaReceiver.sentence, gpsFix)) {
    case GgaOutcome::TooFewFields: return 0;
    case GgaOutcome::NoFix:
    case GgaOutcome::Malformed: return 1;
    case GgaOutcome::Fix: break;
  }
  nmeaReceiver.reception.fixTick = GetTickCount();
  return placeFix(gpsFix.latitude, gpsFix.longitude);
}
