// The units the program shows its figures in, for the window's strip and
// scale bar as for the program's own messages: metric (km/h, km, m),
// nautical (knots, nautical miles, metres), imperial (mph, miles, feet).
#pragma once

#include <string>

enum class UnitSystem { Metric, Nautical, Imperial };

// "metric", "nautical" or "imperial".
const char* unitSystemName(UnitSystem units);
// A speed given in km/h, in the system's unit ("km/h", "kn", "mph").
double speedIn(UnitSystem units, double kmh);
const char* speedUnit(UnitSystem units);
// A distance given in km, in the system's long unit ("km", "NM", "mi").
double distanceIn(UnitSystem units, double km);
const char* distanceUnit(UnitSystem units);

// The longest round length no longer than maxPixels: 1, 2 or 5 times a power
// of ten of the long unit when at least one of it fits, else of the short one
// (m, m, ft). Pixels 0 and no label when there is no scale.
struct ScaleLength {
  double metres = 0.0;
  int pixels = 0;
  std::string label;  // "200 m", "5 km", "2 NM", "500 ft", "1 mi"
};
ScaleLength scaleLengthFor(UnitSystem units, double metresPerPixel, int maxPixels);

// One coordinate as "048°07.038' N": whole degrees in `degreeDigits` digits,
// minutes to three decimals (never "60.000"), the hemisphere's letter.
std::string degreesMinutesText(double value, char positive, char negative, int degreeDigits);
