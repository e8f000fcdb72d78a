// The fix for the track: the position from the GGA text at the precision the
// receiver sent, the time on a date, and what else the point carries.
#include "gps/gga_detail.h"

#include <cstdlib>
#include <cstring>

#include "core/utc_time.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ddmm.mmmm (or dddmm.mmmm) and its hemisphere as signed decimal degrees;
// `decimals` gets the minutes' decimals.
bool readAngle(const char* text, const char* hemisphere, char positive, char negative, double limit,
               double& degrees, int& decimals) {
  const char* p = text;
  long long whole = 0;
  int wholeDigits = 0;
  for (; isDigit(*p) && wholeDigits < 6; ++p, ++wholeDigits) whole = whole * 10 + (*p - '0');
  if (wholeDigits < 3) return false;
  double fraction = 0.0, scale = 1.0;
  decimals = 0;
  if (*p == '.') {
    for (++p; isDigit(*p); ++p, ++decimals) {
      // Digits past the fifteenth are below what a double keeps.
      if (decimals < 15) {
        scale /= 10.0;
        fraction += (*p - '0') * scale;
      }
    }
  }
  if (*p != 0) return false;
  const long long minutes = whole % 100;
  if (minutes > 59) return false;
  degrees = double(whole / 100) + (double(minutes) + fraction) / 60.0;
  if (degrees > limit) return false;
  if (hemisphere[0] == negative && hemisphere[1] == 0) {
    degrees = -degrees;
  } else if (hemisphere[0] != positive || hemisphere[1] != 0) {
    return false;
  }
  return true;
}

void copyDecimal(const char* sentence, int index, char* out, size_t room) {
  if (!nmeaField(sentence, index, out, room) || !isPlainDecimal(out)) out[0] = 0;
}

}  // namespace

void readGgaDetail(const char* sentence, const ReceiverStatus& status, const SYSTEMTIME& now,
                   FixDetail& detail) {
  const uint32_t serial = detail.serial + 1;
  detail = FixDetail{};
  detail.serial = serial;

  char field[32], hemisphere[8];
  int64_t timeOfDay = 0;
  if (!nmeaField(sentence, 6, field, sizeof field) || field[0] < '1' || field[0] > '9') return;
  if (!nmeaField(sentence, 1, field, sizeof field) || !nmeaTimeOfDay(field, timeOfDay)) return;
  int latitudeDecimals = 0, longitudeDecimals = 0;
  if (!nmeaField(sentence, 2, field, sizeof field) ||
      !nmeaField(sentence, 3, hemisphere, sizeof hemisphere) ||
      !readAngle(field, hemisphere, 'N', 'S', 90.0, detail.latitude, latitudeDecimals))
    return;
  if (!nmeaField(sentence, 4, field, sizeof field) ||
      !nmeaField(sentence, 5, hemisphere, sizeof hemisphere) ||
      !readAngle(field, hemisphere, 'E', 'W', 180.0, detail.longitude, longitudeDecimals))
    return;
  // Two more decimals of degrees than of minutes keep every digit sent.
  const int decimals = (latitudeDecimals > longitudeDecimals ? latitudeDecimals : longitudeDecimals) + 2;
  detail.positionDecimals = decimals < 6 ? 6 : decimals > 12 ? 12 : decimals;

  if (nmeaField(sentence, 7, field, sizeof field) && field[0] && std::strlen(field) <= 3 &&
      std::strspn(field, "0123456789") == std::strlen(field))
    detail.satellites = std::atoi(field);
  copyDecimal(sentence, 8, detail.hdop, sizeof detail.hdop);
  if (detail.hdop[0] == '-') detail.hdop[0] = 0;
  // Heights in anything but metres are left out rather than mislabelled.
  char units[8];
  if (nmeaField(sentence, 10, units, sizeof units) && std::strcmp(units, "M") == 0)
    copyDecimal(sentence, 9, detail.altitude, sizeof detail.altitude);

  int64_t day = 0, dateTimeOfDay = 0;
  if (status.rmcDay >= 0) {
    day = status.rmcDay;
    dateTimeOfDay = status.rmcTimeOfDay;
    detail.dateFromReceiver = true;
  } else {
    day = daysFromCivil(now.wYear, now.wMonth, now.wDay);
    dateTimeOfDay = ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond) * int64_t(1000) + now.wMilliseconds;
  }
  constexpr int64_t halfADay = millisecondsADay / 2;
  if (timeOfDay - dateTimeOfDay < -halfADay) day += 1;
  if (timeOfDay - dateTimeOfDay > halfADay) day -= 1;
  detail.utcMilliseconds = day * millisecondsADay + timeOfDay;
  detail.complete = true;
}
