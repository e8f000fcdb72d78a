// Days since 1970-01-01 to and from the proleptic Gregorian calendar, for
// the dates fixes carry.
#pragma once

#include <cstdint>

struct CivilDate {
  int32_t year;
  int32_t month;  // 1 to 12
  int32_t day;    // 1 to 31
};

constexpr int64_t millisecondsADay = 86400000;

// Starts the year in March so the leap day falls last, then counts 400-year eras of 146097 days.
// For 1970-01-01: y=1969, era=4, day of era 135080, 4*146097+135080 = 719468, hence the offset
// that makes it 0.
constexpr int64_t daysFromCivil(int32_t year, int32_t month, int32_t day) {
  const int64_t y = int64_t(year) - (month <= 2);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  // Day within the March-based year: March is month 0, so 1 March gives 0 and 1 January (month 10)
  // gives (1530+2)/5 = 306.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and 146097-day eras.
constexpr CivilDate civilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int32_t day = int32_t(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int32_t month = int32_t(mp < 10 ? mp + 3 : mp - 9);
  return {int32_t(yearOfEra + era * 400 + (month <= 2)), month, day};
}

// The day a time in milliseconds since 1970 falls on, also before 1970.
constexpr int64_t dayOf(int64_t milliseconds) {
  // Floors instead of truncating: -1 ms gives (-1-86399999)/86400000 = -1, the day before
  // 1970-01-01.
  return (milliseconds >= 0 ? milliseconds : milliseconds - (millisecondsADay - 1)) / millisecondsADay;
}

static_assert(daysFromCivil(1970, 1, 1) == 0 && daysFromCivil(2000, 3, 1) == 11017);
static_assert(civilFromDays(11017).year == 2000 && civilFromDays(11017).month == 3);
