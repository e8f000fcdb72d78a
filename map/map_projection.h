// How picture pixels meet the earth. A map is placed either by its two-point
// calibration (MapCalibration) or, when the picture carries georeferencing,
// by its own coordinate system and affine pixel transform.
#pragma once

#include <memory>

#include "map/calibration.h"

// One conversion between WGS 84 longitude/latitude and another coordinate
// system (WKT, a PROJ string or "EPSG:n"), axes in easting/northing order.
// Maps and shape layers with a projected .prj both convert through it.
class LonLatConversion {
 public:
  LonLatConversion();
  ~LonLatConversion();
  LonLatConversion(LonLatConversion&&) noexcept;
  LonLatConversion& operator=(LonLatConversion&&) noexcept;
  LonLatConversion(const LonLatConversion&) = delete;
  LonLatConversion& operator=(const LonLatConversion&) = delete;

  // False when PROJ cannot use the system (unknown, local, another body).
  bool open(const char* crs);
  bool isOpen() const { return transform != nullptr; }
  // Longitude/latitude in, easting/northing out (and back); false when the
  // point lies where the system has no answer.
  bool toCrs(double& x, double& y) const;
  bool toLonLat(double& x, double& y) const;

 private:
  void* transform = nullptr;  // the platform's conversion
};

struct GeoreferencedMap {
  LonLatConversion crs;
  double geoTransform[6] = {};  // GDAL order: pixel corner to map x, y
  double inverse[6] = {};       // map x, y to pixel
};

enum class GeoreferenceRefusal { None, UnusableCrs, NotInvertible, OffTheEarth };

// Builds the georeferenced form; the map is untouched either way.
GeoreferenceRefusal makeGeoreferencedMap(const char* crs, const double geoTransform[6],
                                         GeoreferencedMap& out);
// The same for a picture of this size, refused (OffTheEarth) when one of its
// corners has no position or one that is no place on the earth (a latitude
// past 90 degrees, a longitude past 360): a world file in metres read as
// degrees, or a transform of the wrong system.
GeoreferenceRefusal makePictureMap(const char* crs, const double geoTransform[6], int width, int height,
                                   GeoreferencedMap& out);

// The map-to-pixel transform of a pixel-to-map one (GDAL order); false when
// it has none (a number that is none, or no area).
bool invertGeoTransform(const double geoTransform[6], double inverse[6]);
// A world file often comes without a .prj: true when every corner of a picture
// of width x height pixels lies within longitude and latitude bounds, so that
// it is taken as WGS 84 degrees.
bool cornersLookLikeDegrees(const double geoTransform[6], double width, double height);

// Continuous picture coordinates (0, 0 is the top left corner of the top left
// pixel) for a position, and back.
bool lonLatToPicture(const GeoreferencedMap& map, double lon, double lat, double& column, double& row);
bool pictureToLonLat(const GeoreferencedMap& map, double column, double row, double& lon, double& lat);

// The form in use: null while the two-point calibration places fixes.
struct MapProjection {
  std::shared_ptr<const GeoreferencedMap> georeferenced;
};
extern MapProjection mapProjection;

void useTwoPointCalibration();
void useGeoreferencedMap(std::shared_ptr<const GeoreferencedMap> map);

// The pixel holding a position on a georeferenced map, saturating like the
// two-point projection so far-off positions land off the map.
MapPoint projectGeoreferenced(const GeoreferencedMap& map, double lat, double lon);

// On a georeferenced map, the position at the middle of the view centre's
// pixel; on a two-point map latitude and longitude are left as given. False
// when the map's system has no position there.
bool mapCentreLonLat(float& latitude, float& longitude);
