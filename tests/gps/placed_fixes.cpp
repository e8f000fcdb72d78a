// Every position the parser hands to the map, in order.
#include "gps_test_support.h"

extern "C" int __real__Z8placeFixff(float latitude, float longitude);

extern "C" int __wrap__Z8placeFixff(float latitude, float longitude) {
  gpstest::placedFixes().push_back({latitude, longitude});
  return __real__Z8placeFixff(latitude, longitude);
}
