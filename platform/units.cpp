/*
 * Converts the program's km, km/h and metre figures into the chosen unit system, picks round
 * scale-bar lengths and formats coordinates. A per-system pair of long and short units, each given
 * as metres and a label, feeds both the plain conversions and the scale bar, which measures its
 * chosen length back in pixels.
 */
#include "platform/units.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kmPerNauticalMile = 1.852;
constexpr double kmPerMile = 1.609344;
constexpr double metresPerFoot = 0.3048;

struct Unit {
  double metres;  // of one of it
  const char* name;
};

Unit longUnit(UnitSystem units) {
  switch (units) {
    case UnitSystem::Nautical: return {kmPerNauticalMile * 1000.0, "NM"};
    case UnitSystem::Imperial: return {kmPerMile * 1000.0, "mi"};
    case UnitSystem::Metric: break;
  }
  return {1000.0, "km"};
}

Unit shortUnit(UnitSystem units) {
  return units == UnitSystem::Imperial ? Unit{metresPerFoot, "ft"} : Unit{1.0, "m"};
}

// The largest 1, 2 or 5 times a power of ten not above `most`.
double roundLength(double most) {
  // Example: most 730 gives step 100, and 5 × 100 = 500 fits, so 500; most 0.3 gives step 0.1, 0.5
  // is too long, so 0.2.
  const double step = std::pow(10.0, std::floor(std::log10(most)));
  for (double factor : {5.0, 2.0, 1.0})
    if (step * factor <= most) return step * factor;
  return step;
}

}  // namespace

const char* unitSystemName(UnitSystem units) {
  switch (units) {
    case UnitSystem::Nautical: return "nautical";
    case UnitSystem::Imperial: return "imperial";
    case UnitSystem::Metric: break;
  }
  return "metric";
}

// km per hour divided by a nautical mile or a mile is knots or mph, so the distance conversion
// serves: 18.52 km/h gives 10 kn.
double speedIn(UnitSystem units, double kmh) { return distanceIn(units, kmh); }

const char* speedUnit(UnitSystem units) {
  switch (units) {
    case UnitSystem::Nautical: return "kn";
    case UnitSystem::Imperial: return "mph";
    case UnitSystem::Metric: break;
  }
  return "km/h";
}

double distanceIn(UnitSystem units, double km) { return km * 1000.0 / longUnit(units).metres; }

const char* distanceUnit(UnitSystem units) { return longUnit(units).name; }

ScaleLength scaleLengthFor(UnitSystem units, double metresPerPixel, int maxPixels) {
  ScaleLength length;
  if (!(metresPerPixel > 0.0) || !std::isfinite(metresPerPixel) || maxPixels <= 0) return length;
  const double most = metresPerPixel * maxPixels;
  // 3 m/px over 100 px is 300 m, under 1 km, so metres: the count is 200, the bar 67 pixels, the
  // label "200 m".
  const Unit unit = most >= longUnit(units).metres ? longUnit(units) : shortUnit(units);
  const double count = roundLength(most / unit.metres);
  length.metres = count * unit.metres;
  length.pixels = int(std::lround(length.metres / metresPerPixel));
  char text[48];
  std::snprintf(text, sizeof text, count >= 1.0 ? "%.0f %s" : "%g %s", count, unit.name);
  length.label = text;
  return length;
}

std::string degreesMinutesText(double value, char positive, char negative, int degreeDigits) {
  double magnitude = std::fabs(value);
  int degrees = int(magnitude);
  double minutes = (magnitude - degrees) * 60.0;
  // 47.999995° has 59.9997 minutes, which %.3f would round to 60.000, so it prints as 048°00.000'.
  if (minutes >= 59.9995) {  // would print as 60.000
    ++degrees;
    minutes = 0.0;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%0*d\u00B0%06.3f' %c", degreeDigits, degrees, minutes,
                value < 0 ? negative : positive);
  return text;
}
