// Trip information: distances and bearing over the automatic log.
#include "logs/trip_info.h"

#include <cmath>
#include <cstdio>

#include "core/autolog_buffer.h"

namespace {

constexpr double kmPerDegree = 111.12511157888889;  // 6367 * 3.1415926 / 180
constexpr double degreesPerRadian = 57.295780490442965;
// Points with both coordinates within this of zero count as no fix and are left out of every
// figure.
constexpr double emptyLimit = 0.000001;

bool isEmptyPoint(int i) {
  return fabs(autologBuffer.longitudes[i]) < emptyLimit && fabs(autologBuffer.latitudes[i]) < emptyLimit;
}

// East-west degrees shrink with the cosine of the latitude between the two points.
double longitudeScale(int a, int b) {
  double meanLatitude = (double(autologBuffer.latitudes[a]) + double(autologBuffer.latitudes[b])) / 2.0;
  return cos(meanLatitude / degreesPerRadian);
}

}  // namespace

TripFigures measureTrip() {
  const AutologBuffer& log = autologBuffer;
  TripFigures figures = {0.0, 0.0, 0.0};
  // Counts above 5000 are clamped to 5000; a count of 0 or below gives no steps and all-zero
  // figures.
  int count = log.count < 0 ? 0 : (log.count > 5000 ? 5000 : log.count);

  double travelled = 0.0;
  // Sums the flat steps between neighbouring points and drops any step that touches an empty
  // point. Example: 0.01 degrees north at the equator adds 0.01, which is about 1.111 km after
  // scaling.
  for (int i = 0; i + 1 < count; ++i) {
    if (isEmptyPoint(i) || isEmptyPoint(i + 1)) continue;
    float dLat = log.latitudes[i] - log.latitudes[i + 1];
    float dLon = log.longitudes[i] - log.longitudes[i + 1];
    double east = double(dLon) * longitudeScale(i, i + 1);
    travelled += sqrt(double(dLat) * double(dLat) + east * east);
  }
  figures.travelled = travelled * kmPerDegree;

  // With no points, or an empty first or last point, toStart and bearing stay 0.
  if (count == 0 || isEmptyPoint(0) || isEmptyPoint(count - 1)) return figures;
  int last = count - 1;
  // First minus last, so the vector runs from the latest point back to the start.
  float dLon = log.longitudes[0] - log.longitudes[last];
  float dLat = log.latitudes[0] - log.latitudes[last];
  double east = double(dLon) * longitudeScale(0, last);
  double north = double(dLat);
  figures.toStart = sqrt(pow(east, 2.0) + pow(north, 2.0)) * kmPerDegree;
  // atan2(east, north) measures clockwise from north: a start due west gives -90, which is turned
  // into 270 below.
  double bearing = atan2(east, north) * degreesPerRadian;
  if (bearing < 0) bearing += 360.0;
  figures.bearing = bearing + 0.0;  // never "-0.000"
  return figures;
}

void formatTripInfo(const TripFigures& figures, WCHAR* text, int capacity, UnitSystem units) {
  char line[512];
  int length = snprintf(line, sizeof line, "Travelled dist., Dist., Bearing= %5.3fkm, %5.3fkm, %5.3fdeg. ",
                        double(float(figures.travelled)), double(float(figures.toStart)),
                        double(float(figures.bearing)));
  // The unit figures are appended only when the first part fit in the buffer.
  if (units != UnitSystem::Metric && length > 0 && size_t(length) < sizeof line)
    snprintf(line + length, sizeof line - size_t(length), "(%5.3f%s, %5.3f%s)",
             double(float(distanceIn(units, figures.travelled))), distanceUnit(units),
             double(float(distanceIn(units, figures.toStart))), distanceUnit(units));
  int i = 0;
  // Widens each byte to WCHAR and stops one short of capacity, leaving room for the terminator.
  for (; line[i] != '\0' && i < capacity - 1; ++i) text[i] = WCHAR(line[i]);
  if (capacity > 0) text[i] = 0;
}
